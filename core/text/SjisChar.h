// Shift_JIS character primitives. Every walk through text steps whole characters with NextChar,
// since a trail byte may equal a one-byte code (0x5C is the backslash).
#pragma once
#include <cstddef>

// Defined here so that the column walk, which calls them for every character, inlines them.

// 0x80..0x9F and 0xE0..0xFC; 0x80 counts as a lead byte here, 0xA0..0xDF (half-width katakana)
// and 0xFD..0xFF do not.
constexpr bool IsLeadByte(unsigned char b) noexcept {
  return (b >= 0x80 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

// 0x40..0x7E and 0x80..0xFC; zero is not, so a lead byte before the terminator stands alone.
constexpr bool IsTrailByte(unsigned char b) noexcept {
  return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC);
}

// Two bytes for a lead byte with a valid trail byte, else one; at the terminator p itself.
inline const char* NextChar(const char* p) noexcept {
  if (!p) return p;
  auto b = reinterpret_cast<const unsigned char*>(p);
  if (IsLeadByte(b[0]) && IsTrailByte(b[1])) return p + 2; // b[1] exists: b[0] is not zero
  return b[0] ? p + 1 : p;
}

// Whether a character begins at p, given that one begins at `from` (<= p), without stepping from
// `from`: a byte that cannot lead ends the character it belongs to, and the lead-range bytes after
// it pair up, since each can trail the one before. Costs the run of lead-range bytes before p.
inline bool AtCharBoundary(const char* from, const char* p) noexcept {
  const char* q = p;
  while (q > from && IsLeadByte(static_cast<unsigned char>(q[-1]))) --q;
  return ((p - q) & 1) == 0;
}

int CompareChars(const char* a, const char* b, int n) noexcept;
int CompareCharsIgnoreCase(const char* a, const char* b, int n) noexcept;
char ToLowerAscii(char c) noexcept;
int CountChars(const char* s) noexcept;
// A text cut to fit a buffer may end in the first byte of a two-byte character; this drops that
// byte so that no walk steps past the terminator.
void DropSplitCharacter(char* s) noexcept;
// The length of the longest start of s that is at most maxBytes long and ends between two
// characters: cutting s there never leaves half of a two-byte character.
size_t WholeCharPrefix(const char* s, size_t maxBytes) noexcept;
// Inline: the ruby base is read through them at every annotation the walk meets.
// 0x829F ぁ .. 0x82F1 ん
constexpr bool IsHiraganaCode(unsigned code) noexcept { return code >= 0x829F && code <= 0x82F1; }
// 0x8141 、 .. 0x81AC 〓, with ー, 々, ｜, 《 and 》; the ideographic space 0x8140 is outside
constexpr bool IsSymbolCode(unsigned code) noexcept { return code >= 0x8141 && code <= 0x81AC; }
// 0x8340 ァ .. 0x8396 ヶ
constexpr bool IsKatakanaCode(unsigned code) noexcept { return code >= 0x8340 && code <= 0x8396; }
constexpr bool IsDigitCode(unsigned code) noexcept { return code >= 0x30 && code <= 0x39; }
// tab, LF, VT, FF, CR and space
constexpr bool IsSpaceCode(unsigned code) noexcept {
  return (code >= 9 && code <= 13) || code == 32;
}
