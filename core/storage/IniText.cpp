// The settings file's text, read line by line without allocating.
#include "core/storage/IniText.h"

#include <cstring>

namespace {

// Answers whether settings text holds a given value, in one forward pass. Spans are half-open
// views into the caller's bytes, so the text needs no terminating NUL. Each line is trimmed, a
// matching header turns the key search on, and the first matching key decides the result.
struct Span {
  const char* begin;
  const char* end;
};

bool IsBlank(char c) noexcept { return c == ' ' || c == '\t'; }

Span Trimmed(Span s) noexcept {
  while (s.begin < s.end && IsBlank(*s.begin)) ++s.begin;
  while (s.end > s.begin && IsBlank(s.end[-1])) --s.end;
  return s;
}

char LowerAscii(char c) noexcept { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

bool SameName(Span s, const char* name) noexcept {
  const Span t = Trimmed({name, name + std::strlen(name)});
  if (s.end - s.begin != t.end - t.begin) return false;
  for (const char *a = s.begin, *b = t.begin; a < s.end; ++a, ++b)
    if (LowerAscii(*a) != LowerAscii(*b)) return false;
  return true;
}

// Values, unlike names, compare byte for byte: "On" and "on" differ. The sought value is trimmed
// too, so " 1 " matches "1".
bool SameValue(Span s, const char* value) noexcept {
  const Span t = Trimmed({value, value + std::strlen(value)});
  const size_t length = static_cast<size_t>(t.end - t.begin);
  return static_cast<size_t>(s.end - s.begin) == length &&
         std::memcmp(s.begin, t.begin, length) == 0;
}

} // namespace

bool IniTextHolds(const char* text, size_t n, const char* section, const char* key,
                  const char* value) noexcept {
  if (!text || !section || !key || !value) return false;
  const char* const end = text + n;
  bool inSection = false, seenSection = false;
  for (const char* line = text; line < end;) {
    const char* lineEnd =
        static_cast<const char*>(std::memchr(line, '\n', static_cast<size_t>(end - line)));
    if (!lineEnd) lineEnd = end;
    // The CR of a CRLF ending must go before trimming, since IsBlank does not count it; "key=1"
    // would otherwise keep it and fail to match "1".
    Span s = Trimmed({line, lineEnd > line && lineEnd[-1] == '\r' ? lineEnd - 1 : lineEnd});
    line = lineEnd + 1;
    if (s.begin < s.end && *s.begin == '[') {
      if (inSection) return false; // the first section of the name is the one read
      const char* close =
          static_cast<const char*>(std::memchr(s.begin, ']', static_cast<size_t>(s.end - s.begin)));
      // A header without ']' opens no section, and text after the ']' is ignored.
      inSection = !seenSection && close && SameName({s.begin + 1, close}, section);
      seenSection = seenSection || inSection;
      continue;
    }
    if (!inSection) continue;
    const char* equals =
        static_cast<const char*>(std::memchr(s.begin, '=', static_cast<size_t>(s.end - s.begin)));
    // The first '=' splits the line, so "a=b=c" has key "a" and value "b=c".
    if (!equals || !SameName(Trimmed({s.begin, equals}), key)) continue;
    return SameValue(Trimmed({equals + 1, s.end}), value);
  }
  return false;
}
