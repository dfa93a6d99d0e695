// The character a gaiji note names: ※［＃「木＋靈」、第3水準1-86-29］ stands for U+6B1E (欞). The
// note's text names it by a JIS X 0213 plane, row and cell or by a code point; a note that gives
// only a description names none, and the reader shows 〓 for it.
#pragma once
#include <cstdint>

// Up to two code points drawn in one cell (か゚ is か and U+309A); count 0 when there is none.
struct GaijiChar {
  char32_t cp[2];
  int count;
};

// Plane 1 or 2, row and cell 1..94 of JIS X 0213; count 0 for an empty cell or out of range.
GaijiChar Jisx0213Char(int plane, int row, int cell) noexcept;

// The character named by the text of a gaiji note: the Shift_JIS bytes [begin, end) between
// ［＃ and the matching ］. The text is fields separated by 、 outside 「」 quotes; the first
// field that is a code names the character:
//   "第3水準1-86-29", "第4水準2-93-21" or "1-2-22"   JIS X 0213 plane-row-cell
//   "U+5F45"                                        a code point (4 to 6 hex digits)
// Digits, U, + and - may be full-width. A page-line reference ("123-4") is no code.
GaijiChar GaijiOfNote(const char* begin, const char* end) noexcept;
