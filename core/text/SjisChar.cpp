// Shift_JIS character primitives: byte classes, stepping, comparing and counting characters.
// Pure functions; none reads past the terminating zero.
#include "core/text/SjisChar.h"

char ToLowerAscii(char c) noexcept {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

namespace {

// n counts characters of a; only the lead byte of a decides a two-byte step, and a second byte
// of zero ends the comparison as equal.
int Compare(const char* a, const char* b, int n, bool fold) {
  auto ua = reinterpret_cast<const unsigned char*>(a);
  auto ub = reinterpret_cast<const unsigned char*>(b);
  for (; n != 0; --n) {
    if (IsLeadByte(ua[0])) {
      if (!IsLeadByte(ub[0])) return -1;
      if (ua[0] != ub[0]) return ua[0] - ub[0];
      if (ua[1] != ub[1]) return ua[1] - ub[1];
      if (ua[1] == 0) return 0;
      ua += 2;
      ub += 2;
    } else {
      int d = fold ? static_cast<signed char>(ToLowerAscii(static_cast<char>(ua[0]))) -
                         static_cast<signed char>(ToLowerAscii(static_cast<char>(ub[0])))
                   : ua[0] - ub[0];
      if (d != 0) return d;
      if (ua[0] == 0) return 0;
      ++ua;
      ++ub;
    }
  }
  return 0;
}

} // namespace

int CompareChars(const char* a, const char* b, int n) noexcept { return Compare(a, b, n, false); }

int CompareCharsIgnoreCase(const char* a, const char* b, int n) noexcept {
  return Compare(a, b, n, true);
}

int CountChars(const char* s) noexcept {
  if (!s) return 0;
  int n = 0;
  for (; *s; s = NextChar(s)) ++n;
  return n;
}

void DropSplitCharacter(char* s) noexcept {
  if (!s) return;
  for (char* p = s; *p; p = const_cast<char*>(NextChar(p))) {
    if (IsLeadByte(static_cast<unsigned char>(*p)) && p[1] == '\0') {
      *p = '\0';
      return;
    }
  }
}

size_t WholeCharPrefix(const char* s, size_t maxBytes) noexcept {
  if (!s) return 0;
  const char* p = s;
  while (*p) {
    const char* next = NextChar(p);
    if (static_cast<size_t>(next - s) > maxBytes) break;
    p = next;
  }
  return static_cast<size_t>(p - s);
}

