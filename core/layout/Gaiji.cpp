// Reading the code of a gaiji note: the JIS X 0213 table and code points.
#include "core/layout/Gaiji.h"

#include <algorithm>
#include <iterator>

#include "core/layout/Jisx0213Table.h"
#include "core/text/SjisChar.h"

namespace {

constexpr GaijiChar kNone = {{0, 0}, 0};

inline unsigned CodeAt(const char* p) {
  auto u = reinterpret_cast<const unsigned char*>(p);
  return IsLeadByte(u[0]) && IsTrailByte(u[1]) ? u[0] * 256u + u[1] : u[0];
}

// One character of a field as the ASCII a code is written in: full-width digits, Ｕ, ＋ and －
// read as their half-width forms; any other character as 0, which no code holds.
char CodeChar(unsigned code) {
  if (code < 0x80) return static_cast<char>(code);
  if (code >= 0x824F && code <= 0x8258) return static_cast<char>('0' + (code - 0x824F)); // ０..９
  if (code >= 0x8260 && code <= 0x8279) return static_cast<char>('A' + (code - 0x8260)); // Ａ..Ｚ
  if (code >= 0x8281 && code <= 0x829A) return static_cast<char>('a' + (code - 0x8281)); // ａ..ｚ
  if (code == 0x817B) return '+';                                                        // ＋
  if (code == 0x817C) return '-';                                                        // －
  return 0;
}

// Reads a decimal number of 1 to 3 digits at s[i]; -1 when there is none.
int Number(const char* s, int n, int& i) {
  int v = 0, digits = 0;
  while (i < n && s[i] >= '0' && s[i] <= '9' && digits < 4) v = v * 10 + (s[i++] - '0'), ++digits;
  return digits == 0 || digits > 3 ? -1 : v;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The character a field names; the field is already in its ASCII form, n characters.
GaijiChar FieldChar(const char* s, int n) {
  if (n >= 6 && (s[0] == 'U' || s[0] == 'u') && s[1] == '+') {
    if (n > 8) return kNone;
    char32_t cp = 0;
    for (int i = 2; i < n; ++i) {
      int d = HexDigit(s[i]);
      if (d < 0) return kNone;
      cp = cp * 16 + static_cast<char32_t>(d);
    }
    if (cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return kNone;
    return {{cp, 0}, 1};
  }
  int i = 0;
  int plane = Number(s, n, i);
  if (plane < 0 || i >= n || s[i++] != '-') return kNone;
  int row = Number(s, n, i);
  if (row < 0 || i >= n || s[i++] != '-') return kNone;
  int cell = Number(s, n, i);
  if (cell < 0 || i != n) return kNone;
  return Jisx0213Char(plane, row, cell);
}

} // namespace

GaijiChar Jisx0213Char(int plane, int row, int cell) noexcept {
  if (plane < 1 || plane > 2 || row < 1 || row > 94 || cell < 1 || cell > 94) return kNone;
  int index = ((plane - 1) * 94 + row - 1) * 94 + cell - 1;
  char32_t first = kJisx0213[index];
  if (first == 0) return kNone;
  GaijiChar g = {{first, 0}, 1};
  auto end = std::end(kJisx0213Pairs);
  auto pair = std::lower_bound(std::begin(kJisx0213Pairs), end, index,
                               [](const Jisx0213Pair& p, int i) { return p.index < i; });
  if (pair != end && pair->index == index) {
    g.cp[1] = pair->second;
    g.count = 2;
  }
  return g;
}

GaijiChar GaijiOfNote(const char* begin, const char* end) noexcept {
  if (!begin || !end || end <= begin) return kNone;
  constexpr unsigned kComma = 0x8141, kOpen = 0x8175, kClose = 0x8176; // 、「」
  constexpr unsigned kDai = 0x91E6, kSui = 0x9085, kJun = 0x8F80;      // 第 水 準
  char field[16];
  int n = 0;
  bool overlong = false;
  int depth = 0;
  for (const char* p = begin;; p = NextChar(p)) {
    bool atEnd = p >= end || !*p;
    unsigned code = atEnd ? 0 : CodeAt(p);
    if (atEnd || (depth == 0 && code == kComma)) {
      if (!overlong && n > 0) {
        GaijiChar g = FieldChar(field, n);
        if (g.count) return g;
      }
      if (atEnd) return kNone;
      n = 0;
      overlong = false;
      continue;
    }
    if (code == kOpen) ++depth;
    if (code == kClose && depth > 0) --depth;
    // 第N水準 before a plane-row-cell is the level of the character, not part of its code.
    if (code == kDai && n == 0 && !overlong) {
      const char* q = NextChar(p);
      while (q < end && *q >= '0' && *q <= '9') ++q;
      while (q < end && CodeAt(q) >= 0x824F && CodeAt(q) <= 0x8258) q = NextChar(q);
      if (q < end && CodeAt(q) == kSui && NextChar(q) < end && CodeAt(NextChar(q)) == kJun) {
        p = NextChar(q); // the loop steps past 準
        continue;
      }
    }
    char c = CodeChar(code);
    if (c == 0 || n == static_cast<int>(sizeof field)) {
      overlong = true;
      continue;
    }
    field[n++] = c;
  }
}
