// The text form of a logical font in Sendara.ini: thirteen decimal numbers in the LOGFONT's field
// order, then the face name in double quotes. Portable: the Win32 side copies the record into
// and out of a LOGFONTA.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr int kLogFontNumbers = 13; // lfHeight .. lfWeight, then the eight byte fields
constexpr int kLogFontFirstByte = 5;
constexpr size_t kLogFontFaceBytes = 32; // LF_FACESIZE: 31 bytes and the terminator

struct LogFontFields {
  int32_t numbers[kLogFontNumbers];
  char face[kLogFontFaceBytes];
};

// As the standard atoi reads: blanks, an optional sign, digits up to the first other byte. The
// sum wraps instead of overflowing.
int32_t ParseLeadingInt(const char* s) noexcept;

// Splits text into quoted fields and reads the first thirteen as atoi does, the eight byte
// fields keeping their low 8 bits; the fourteenth is the face name, later fields are ignored.
// True only for thirteen numbers and a face name of 1 to 31 bytes: a damaged value is never used
// in part, and `out` is then cleared. A null text is an empty one.
bool ParseLogFontText(const char* text, LogFontFields& out) noexcept;

// Writes "%d,...,%d,\"face\"" (the face unchanged, cut to 31 bytes) into buffer; returns the
// length, or -1 when it does not fit (the buffer then holds "").
int FormatLogFontText(const LogFontFields& fields, char* buffer, size_t size) noexcept;
