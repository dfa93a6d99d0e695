// Making and measuring the slot fonts, and drawing glyphs smoothed by supersampling: the glyph
// is drawn s times larger into a bitmap and every s x s block is averaged into one pixel.
#include "render/Fonts.h"

#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/glyphs/CharacterMap.h"
#include "core/glyphs/Coverage.h"

namespace {

// Working bitmaps of one size, kept between glyphs: a paint draws thousands of glyphs of a few
// sizes, and making two devices and two bitmaps for each is most of the cost.
struct GlyphBuffers {
  int s;
  int width;  // small bitmap, even
  int height; // small bitmap, even
  HDC largeDevice;
  HDC smallDevice;
  HBITMAP largeBitmap;
  HBITMAP smallBitmap;
  HGDIOBJ largeOld;
  HGDIOBJ smallOld;
  uint8_t* largeBits;
  uint8_t* smallBits;
  unsigned lastUse;
};

// A smoothed glyph depends only on these; the same glyph drawn again reuses its pixels. Text
// pages repeat a few hundred characters thousands of times.
struct GlyphKey {
  LOGFONTA font; // zero-filled before the font's description is read into it
  WCHAR text[4]; // the bytes of narrow text, each in a unit; the units of wide text
  int length;
  bool wide;
  bool bold;
  UINT options;
  UINT align;
  COLORREF fg;
  COLORREF bg;
  int w;
  int h;
  int dx; // reference point from the rectangle's left
  int s;
  bool operator==(const GlyphKey& o) const { return std::memcmp(this, &o, sizeof(*this)) == 0; }
};

struct GlyphKeyHash {
  size_t operator()(const GlyphKey& k) const noexcept {
    const auto* p = reinterpret_cast<const unsigned char*>(&k);
    size_t hash = 14695981039346656037ull & SIZE_MAX;
    for (size_t i = 0; i < sizeof(k); ++i) hash = (hash ^ p[i]) * 1099511628211ull;
    return hash;
  }
};

// Bounded, and dropped whole when full: a page needs far less.
constexpr size_t kGlyphCacheBytes = 8u << 20;

constexpr int kCacheSize = 8;
// Past this a glyph bitmap is refused, as a failed allocation would refuse it.
constexpr int kMaxLargeSide = 8192;

void FreeBuffers(GlyphBuffers& b);

} // namespace

// What the renderer keeps between glyphs, owned by the view that paints with it.
struct GlyphCache {
  std::unordered_map<GlyphKey, std::vector<uint8_t>, GlyphKeyHash> glyphs;
  size_t glyphBytes = 0;
  GlyphBuffers buffers[kCacheSize] = {};
  unsigned useClock = 0;
  // The cmap tables of the faces that drew characters beyond the Basic Multilingual Plane, by
  // face name; an empty table for a face that has none.
  std::unordered_map<std::string, std::vector<uint8_t>> characterMaps;

  GlyphCache() = default;
  GlyphCache(const GlyphCache&) = delete;
  GlyphCache& operator=(const GlyphCache&) = delete;
  ~GlyphCache() {
    for (GlyphBuffers& b : buffers) FreeBuffers(b);
  }
};

namespace {

const std::vector<uint8_t>& CharacterMapOf(GlyphCache& cache, HDC device) {
  char face[LF_FACESIZE] = {};
  GetTextFaceA(device, LF_FACESIZE, face);
  auto found = cache.characterMaps.find(face);
  if (found != cache.characterMaps.end()) return found->second;
  constexpr DWORD kCmap = 0x70616D63; // 'cmap' as GetFontData takes a tag
  std::vector<uint8_t> table;
  const DWORD size = GetFontData(device, kCmap, 0, nullptr, 0);
  if (size != GDI_ERROR && size > 0) {
    table.resize(size);
    if (GetFontData(device, kCmap, 0, table.data(), size) != size) table.clear();
  }
  return cache.characterMaps.emplace(face, std::move(table)).first->second;
}

// What both renderers draw: narrow text with ExtTextOutA, or a wide cell with ExtTextOutW.
struct GlyphText {
  const char* narrow;
  const WideCell* wide;
  int length;
  bool bold; // struck a second time one pixel across its strokes, as the plain path does
};

void DrawGlyphText(HDC device, int x, int y, UINT options, const RECT* clip, const GlyphText& t,
                   const INT* spacing) {
  if (t.wide != nullptr) {
    ExtTextOutW(device, x, y, options | t.wide->options, clip, t.wide->units,
                static_cast<UINT>(t.wide->length), spacing);
  } else {
    ExtTextOutA(device, x, y, options, clip, t.narrow, static_cast<UINT>(t.length), spacing);
  }
}

void FreeBuffers(GlyphBuffers& b) {
  if (b.largeDevice != nullptr) {
    SelectObject(b.largeDevice, b.largeOld);
    DeleteDC(b.largeDevice);
  }
  if (b.smallDevice != nullptr) {
    SelectObject(b.smallDevice, b.smallOld);
    DeleteDC(b.smallDevice);
  }
  if (b.largeBitmap != nullptr) DeleteObject(b.largeBitmap);
  if (b.smallBitmap != nullptr) DeleteObject(b.smallBitmap);
  b = GlyphBuffers{};
}

// Makes the two devices and bitmaps; on any failure frees what was made and returns false.
bool MakeBuffers(HDC device, int s, int width, int height, GlyphBuffers& b) {
  b = GlyphBuffers{};
  b.s = s;
  b.width = width;
  b.height = height;
  b.largeDevice = CreateCompatibleDC(device);
  b.smallDevice = CreateCompatibleDC(device);
  void* large = nullptr;
  void* small = nullptr;
  b.largeBitmap = CreateDib32(s * width, s * height, &large);
  b.smallBitmap = CreateDib32(width, height, &small);
  if (b.largeDevice == nullptr || b.smallDevice == nullptr || b.largeBitmap == nullptr ||
      b.smallBitmap == nullptr || large == nullptr || small == nullptr) {
    FreeBuffers(b);
    return false;
  }
  b.largeBits = static_cast<uint8_t*>(large);
  b.smallBits = static_cast<uint8_t*>(small);
  b.largeOld = SelectObject(b.largeDevice, b.largeBitmap);
  b.smallOld = SelectObject(b.smallDevice, b.smallBitmap);
  return true;
}

// The buffers for this size, reused when present; else an empty entry or the least recently
// used one makes room.
GlyphBuffers* BuffersFor(GlyphCache& cache, HDC device, int s, int width, int height, bool clear) {
  for (GlyphBuffers& b : cache.buffers) {
    if (b.largeDevice != nullptr && b.s == s && b.width == width && b.height == height) {
      b.lastUse = ++cache.useClock;
      // A reused large bitmap must start as a fresh one does: all zero.
      if (clear) std::memset(b.largeBits, 0, static_cast<size_t>(s * width) * (s * height) * 4);
      return &b;
    }
  }
  GlyphBuffers* victim = &cache.buffers[0];
  for (GlyphBuffers& b : cache.buffers) {
    if (b.largeDevice == nullptr) {
      victim = &b;
      break;
    }
    if (b.lastUse < victim->lastUse) victim = &b;
  }
  FreeBuffers(*victim);
  if (!MakeBuffers(device, s, width, height, *victim)) return nullptr;
  victim->lastUse = ++cache.useClock;
  return victim;
}

Rgb ToRgb(COLORREF c) { return Rgb{GetRValue(c), GetGValue(c), GetBValue(c)}; }

// One sample string measured: the larger and the smaller of its extent's two dimensions.
void MeasureSample(HDC dc, const char* text, int& big, int& small) {
  SIZE size{0, 0};
  GetTextExtentPoint32A(dc, text, 6, &size);
  big = size.cx > size.cy ? size.cx : size.cy;
  small = size.cx > size.cy ? size.cy : size.cx;
}

} // namespace

int EffectiveAntiAlias(int antiAlias) noexcept {
  if (antiAlias < 0) return 0;
  if (antiAlias > 2) return 2;
  return antiAlias;
}

int SlotScale(int antiAlias) noexcept {
  switch (EffectiveAntiAlias(antiAlias)) {
  case 1:
    return 2;
  case 2:
    return 4;
  default:
    return 1;
  }
}

HFONT MakeFont(int scale, const LOGFONTA& lf, int escapement) {
  LOGFONTA copy = lf;
  copy.lfHeight = lf.lfHeight * scale;
  copy.lfWidth = 0;
  copy.lfEscapement = escapement;
  return CreateFontIndirectA(&copy);
}

int MeasureCell(HWND window, HFONT font) {
  HDC dc = GetDC(window);
  if (dc == nullptr) return 0;
  HGDIOBJ old = SelectObject(dc, font);
  int big = 0;
  int small = 0;
  MeasureSample(dc, "aAjJ,_", big, small);
  int a = big / 6;
  if (a < small) a = small;
  // Hiragana a, katakana a and the first level-1 kanji.
  MeasureSample(dc, "\x82\xa0\x83\x41\x88\x9f", big, small);
  if (big / 6 > a) a = big / 6;
  if (small > a) a = small;
  if (old != nullptr) SelectObject(dc, old);
  ReleaseDC(window, dc);
  return a;
}

void CreateSlotFonts(HWND window, FontSlot* slot) {
  if (slot == nullptr) return;
  slot->fallback = FontFallback{}; // looked for again at the first character the face lacks
  const int scale = SlotScale(slot->antiAlias);
  slot->rotated = MakeFont(scale, slot->logFont, 2700);
  slot->upright = MakeFont(scale, slot->logFont, 0);
  slot->cellSize = MeasureCell(window, slot->rotated) / scale;
}

void DeleteSlotFonts(FontSlot* slot) {
  if (slot == nullptr) return;
  for (int i = 0; i < slot->fallback.count; ++i) DeleteObject(slot->fallback.fonts[i]);
  slot->fallback = FontFallback{};
  if (slot->rotated != nullptr) {
    DeleteObject(slot->rotated);
    slot->rotated = nullptr;
  }
  if (slot->upright != nullptr) {
    DeleteObject(slot->upright);
    slot->upright = nullptr;
  }
}

namespace {

bool SameFace(const char* a, const char* b) {
  if (*a == '@') ++a;
  if (*b == '@') ++b;
  return lstrcmpiA(a, b) == 0;
}

int CALLBACK NoteFace(const LOGFONTA*, const TEXTMETRICA*, DWORD, LPARAM found) {
  *reinterpret_cast<bool*>(found) = true;
  return 0;
}

// The system lists the face under this name: GetTextFace may give its other (localized) name.
bool HasFace(HDC device, const char* face) {
  LOGFONTA lf{};
  lf.lfCharSet = DEFAULT_CHARSET;
  lstrcpynA(lf.lfFaceName, face, LF_FACESIZE);
  bool found = false;
  EnumFontFamiliesExA(device, &lf, NoteFace, reinterpret_cast<LPARAM>(&found), 0);
  return found;
}

// Adds `face` (without its "@") as a fallback font when the system has it and it is not there yet.
void AddFallbackFace(HDC device, const FontSlot& slot, const char* face, int length) {
  FontFallback& f = slot.fallback;
  const int room = static_cast<int>(sizeof(f.fonts) / sizeof(f.fonts[0]));
  const bool vertical = slot.logFont.lfFaceName[0] == '@';
  if (f.count >= room || length < 1 || length + (vertical ? 1 : 0) >= LF_FACESIZE) return;
  LOGFONTA lf = slot.logFont;
  char* name = lf.lfFaceName;
  if (vertical) *name++ = '@';
  std::memcpy(name, face, static_cast<size_t>(length));
  name[length] = '\0';
  if (SameFace(lf.lfFaceName, slot.logFont.lfFaceName)) return;
  for (int i = 0; i < f.count; ++i) {
    LOGFONTA had{};
    if (GetObjectA(f.fonts[i], sizeof(had), &had) != 0 && SameFace(had.lfFaceName, lf.lfFaceName))
      return;
  }
  HFONT font = MakeFont(SlotScale(slot.antiAlias), lf, 2700);
  if (font == nullptr) return;
  // A face the system lacks is matched to another one: only the face asked for is kept.
  char got[LF_FACESIZE] = {};
  HGDIOBJ old = SelectObject(device, font);
  GetTextFaceA(device, LF_FACESIZE, got);
  SelectObject(device, old);
  if (SameFace(got, lf.lfFaceName) || HasFace(device, lf.lfFaceName)) {
    f.fonts[f.count++] = font;
  } else {
    DeleteObject(font);
  }
}

// The faces Windows links to `face` (FontLink\SystemLink: "FILE,Face[,scale…]" strings).
void AddLinkedFaces(HDC device, const FontSlot& slot, const char* face) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE,
                    "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\FontLink\\SystemLink", 0,
                    KEY_READ, &key) != ERROR_SUCCESS)
    return;
  char links[4096];
  DWORD type = 0;
  DWORD size = sizeof(links) - 2;
  const LONG read =
      RegQueryValueExA(key, face, nullptr, &type, reinterpret_cast<BYTE*>(links), &size);
  RegCloseKey(key);
  if (read != ERROR_SUCCESS || type != REG_MULTI_SZ) return;
  links[size] = '\0'; // a value stored without its terminators still ends
  links[size + 1] = '\0';
  for (const char* p = links; *p != '\0'; p += std::strlen(p) + 1) {
    const char* name = std::strchr(p, ',');
    if (name == nullptr) continue;
    ++name;
    const char* end = std::strchr(name, ',');
    AddFallbackFace(device, slot, name,
                    static_cast<int>(end ? end - name : static_cast<ptrdiff_t>(std::strlen(name))));
  }
}

} // namespace

const FontFallback& SlotFallback(HDC device, const FontSlot& slot) {
  FontFallback& f = slot.fallback;
  if (f.made || device == nullptr) return f;
  f.made = true;
  // IPAmj明朝 first: it holds the characters gaiji notes name, in every plane.
  const char first[] = "IPAmj明朝";
  AddFallbackFace(device, slot, first, static_cast<int>(std::strlen(first)));
  const char* face = slot.logFont.lfFaceName;
  AddLinkedFaces(device, slot, face[0] == '@' ? face + 1 : face);
  // The faces Windows links its Japanese faces to, by their registry names.
  for (const char* linked : {"MS Mincho", "Yu Mincho", "SimSun-ExtB", "MingLiU-ExtB"}) {
    AddLinkedFaces(device, slot, linked);
    AddFallbackFace(device, slot, linked, static_cast<int>(std::strlen(linked)));
  }
  return f;
}

GlyphCache* NewGlyphCache() { return new (std::nothrow) GlyphCache(); }

void FreeGlyphCache(GlyphCache*& cache) {
  delete cache;
  cache = nullptr;
}

void ReleaseGlyphBuffers(GlyphCache* cache) {
  if (cache == nullptr) return;
  for (GlyphBuffers& b : cache->buffers) FreeBuffers(b);
  cache->glyphs.clear();
  cache->glyphBytes = 0;
  cache->characterMaps.clear();
}

bool MakeWideCell(GlyphCache* cache, HDC device, const char32_t* cps, int count, WideCell* cell) {
  if (device == nullptr || cps == nullptr || cell == nullptr || count < 1 || count > 2)
    return false;
  *cell = WideCell{};
  bool beyond = false;
  for (int i = 0; i < count; ++i) {
    if (cps[i] == 0 || cps[i] > 0x10FFFF || (cps[i] >= 0xD800 && cps[i] <= 0xDFFF)) return false;
    beyond = beyond || cps[i] >= 0x10000;
  }
  WORD glyphs[2] = {};
  if (!beyond) {
    // The characters themselves, so that a vertical face still substitutes its vertical forms.
    for (int i = 0; i < count; ++i) cell->units[i] = static_cast<WCHAR>(cps[i]);
    cell->length = count;
    if (GetGlyphIndicesW(device, cell->units, count, glyphs, GGI_MARK_NONEXISTING_GLYPHS) ==
        GDI_ERROR)
      return false;
    for (int i = 0; i < count; ++i)
      if (glyphs[i] == 0xFFFF) return false;
    return true;
  }
  // The system's lookup takes no surrogate pairs: the glyphs from the face's own cmap, drawn by
  // index.
  std::unique_ptr<GlyphCache> temporary(cache ? nullptr : new (std::nothrow) GlyphCache());
  if (!cache && !temporary) return false;
  const std::vector<uint8_t>& table = CharacterMapOf(cache ? *cache : *temporary, device);
  for (int i = 0; i < count; ++i) {
    glyphs[i] = GlyphOfCodePoint(table.data(), table.size(), cps[i]);
    if (glyphs[i] == 0) return false;
    cell->units[i] = glyphs[i];
  }
  cell->length = count;
  cell->options = ETO_GLYPH_INDEX;
  return true;
}

HBITMAP CreateDib32(int width, int height, void** bits) {
  if (bits != nullptr) *bits = nullptr;
  if (width < 1 || height < 1 || width > kMaxLargeSide || height > kMaxLargeSide) return nullptr;
  auto* header = static_cast<BITMAPINFOHEADER*>(LocalAlloc(LPTR, sizeof(BITMAPINFOHEADER)));
  if (header == nullptr) return nullptr;
  header->biSize = sizeof(BITMAPINFOHEADER);
  header->biWidth = width;
  header->biHeight = height; // positive: rows bottom-up
  header->biPlanes = 1;
  header->biBitCount = 32;
  header->biCompression = BI_RGB;
  void* memory = nullptr;
  HBITMAP bitmap = CreateDIBSection(nullptr, reinterpret_cast<BITMAPINFO*>(header), DIB_RGB_COLORS,
                                    &memory, nullptr, 0);
  LocalFree(header);
  if (bitmap != nullptr && bits != nullptr) *bits = memory;
  return bitmap;
}

namespace {

bool RenderSmoothed(GlyphCache& cache, HDC device, int x, UINT options, const RECT* rect,
                    const GlyphText& text, const INT* spacing, int level) {
  const int length = text.length;
  if (device == nullptr || rect == nullptr) return false;
  const COLORREF fg = GetTextColor(device);
  const COLORREF bg = GetBkColor(device);
  HGDIOBJ font = GetCurrentObject(device, OBJ_FONT);
  const int w = rect->right - rect->left;
  const int h = rect->bottom - rect->top;
  if (w < 1 || h < 1) return false;
  const int width = ((w + 1) / 2) * 2;
  const int height = ((h + 1) / 2) * 2;
  const int s = SlotScale(level) == 2 ? 2 : 4;
  if (width > kMaxLargeSide / s || height > kMaxLargeSide / s) return false;

  GlyphKey key;
  std::memset(&key, 0, sizeof(key));
  const bool cacheable =
      spacing == nullptr && length >= 1 &&
      (text.wide != nullptr ? length <= 4 : length <= 2 && text.narrow != nullptr);
  if (cacheable) {
    if (GetObjectA(font, sizeof(key.font), &key.font) == 0)
      std::memset(&key.font, 0, sizeof(key.font));
    for (int i = 0; i < length; ++i)
      key.text[i] =
          text.wide != nullptr ? text.wide->units[i] : static_cast<unsigned char>(text.narrow[i]);
    key.length = length;
    key.wide = text.wide != nullptr;
    key.bold = text.bold;
    if (text.wide != nullptr) key.options = text.wide->options;
    key.options |= options;
    key.align = GetTextAlign(device);
    key.fg = fg;
    key.bg = bg;
    key.w = w;
    key.h = h;
    key.dx = x - rect->left;
    key.s = s;
  }
  const auto hit = cacheable ? cache.glyphs.find(key) : cache.glyphs.end();
  const bool found = hit != cache.glyphs.end();

  GlyphBuffers* b = BuffersFor(cache, device, s, width, height, !found);
  if (b == nullptr) return false;
  const size_t smallBytes = static_cast<size_t>(width) * height * 4;

  if (found) {
    GdiFlush();
    std::memcpy(b->smallBits, hit->second.data(), smallBytes);
  } else {
    HGDIOBJ oldFont = SelectObject(b->largeDevice, font);
    SetTextColor(b->largeDevice, RGB(1, 0, 0));
    SetBkColor(b->largeDevice, RGB(0, 0, 0));
    SetTextAlign(b->largeDevice, GetTextAlign(device));
    const RECT clip{0, 0, s * width, s * height};
    DrawGlyphText(b->largeDevice, (x - rect->left) * s, 0, options, &clip, text, spacing);
    if (text.bold) {
      // One pixel of the picture is s of the bitmap; the second stroke only adds coverage.
      const int mode = SetBkMode(b->largeDevice, TRANSPARENT);
      DrawGlyphText(b->largeDevice, (x - rect->left - 1) * s, 0, options, &clip, text, spacing);
      SetBkMode(b->largeDevice, mode);
    }
    SelectObject(b->largeDevice, oldFont);
    GdiFlush(); // the DIB's memory is read directly below
    ReduceCoverage(b->largeBits, s, width, height, ToRgb(fg), ToRgb(bg), b->smallBits);
    if (cacheable) {
      if (cache.glyphBytes + smallBytes > kGlyphCacheBytes) {
        cache.glyphs.clear();
        cache.glyphBytes = 0;
      }
      cache.glyphs.emplace(key, std::vector<uint8_t>(b->smallBits, b->smallBits + smallBytes));
      cache.glyphBytes += smallBytes;
    }
  }

  // Both bitmaps are bottom-up, so the small one's top-left w x h pixels are its image's top.
  BitBlt(device, rect->left, rect->top, w, h, b->smallDevice, 0, 0, SRCCOPY);
  return true;
}

} // namespace

bool RenderGlyphAntialiased(GlyphCache* cache, HDC device, int x, int y, UINT options,
                            const RECT* rect, const char* text, int length, const INT* spacing,
                            int level, bool bold) {
  (void)y; // callers pass rect->top; the glyph is drawn at the bitmap's top
  const GlyphText glyph{text, nullptr, length, bold};
  if (cache) return RenderSmoothed(*cache, device, x, options, rect, glyph, spacing, level);
  GlyphCache temporary; // a caller without a cache: nothing is kept
  return RenderSmoothed(temporary, device, x, options, rect, glyph, spacing, level);
}

bool RenderWideGlyphAntialiased(GlyphCache* cache, HDC device, int x, int y, UINT options,
                                const RECT* rect, const WideCell& cell, int level) {
  (void)y;
  const GlyphText glyph{nullptr, &cell, cell.length, false};
  if (cache) return RenderSmoothed(*cache, device, x, options, rect, glyph, nullptr, level);
  GlyphCache temporary;
  return RenderSmoothed(temporary, device, x, options, rect, glyph, nullptr, level);
}
