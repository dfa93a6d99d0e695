// Reading and writing the LOGFONT text of the settings file.
#include "core/storage/LogFontText.h"

#include <cstdio>
#include <cstring>

#include "core/document/List.h"
#include "core/storage/QuotedField.h"

int32_t ParseLeadingInt(const char* s) noexcept {
  while (*s == ' ' || (*s >= '\t' && *s <= '\r')) ++s;
  bool negative = false;
  if (*s == '+' || *s == '-') negative = *s++ == '-';
  uint32_t n = 0;
  for (; *s >= '0' && *s <= '9'; ++s) n = n * 10u + static_cast<uint32_t>(*s - '0');
  return static_cast<int32_t>(negative ? 0u - n : n);
}

bool ParseLogFontText(const char* text, LogFontFields& out) noexcept {
  out = LogFontFields{};
  int count = 0;
  bool haveFace = false;
  const char* rest = text && text[0] ? text : nullptr;
  while (rest && !haveFace) {
    // The writer puts an empty face name down as "", which the field reader would take for one
    // quote character: that form is the empty name.
    if (count == kLogFontNumbers && FindFieldEnd(rest, 0) == 2 && rest[0] == '"' && rest[1] == '"')
      break;
    char* field = nullptr;
    rest = ReadQuotedField(rest, &field);
    if (!field) break; // no memory for the field: the value counts as damaged
    if (count < kLogFontNumbers) {
      const int32_t n = ParseLeadingInt(field);
      out.numbers[count] = count < kLogFontFirstByte ? n : (n & 0xFF);
      ++count;
    } else {
      const size_t n = std::strlen(field);
      // An empty face, or one longer than the 31 bytes the record holds, names no usable font.
      if (n > 0 && n < sizeof out.face) {
        std::memcpy(out.face, field, n + 1);
        haveFace = true;
      }
    }
    FreeBlock(field);
  }
  if (count < kLogFontNumbers || !haveFace) {
    out = LogFontFields{};
    return false;
  }
  return true;
}

int FormatLogFontText(const LogFontFields& f, char* buffer, size_t size) noexcept {
  if (!buffer || size == 0) return -1;
  int n[kLogFontNumbers];
  for (int i = 0; i < kLogFontNumbers; ++i) n[i] = static_cast<int>(f.numbers[i]);
  const int length =
      std::snprintf(buffer, size, "%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,\"%.*s\"", n[0], n[1],
                    n[2], n[3], n[4], n[5], n[6], n[7], n[8], n[9], n[10], n[11], n[12],
                    static_cast<int>(strnlen(f.face, kLogFontFaceBytes - 1)), f.face);
  if (length < 0 || static_cast<size_t>(length) >= size) {
    buffer[0] = '\0';
    return -1;
  }
  return length;
}
