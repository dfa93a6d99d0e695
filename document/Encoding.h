// Per-line encoding detection and conversion of ISO-2022-JP and EUC-JP to Shift_JIS.
#pragma once

enum {
  ENCODING_DETECT = -1, // every value 0 or below means the same
  ENCODING_SHIFT_JIS = 1,
  ENCODING_ISO2022JP = 2,
  ENCODING_EUC_JP = 3,
};

int DetectEncoding(const char* text, int n) noexcept;
int ScoreShiftJis(const char* begin, const char* end) noexcept;
int ScoreEucJp(const char* begin, const char* end) noexcept;
// Output holds (end - begin) + 1 bytes; neither converter writes more. The converters never
// read at or past `end`, so the input need not be NUL-terminated.
void JisToShiftJis(const char* begin, const char* end, char* output) noexcept;
void EucToShiftJis(const char* begin, const char* end, char* output) noexcept;
void JisPairToShiftJis(unsigned char& c1, unsigned char& c2) noexcept;

// Both scores of [begin, end), which must hold no LF, by the byte-at-a-time loop. Builds with
// SSE2 score longer lines 64 bytes at a time instead; tests and fuzzing check that they agree.
void ScoreSegmentPortable(const char* begin, const char* end, int* sjis, int* euc) noexcept;

// Detects the encoding of [begin, end) when `encoding` is 0 or below, then writes the line in
// Shift_JIS and a NUL into output ((end - begin) + 1 bytes). Positive codes other than the two
// converted ones copy the bytes. Returns the encoding applied. Allocates nothing.
int ConvertLine(const char* begin, const char* end, int encoding, char* output) noexcept;
