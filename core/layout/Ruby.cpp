// Ruby markup ｜base《ruby》: the reach of an annotation, the character classes and the base an
// annotation belongs to.
#include "core/layout/Ruby.h"

#include <cstring>

#include "core/text/SjisChar.h"

namespace {

// The ideographic space 0x8140 has a class of its own, as the one-byte spaces have: the space
// that indents a paragraph is never part of the kanji base that follows it.
enum : int {
  kSpace = 1,
  kIdeographicSpace = 2,
  kSymbol = 3,
  kSingleByte = 4,
  kHiragana = 5,
  kKatakana = 6,
  kOther = 12
};

constexpr unsigned kIdeographicSpaceCode = 0x8140;

} // namespace

const char* FindRubyOpenBytes(const char* from) noexcept {
  // Its second byte, 0x73, is rare in Japanese text, and the library's strchr finds it many bytes
  // at a time.
  for (const char* q = from; (q = std::strchr(q, '\x73')) != nullptr; ++q)
    if (q > from && q[-1] == '\x81') return q - 1;
  return nullptr;
}

int CharClass(unsigned char first, unsigned char second) noexcept {
  if (IsLeadByte(first) && IsTrailByte(second)) {
    unsigned code = first * 256u + second;
    if (code == kIdeographicSpaceCode) return kIdeographicSpace;
    if (IsHiraganaCode(code)) return kHiragana;
    if (IsSymbolCode(code)) return kSymbol;
    if (IsKatakanaCode(code)) return kKatakana;
    return kOther;
  }
  return IsSpaceCode(first) ? kSpace : kSingleByte;
}

namespace {

// The character ending at byte i, read backwards: two bytes when the byte before i exists and
// is a lead byte. Moves i to the character's first byte and returns its class; w is its width.
int CharEndingAt(const unsigned char* line, int& i, int& w) {
  if (i >= 1 && IsLeadByte(line[i - 1])) {
    --i;
    w = 2;
    return CharClass(line[i], line[i + 1]);
  }
  w = 1;
  return CharClass(line[i], 0);
}

} // namespace

int FindRubyBase(const char* text, int r) noexcept {
  if (!text) return -1;
  auto line = reinterpret_cast<const unsigned char*>(text);
  int i = r - 3;
  if (i < 0) return -1;
  int w;
  int baseClass = CharEndingAt(line, i, w);
  for (;;) {
    if (--i < 0) return 0;
    int c = CharEndingAt(line, i, w);
    if (c != baseClass) return i + w;
    if (w == 2 && IsRubyMarker(text + i)) return i + w;
  }
}
