// Ruby markup ｜base《ruby》: the reach of an annotation, the character classes and the base an
// annotation belongs to.
#include "core/layout/Ruby.h"

#include <cstring>

#include "core/text/SjisChar.h"
#include "core/text/TextLength.h"

const char* FindRubyOpenBytes(const char* from) noexcept {
  // Its second byte, 0x73, is rare in Japanese text, and FindByteInText finds it sixteen bytes at
  // a time.
  for (const char* q = from; (q = FindByteInText(q, '\x73')) != nullptr; ++q)
    if (q > from && q[-1] == '\x81') return q - 1;
  return nullptr;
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
