// Ruby markup: ｜base《ruby》. Annotations and markers take no room, are drawn beside the base
// and are never copied or searched.
#pragma once
#include "core/text/SjisChar.h"

// Inline for the column walk. p[1] is read only when p[0] is 0x81, never past the terminator.
inline bool IsRubyOpen(const char* p) noexcept { return p[0] == '\x81' && p[1] == '\x73'; }   // 《
inline bool IsRubyClose(const char* p) noexcept { return p[0] == '\x81' && p[1] == '\x74'; }  // 》
inline bool IsRubyMarker(const char* p) noexcept { return p[0] == '\x81' && p[1] == '\x62'; } // ｜
// At 《: sets ruby to the first byte after it and returns the closing 》 or the terminator.
// Elsewhere: ruby = null and p is returned. Inline, since the column walk and the search pass
// over every annotation of a novel.
inline const char* SkipRubyAnnotation(const char* p, const char** ruby) noexcept {
  if (!IsRubyOpen(p)) {
    if (ruby) *ruby = nullptr;
    return p;
  }
  if (ruby) *ruby = p + 2;
  const char* q = p + 2; // past the opener, a whole two-byte character
  while (*q && !IsRubyClose(q)) q = NextChar(q);
  return q;
}
// The markup that starts at p and is never drawn, as every text shown outside the view (the copy,
// the bookmark list) leaves it out: returns the position after it (past the closing 》 of an
// annotation, or at the line's end; past a ｜ marker), or p itself when a drawn character starts
// there.
inline const char* HiddenMarkupEnd(const char* p) noexcept {
  if (IsRubyOpen(p)) {
    const char* close = SkipRubyAnnotation(p, nullptr);
    return *close ? close + 2 : close;
  }
  return IsRubyMarker(p) ? p + 2 : p;
}
// The first 《 from `from` on found by its bytes, perhaps inside a character (see
// AtCharBoundary); null when there is none.
const char* FindRubyOpenBytes(const char* from) noexcept;
// The classes a base is one run of. The ideographic space 0x8140 has a class of its own, as the
// one-byte spaces have: the space that indents a paragraph is never part of the kanji base that
// follows it.
enum : int {
  kClassSpace = 1,
  kClassIdeographicSpace = 2,
  kClassSymbol = 3,
  kClassSingleByte = 4,
  kClassHiragana = 5,
  kClassKatakana = 6,
  kClassOther = 12
};
// Inline: the walk reads the base before every annotation.
inline int CharClass(unsigned char first, unsigned char second) noexcept {
  if (IsLeadByte(first) && IsTrailByte(second)) {
    const unsigned code = first * 256u + second;
    if (code == 0x8140) return kClassIdeographicSpace;
    if (IsHiraganaCode(code)) return kClassHiragana;
    if (IsSymbolCode(code)) return kClassSymbol;
    if (IsKatakanaCode(code)) return kClassKatakana;
    return kClassOther;
  }
  return IsSpaceCode(first) ? kClassSpace : kClassSingleByte;
}
// r is the byte offset of the ruby text (the opener is at r - 2); -1 when the opener starts the
// line.
int FindRubyBase(const char* line, int r) noexcept;
// With notes read, a library text's ｜ marks exactly where its base begins, though the class
// changes after it (｜滔々《とうとう》, ｜に着《につ》): returns the offset after a ｜ found going
// backwards from the opener at `opener` before any 《 or 》, the line's start or more than
// kMarkedBaseChars characters (a gaiji ※［＃…］ one of them, another note ［＃…］ none), else
// `base`, the base the class rule found. The plain markup rule keeps the class run
// (｜東京タワー《…》 is ー's), so only the walk with notes asks this.
constexpr int kMarkedBaseChars = 20;
int MarkedRubyBase(const char* line, int base, int opener) noexcept;
