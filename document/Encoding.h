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
// Output holds (end - begin) + 1 bytes; neither converter writes more.
void JisToShiftJis(const char* begin, const char* end, char* output) noexcept;
void EucToShiftJis(const char* begin, const char* end, char* output) noexcept;
void JisPairToShiftJis(unsigned char& c1, unsigned char& c2) noexcept;
