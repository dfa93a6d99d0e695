// Reading a picture's note from its end, and the arithmetic of a figure's columns.
#include "core/layout/Figures.h"

#include <algorithm>
#include <cstring>

#include "core/text/SjisChar.h"

namespace {

constexpr const char kTail[] = "\x81\x6A\x93\xFC\x82\xE9\x81\x6E"; // ）入る］
constexpr const char kParenOpen[] = "\x81\x69";                   // （
constexpr const char kComma[] = "\x81\x41";                       // 、
constexpr const char kAcross[] = "\x89\xA1";                      // 横
constexpr const char kTimes[] = "\x81\x7E";                       // ×
constexpr const char kDown[] = "\x8F\x63";                        // 縦
constexpr const char kQuoteOpen[] = "\x81\x75";                   // 「
constexpr const char kQuoteClose[] = "\x81\x76";                  // 」

inline bool At(const char* p, const char* end, const char* word, size_t n) {
  return static_cast<size_t>(end - p) >= n && std::memcmp(p, word, n) == 0;
}
template <size_t N> bool At(const char* p, const char* end, const char (&word)[N]) {
  return At(p, end, word, N - 1);
}

// A number in ASCII or full-width digits at p: its value (kept at kMaxFigureSide + 1 at most);
// p moves past it. False when there is no digit.
bool TakeNumber(const char*& p, const char* end, int32_t& value) {
  value = 0;
  const char* start = p;
  for (;;) {
    int digit = -1;
    if (p < end && *p >= '0' && *p <= '9') {
      digit = *p - '0';
      ++p;
    } else if (end - p >= 2 && static_cast<unsigned char>(p[0]) == 0x82 &&
               static_cast<unsigned char>(p[1]) >= 0x4F && static_cast<unsigned char>(p[1]) <= 0x58) {
      digit = static_cast<unsigned char>(p[1]) - 0x4F; // ０ to ９
      p += 2;
    }
    if (digit < 0) break;
    value = std::min<int32_t>(value * 10 + digit, kMaxFigureSide + 1);
  }
  return p > start;
}

bool NamesPicture(const char* begin, const char* end) {
  auto ends = [&](const char* suffix) {
    const size_t n = std::strlen(suffix);
    if (static_cast<size_t>(end - begin) <= n) return false;
    for (size_t k = 0; k < n; ++k) {
      char c = *(end - n + k);
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
      if (c != suffix[k]) return false;
    }
    return true;
  };
  return ends(".png") || ends(".jpg") || ends(".jpeg") || ends(".gif");
}

} // namespace

bool ReadFigureNote(const char* line, int32_t begin, int32_t end, FigureNote* figure) noexcept {
  if (!line || end - begin < 4 + 8) return false;
  const char* p = line + begin + 4; // after ［＃
  const char* e = line + end;
  const size_t tail = sizeof kTail - 1;
  if (e - p < static_cast<long>(tail) || std::memcmp(e - tail, kTail, tail) != 0) return false;
  const char* bodyEnd = e - tail; // at ）
  // The last （ of the body, and the first 「」 at its head, stepping whole characters.
  const char* open = nullptr;
  const char* captionBegin = nullptr;
  const char* captionEnd = nullptr;
  int depth = 0;
  for (const char* q = p; q < bodyEnd; q = NextChar(q)) {
    if (At(q, bodyEnd, kParenOpen)) open = q;
    if (At(q, bodyEnd, kQuoteOpen)) {
      if (depth++ == 0 && q == p && !captionBegin) captionBegin = q + 2;
    } else if (At(q, bodyEnd, kQuoteClose) && depth > 0 && --depth == 0 && captionBegin &&
               !captionEnd) {
      captionEnd = q;
    }
    if (!*q) return false;
  }
  if (!open) return false;
  // NAME、横W×縦H
  const char* name = open + 2;
  const char* comma = nullptr;
  for (const char* q = name; q < bodyEnd; q = NextChar(q))
    if (At(q, bodyEnd, kComma)) comma = q; // the last: a name may hold one
  if (!comma || !NamesPicture(name, comma)) return false;
  const char* q = comma + 2;
  int32_t w = 0, h = 0;
  if (!At(q, bodyEnd, kAcross)) return false;
  q += 2;
  if (!TakeNumber(q, bodyEnd, w) || !At(q, bodyEnd, kTimes)) return false;
  q += 2;
  if (!At(q, bodyEnd, kDown)) return false;
  q += 2;
  if (!TakeNumber(q, bodyEnd, h) || q != bodyEnd) return false;
  if (w < 1 || h < 1 || w > kMaxFigureSide || h > kMaxFigureSide) return false;
  figure->nameBegin = static_cast<int32_t>(name - line);
  figure->nameEnd = static_cast<int32_t>(comma - line);
  const bool caption = captionBegin && captionEnd && captionEnd < open;
  figure->captionBegin = caption ? static_cast<int32_t>(captionBegin - line) : -1;
  figure->captionEnd = caption ? static_cast<int32_t>(captionEnd - line) : -1;
  figure->width = w;
  figure->height = h;
  return true;
}

FigureBox FigureBoxOf(const FigureNote& f, int cell, int pitch, int height) noexcept {
  cell = std::max(cell, 1);
  pitch = std::max(pitch, 1);
  height = std::max(height, 1);
  // The declared size zoomed as the text is, then shrunk to the column height.
  int64_t w = std::max<int64_t>(1, static_cast<int64_t>(f.width) * cell / kPictureBaseCell);
  int64_t h = std::max<int64_t>(1, static_cast<int64_t>(f.height) * cell / kPictureBaseCell);
  if (h > height) {
    w = std::max<int64_t>(1, w * height / h);
    h = height;
  }
  // The picture spans its columns' text cells and the ruby strips between them; the first
  // column's ruby strip (pitch - cell, at its right) keeps it apart from the text before it.
  const int64_t gutter = std::max(pitch - cell, 0);
  const int64_t widest = static_cast<int64_t>(kMaxFigureColumns) * pitch - gutter;
  if (w > widest) {
    h = std::max<int64_t>(1, h * widest / w);
    w = widest;
  }
  FigureBox box;
  box.pictureColumns = static_cast<int>((w + gutter + pitch - 1) / pitch);
  box.columns = box.pictureColumns + (f.captionBegin >= 0 ? 1 : 0);
  box.width = static_cast<int>(w);
  box.height = static_cast<int>(h);
  return box;
}
