// Recognising a figure note and reading its parts.
#include "core/layout/Figure.h"

#include <cstring>

#include "core/text/SjisChar.h"

namespace {

// Matching bytes are not enough: in Shift-JIS the word's first byte could be the second half of
// another character, so the match must also begin on a character boundary.
bool EndsWith(const char* p, const char* end, const char* word) {
  const size_t n = std::strlen(word);
  return static_cast<size_t>(end - p) >= n && std::memcmp(end - n, word, n) == 0 &&
         AtCharBoundary(p, end - n);
}

// Checks no boundary itself, so p has to stand at the start of a character; the loops here keep to
// that by stepping with NextChar.
bool StartsWith(const char* p, const char* end, const char* word) {
  const size_t n = std::strlen(word);
  return static_cast<size_t>(end - p) >= n && std::memcmp(p, word, n) == 0;
}

// ASCII or full-width digits; -1 where there are none.
int TakeDigits(const char*& p, const char* end) {
  // Stays -1 until a digit is read, which tells a written 0 from no number at all.
  int n = -1;
  for (;;) {
    auto u = reinterpret_cast<const unsigned char*>(p);
    int d;
    if (p < end && *p >= '0' && *p <= '9') {
      d = *p - '0';
      p += 1;
    } else if (end - p >= 2 && u[0] == 0x82 && u[1] >= 0x4F && u[1] <= 0x58) { // ０..９
      d = u[1] - 0x4F;
      p += 2;
    } else {
      return n;
    }
    // Past 100000 further digits are consumed but dropped, so the int cannot overflow: 1234567
    // gives 123456.
    n = n < 0 ? d : (n > 100000 ? n : n * 10 + d);
  }
}

// A picture's file name: ASCII without spaces, ending in one of the picture extensions.
bool IsPictureName(const char* p, const char* end) {
  // Once this loop passes, every byte is a whole ASCII character, so the search for the last dot
  // can go byte by byte.
  for (const char* q = p; q < end; ++q)
    if (static_cast<unsigned char>(*q) <= ' ' || static_cast<unsigned char>(*q) >= 0x7F)
      return false;
  const char* dot = nullptr;
  for (const char* q = p; q < end; ++q)
    if (*q == '.') dot = q;
  if (!dot || dot == p) return false;
  char ext[6] = {};
  const long n = end - dot - 1;
  if (n < 3 || n > 4) return false;
  // Setting bit 0x20 turns capitals into small letters, so PNG compares equal to png; the zeroed
  // array ends the string.
  for (long i = 0; i < n; ++i) ext[i] = static_cast<char>(dot[1 + i] | 0x20);
  return !std::strcmp(ext, "png") || !std::strcmp(ext, "jpg") || !std::strcmp(ext, "jpeg") ||
         !std::strcmp(ext, "gif") || !std::strcmp(ext, "bmp");
}

// （FILE、横N×縦M） or （FILE） at [open, close): fills the file and the size.
bool ReadPicturePart(const char* open, const char* close, FigureNote& f) {
  const char* p = open + 2; // past （
  const char* field = p;
  while (p < close && !StartsWith(p, close, "\x81\x41")) p = NextChar(p); // 、
  // The name alone decides the result: a missing or malformed size still returns true, with width
  // and height left at 0.
  if (!IsPictureName(field, p)) return false;
  f.file = field;
  f.fileLength = static_cast<int>(p - field);
  if (p == close) return true;
  p += 2;
  if (!StartsWith(p, close, "\x89\xA1")) return true; // 横
  p += 2;
  const int w = TakeDigits(p, close);
  if (w < 0 || !StartsWith(p, close, "\x81\x7E")) return true; // ×
  p += 2;
  if (!StartsWith(p, close, "\x8F\x63")) return true; // 縦
  p += 2;
  const int h = TakeDigits(p, close);
  if (h < 0) return true;
  // Stored only once both numbers are read, so a size broken off after 横321 leaves no lone width.
  f.width = w;
  f.height = h;
  return true;
}

} // namespace

bool ReadFigureNote(const char* body, const char* bodyEnd, FigureNote& figure) noexcept {
  // The caption is filled in before the verdict, so the fields mean something only when the result
  // is true.
  figure = FigureNote{nullptr, 0, 0, 0, nullptr, 0};
  if (!body || bodyEnd <= body) return false;
  const char* end = bodyEnd;
  if (EndsWith(body, end, "\x93\xFC\x82\xE9")) end -= 4; // 入る
  // The caption: the first 「」 at the body's head, by depth.
  if (StartsWith(body, end, "\x81\x75")) {
    // Counting depth keeps inner quotes: 「a「b」c」 gives a「b」c, and an unclosed quote gives no
    // caption.
    int depth = 0;
    for (const char* p = body; p < end; p = NextChar(p)) {
      if (StartsWith(p, end, "\x81\x75")) ++depth;
      if (StartsWith(p, end, "\x81\x76") && --depth == 0) {
        figure.caption = body + 2;
        figure.captionLength = static_cast<int>(p - body - 2);
        break;
      }
    }
  }
  bool picture = false;
  // end lies before bodyEnd only if 入る was cut off above.
  if (end < bodyEnd && EndsWith(body, end, "\x81\x6A")) { // （…） right before 入る
    const char* open = nullptr;
    for (const char* p = body; p < end - 2; p = NextChar(p))
      if (StartsWith(p, end, "\x81\x69")) open = p; // the last （
    picture = open && ReadPicturePart(open, end - 2, figure);
    if (picture) end = open;
  }
  if (picture) return true;
  figure.file = nullptr;
  // A bare 図 must be the whole body, otherwise の has to precede it, so 地図 is refused.
  return EndsWith(body, end, "\x91\x7D\x8A\x47") ||                       // 挿絵
         EndsWith(body, end, "\x8E\xCA\x90\x5E") ||                       // 写真
         EndsWith(body, end, "\x82\xCC\x90\x7D") || (end - body == 2 && EndsWith(body, end, "\x90\x7D")); // の図, 図
}
