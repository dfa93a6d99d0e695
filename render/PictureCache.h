// The document's decoded pictures, kept within a memory bound: a picture is read and decoded
// when it first comes into view and at most once while it stays cached; the least recently
// drawn go first when the bound is reached. A picture that cannot be shown is remembered as
// such, so that it is not read again at every paint.
#pragma once
#include <windows.h>
#include <cstddef>
#include <cstdint>

struct PictureCache;

// The bound of "PictureCache" megabytes (64 by default), kept within 8 MB and 1 GB so that a
// picture of kMaxPicturePixels fits and a hand-edited value cannot ask for the address space.
size_t PictureCacheBytes(int32_t megabytes);

// Made on first use (nothing when memory is short); `limit` bounds the bytes of its pixels.
PictureCache* NewPictureCache(size_t limit);
void FreePictureCache(PictureCache*& cache);

// The picture `name` (a bare file name) of the document at `document`, scaled to w x h pixels
// of 0x00RRGGBB over `background`; null when there is none to show. The pixels stay valid until
// the next call. `size`, when given, receives the picture's own width and height.
const uint32_t* CachedPicture(PictureCache* cache, const char* document, const char* name,
                              uint32_t w, uint32_t h, COLORREF background, SIZE* size);
// The picture's own size without scaling it; false when there is none to show.
bool CachedPictureSize(PictureCache* cache, const char* document, const char* name, SIZE* size);

struct PictureCacheStats {
  size_t bytes;   // of pixels held, decoded and scaled
  size_t limit;
  int entries;    // pictures remembered, shown or not
  int decodes;    // pictures read and decoded since the cache was made
};
PictureCacheStats PictureCacheState(const PictureCache* cache);
