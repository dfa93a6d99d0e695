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

namespace {

// The start of the note ［＃…］ whose ］ ends at byte i (i >= 2), looked for a bounded way back;
// -1 where none is found.
int NoteStartEndingAt(const unsigned char* line, int i) {
  constexpr int kReach = 512; // longer than any note a base holds
  for (int k = i - 4; k >= 0 && k >= i - kReach; --k)
    if (line[k] == 0x81 && line[k + 1] == 0x6D && line[k + 2] == 0x81 && line[k + 3] == 0x94)
      return k;
  return -1;
}

} // namespace

int MarkedRubyBase(const char* text, int base, int opener) noexcept {
  if (!text || base < 0 || opener <= base) return base;
  auto line = reinterpret_cast<const unsigned char*>(text);
  int i = opener;
  for (int chars = 0; i > 0 && chars <= kMarkedBaseChars;) {
    if (i >= 2 && line[i - 2] == 0x81 && line[i - 1] == 0x6E) { // ］
      const int note = NoteStartEndingAt(line, i);
      if (note >= 0) {
        const bool gaiji = note >= 2 && line[note - 2] == 0x81 && line[note - 1] == 0xA6; // ※
        i = gaiji ? note - 2 : note;
        chars += gaiji ? 1 : 0;
        continue;
      }
    }
    int at = i - 1, w;
    CharEndingAt(line, at, w);
    if (w == 2 && IsRubyMarker(text + at)) return at + 2 < opener ? at + 2 : base;
    if (w == 2 && (IsRubyOpen(text + at) || IsRubyClose(text + at))) break;
    i = at;
    ++chars;
  }
  return base;
}
