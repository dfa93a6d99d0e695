// Per-line encoding detection and conversion of ISO-2022-JP, EUC-JP and UTF-8 to Shift_JIS.
#pragma once
#include <cstddef>

enum {
  ENCODING_DETECT = -1, // every value 0 or below means the same
  ENCODING_SHIFT_JIS = 1,
  ENCODING_ISO2022JP = 2,
  ENCODING_EUC_JP = 3,
  ENCODING_UTF8 = 4,
  // Whole texts only, never decided per line: the loader converts them before splitting.
  ENCODING_UTF16LE = 5,
  ENCODING_UTF16BE = 6,
};

// What the earlier lines of one text (a file, or the clipboard's text) say about the next line.
// A line that reads right as both Shift_JIS and EUC-JP (the scores tie at 100) takes the
// encoding of the nearest earlier line decided without a tie, among the encodings it can be in
// (a line with a byte from 0x80 up is no ISO-2022-JP, one that is not valid UTF-8 no UTF-8);
// with none, EUC-JP for a line whose EUC-JP reading is kana and punctuation alone (as Shift_JIS
// it would be half-width katakana and stray kanji), else Shift_JIS. A valid UTF-8 line whose sequences are all of two bytes (as half-width
// katakana make them) takes the nearest earlier decision too when that was Shift_JIS or EUC-JP
// and the line reads right in it. A UTF-8 byte order mark at the start of the
// text is dropped and makes every valid UTF-8 line UTF-8; one at the start of a later line stays
// (as 〓) and makes that line UTF-8 if it is valid.
struct DetectionContext {
  unsigned lines;        // lines seen so far
  unsigned decidedAt[5]; // per encoding code: the number of the last line decided as it, or 0
  bool utf8Document;     // the text began with a UTF-8 byte order mark
  bool markedLine;       // the line being decided, not the first, begins with one
};
void StartDetection(DetectionContext& context) noexcept;

// 〓, which stands for every character that Shift_JIS cannot hold.
constexpr unsigned char kGetaMark[2] = {0x81, 0xAC};

// One line (or text) on its own: escape sequences first, then UTF-8 (valid, with at least one
// multi-byte character), then the two scores; a tie is Shift_JIS.
int DetectEncoding(const char* text, int n) noexcept;
// The same, in a text's context, which it updates.
int DetectEncodingInContext(const char* text, size_t n, DetectionContext& context) noexcept;
int ScoreShiftJis(const char* begin, const char* end) noexcept;
int ScoreEucJp(const char* begin, const char* end) noexcept;
// Output holds (end - begin) + 1 bytes; neither converter writes more. The converters never
// read at or past `end`, so the input need not be NUL-terminated.
void JisToShiftJis(const char* begin, const char* end, char* output) noexcept;
void EucToShiftJis(const char* begin, const char* end, char* output) noexcept;
// Code page 932 as Windows maps it; a character that it lacks becomes 〓, and so does every
// ill-formed sequence of two or more bytes. A single ill-formed byte cannot take the two bytes
// of 〓 within n + 1 and becomes "?". Detection only ever hands this converter valid UTF-8.
void Utf8ToShiftJis(const char* begin, const char* end, char* output) noexcept;
// Writes one character in Shift_JIS at output and returns the bytes written: its code page 932
// code, or for a character that the code page lacks its code-point gaiji note ※［＃U+00E9］
// (kMaxCharacterBytes at most), which the reader draws as the character. NUL, a byte order
// mark, the replacement character U+FFFD, a surrogate and anything past U+10FFFF are 〓. The
// notes of UTF-16 texts are written with it too.
constexpr size_t kMaxCharacterBytes = 16; // ※［＃U+10FFFF］
size_t PutCharacter(char32_t cp, char* output) noexcept;
// The code page 932 code of a character (below 0x100 one byte, else lead and trail), as Windows
// writes it; 0 when the code page lacks it.
unsigned Cp932OfUnicode(char32_t cp) noexcept;
// The Unicode character of the code page 932 character at p, which takes *length bytes (1, or 2
// for a lead byte with a trail byte after it, stepped as the reader steps characters); 0 when it
// decodes to nothing.
char32_t UnicodeOfCp932(const char* p, int* length) noexcept;
// 2: valid UTF-8 with at least one multi-byte character; 1: ASCII only; 0: not valid UTF-8.
int Utf8Validity(const char* begin, const char* end) noexcept;
void JisPairToShiftJis(unsigned char& c1, unsigned char& c2) noexcept;

// Whether a text is UTF-16, from its first bytes (kUtf16Sample of them are enough): a byte order
// mark (FF FE little-endian, FE FF big-endian; *markLength 2), or else odd bytes mostly NUL
// (little-endian) or even bytes mostly NUL (big-endian) with the others not, or else (Japanese
// text, with few NULs) nine in ten of the odd (little-endian) or even (big-endian) bytes among
// the high bytes Japanese characters have (0x00, 0x20, 0x30, 0x4E..0x9F, 0xFF), clearly more than
// in the other half, and the bytes not readable as Shift_JIS, EUC-JP or UTF-8. 0 when it is not.
constexpr size_t kUtf16Sample = 4096;
int DetectUtf16(const char* head, size_t n, size_t* markLength) noexcept;
// Told of each character that code page 932 lacks (a pair of surrogates among them; not a lone
// surrogate, a byte order mark or U+FFFD) as the UTF-16 converter writes its 〓: the 〓's byte,
// counted from the call's `out`, and the character, whose gaiji note the 〓 may become.
struct BeyondSink {
  void (*put)(void* context, size_t at, char32_t cp) noexcept;
  void* context;
};
// Converts the whole UTF-16 code units of [in, in + n) to Shift_JIS as the UTF-8 converter does
// without room for notes (a character that code page 932 lacks, a surrogate pair among them,
// becomes 〓; so does a lone surrogate) and returns the bytes written, never more than it
// consumed, so that out may be in. Each such 〓 but a lone surrogate's is told to `beyond` when
// there is one. Unless `final`, an odd byte or a high surrogate at the end is left for the next
// call; *consumed says how many input bytes were used. Writes no NUL.
size_t Utf16ToShiftJis(const char* in, size_t n, bool bigEndian, bool final, char* out,
                       size_t* consumed, const BeyondSink* beyond = nullptr) noexcept;

// Both scores of [begin, end), which must hold no LF, by the byte-at-a-time loop. Where the
// processor has SSE2, longer lines are scored 64 bytes at a time instead, the LF that ends the
// segment found in the same pass; tests and fuzzing check that they agree.
void ScoreSegmentPortable(const char* begin, const char* end, int* sjis, int* euc) noexcept;

// Detects the encoding of [begin, end) when `encoding` is 0 or below, then writes the line in
// Shift_JIS and a NUL into output, which holds `capacity` bytes, at least (end - begin) + 1.
// Positive codes other than the converted ones copy the bytes. With a context, the line is one
// of a text's lines in order: detection follows and updates it, and the first line drops a UTF-8
// byte order mark. Returns the encoding applied. Allocates nothing.
// A UTF-8 character that code page 932 lacks is written as its code-point gaiji note (see
// PutCharacter), so a UTF-8 line can take more room than its own length: *needed, when asked
// for, is the room in which every note fits. When it exceeds `capacity`, notes that did not fit
// are 〓; converting again into `*needed` bytes, with the context as it was before the first
// call, writes them all (as MakeLineRecord does). A line applied as Shift_JIS is copied: *needed
// is the bytes copied plus the NUL.
int ConvertLine(const char* begin, const char* end, int encoding, char* output, size_t capacity,
                size_t* needed = nullptr, DetectionContext* context = nullptr) noexcept;
