// Comma-separated fields with double quotes. Works on bytes: a comma or a double quote byte is
// one wherever it stands, Shift_JIS or not (neither value is ever a Shift_JIS trail byte).
#include "core/storage/QuotedField.h"

#include "core/document/List.h"

namespace {
constexpr char kQuote = '"';
constexpr char kComma = ',';
} // namespace

size_t FindFieldEnd(const char* s, size_t start) noexcept {
  bool quoted = false;
  size_t i = start;
  for (; s[i]; ++i) {
    if (s[i] == kQuote)
      quoted = !quoted;
    else if (s[i] == kComma && !quoted)
      break;
  }
  return i;
}

const char* ReadQuotedField(const char* s, char** field) noexcept {
  *field = nullptr;
  if (!s || !*s) return nullptr;
  const size_t end = FindFieldEnd(s, 0);
  char* out = static_cast<char*>(AllocBlock(end + 1));
  if (!out) return nullptr; // no memory: no field, and reading stops here
  size_t w = 0;
  for (size_t i = 0; i < end; ++i) {
    if (s[i] != kQuote) {
      out[w++] = s[i];
    } else if (i + 1 < end && s[i + 1] == kQuote) {
      out[w++] = kQuote; // two double quotes in a row stand for one
      ++i;
    }
  }
  *field = out;
  // s[end] is the separating comma or the NUL; a trailing comma gives no empty last field.
  if (s[end] == kComma && s[end + 1] != 0) return s + end + 1;
  return nullptr;
}
