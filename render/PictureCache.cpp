// A fixed table of remembered pictures with their decoded pixels and their last scaled copy.
#include "render/PictureCache.h"

#include "core/pictures/PictureFile.h"
#include "core/pictures/PictureScale.h"
#include "system/PictureDecoder.h"

namespace {

constexpr int kMaxEntries = 512;

struct Entry {
  char name[kPictureNameSize]; // empty: a free slot
  bool shown;                  // decoded; otherwise it cannot be shown
  DecodedPicture picture;
  uint32_t* scaled; // the last size asked for
  uint32_t scaledWidth;
  uint32_t scaledHeight;
  uint32_t scaledBackground;
  uint64_t used; // the cache's clock at its last use
};

size_t Bytes(uint32_t w, uint32_t h) { return static_cast<size_t>(w) * h * 4; }

} // namespace

struct PictureCache {
  size_t limit;
  size_t bytes;
  uint64_t clock;
  int decodes;
  Entry entries[kMaxEntries];
};

namespace {

HANDLE Heap() { return GetProcessHeap(); }

void DropScaled(PictureCache* c, Entry& e) {
  if (!e.scaled) return;
  c->bytes -= Bytes(e.scaledWidth, e.scaledHeight);
  HeapFree(Heap(), 0, e.scaled);
  e.scaled = nullptr;
  e.scaledWidth = e.scaledHeight = 0;
}

void Drop(PictureCache* c, Entry& e) {
  DropScaled(c, e);
  if (e.picture.pixels) c->bytes -= Bytes(e.picture.width, e.picture.height);
  FreeDecodedPicture(e.picture);
  e.name[0] = '\0';
  e.shown = false;
}

// Frees the least recently used pixels, other than `keep`'s, until `needed` more bytes fit.
// False when they cannot: the picture alone is larger than the limit.
bool MakeRoom(PictureCache* c, size_t needed, const Entry* keep) {
  if (needed > c->limit) return false;
  while (c->bytes + needed > c->limit) {
    Entry* oldest = nullptr;
    for (Entry& e : c->entries)
      if (&e != keep && (e.picture.pixels || e.scaled) && (!oldest || e.used < oldest->used))
        oldest = &e;
    if (!oldest) return false;
    // Its scaled copy first where that is enough; the picture itself is read again if needed.
    Drop(c, *oldest);
  }
  return true;
}

Entry* Find(PictureCache* c, const char* name) {
  for (Entry& e : c->entries)
    if (e.name[0] && lstrcmpiA(e.name, name) == 0) return &e;
  return nullptr;
}

// The slot for a new picture: a free one, else the least recently used.
Entry& FreeSlot(PictureCache* c) {
  Entry* oldest = &c->entries[0];
  for (Entry& e : c->entries) {
    if (!e.name[0]) return e;
    if (e.used < oldest->used) oldest = &e;
  }
  Drop(c, *oldest);
  return *oldest;
}

// The entry of `name`, read and decoded if it is not remembered.
Entry* Lookup(PictureCache* c, const char* document, const char* name) {
  if (!c || !name || !*name || lstrlenA(name) >= static_cast<int>(kPictureNameSize)) return nullptr;
  Entry* e = Find(c, name);
  if (!e) {
    e = &FreeSlot(c);
    lstrcpynA(e->name, name, kPictureNameSize);
    e->shown = false;
    e->picture = DecodedPicture{nullptr, 0, 0};
    size_t size = 0;
    unsigned char* bytes = ReadPictureFile(document, name, &size);
    if (bytes) {
      PictureInfo info;
      // Room is made before decoding, from what the file's header declares.
      if (CheckPicture(bytes, size, &info) == PictureCheck::Ok &&
          MakeRoom(c, Bytes(info.width, info.height), e)) {
        ++c->decodes;
        DecodedPicture picture;
        if (DecodePicture(bytes, size, &picture) == DecodeStatus::Ok) {
          const size_t n = Bytes(picture.width, picture.height);
          if (MakeRoom(c, n, e)) {
            e->picture = picture;
            e->shown = true;
            c->bytes += n;
          } else {
            FreeDecodedPicture(picture);
          }
        }
      }
      HeapFree(Heap(), 0, bytes);
    }
  }
  e->used = ++c->clock;
  return e;
}

} // namespace

size_t PictureCacheBytes(int32_t megabytes) {
  const int32_t mb = megabytes < 8 ? 8 : megabytes > 1024 ? 1024 : megabytes;
  return static_cast<size_t>(mb) * 1024 * 1024;
}

PictureCache* NewPictureCache(size_t limit) {
  auto c = static_cast<PictureCache*>(HeapAlloc(Heap(), HEAP_ZERO_MEMORY, sizeof(PictureCache)));
  if (c) c->limit = limit;
  return c;
}

void FreePictureCache(PictureCache*& cache) {
  if (!cache) return;
  for (Entry& e : cache->entries) Drop(cache, e);
  HeapFree(Heap(), 0, cache);
  cache = nullptr;
}

bool CachedPictureSize(PictureCache* cache, const char* document, const char* name, SIZE* size) {
  Entry* e = Lookup(cache, document, name);
  if (!e || !e->shown) return false;
  if (size) *size = SIZE{static_cast<LONG>(e->picture.width), static_cast<LONG>(e->picture.height)};
  return true;
}

const uint32_t* CachedPicture(PictureCache* cache, const char* document, const char* name,
                              uint32_t w, uint32_t h, COLORREF background, SIZE* size) {
  Entry* e = Lookup(cache, document, name);
  if (!e || !e->shown || w == 0 || h == 0) return nullptr;
  if (size) *size = SIZE{static_cast<LONG>(e->picture.width), static_cast<LONG>(e->picture.height)};
  const uint32_t rgb = static_cast<uint32_t>(GetRValue(background)) << 16 |
                       static_cast<uint32_t>(GetGValue(background)) << 8 | GetBValue(background);
  if (e->scaled && e->scaledWidth == w && e->scaledHeight == h && e->scaledBackground == rgb)
    return e->scaled;
  DropScaled(cache, *e);
  // A scaled copy beyond what the picture itself may take is never made.
  if (static_cast<uint64_t>(w) * h > kMaxPicturePixels || !MakeRoom(cache, Bytes(w, h), e))
    return nullptr;
  auto scaled = static_cast<uint32_t*>(HeapAlloc(Heap(), 0, Bytes(w, h)));
  if (!scaled) return nullptr;
  ScalePicture(e->picture.pixels, e->picture.width, e->picture.height, scaled, w, h, rgb);
  e->scaled = scaled;
  e->scaledWidth = w;
  e->scaledHeight = h;
  e->scaledBackground = rgb;
  cache->bytes += Bytes(w, h);
  return scaled;
}

PictureCacheStats PictureCacheState(const PictureCache* cache) {
  PictureCacheStats s{0, 0, 0, 0};
  if (!cache) return s;
  s.bytes = cache->bytes;
  s.limit = cache->limit;
  s.decodes = cache->decodes;
  for (const Entry& e : cache->entries) s.entries += e.name[0] ? 1 : 0;
  return s;
}
