// Decoding the pictures that figure notes name with the platform's own image library (WIC),
// reached through COM, so that windowscodecs and ole32 load only when the first picture is
// shown. A file is checked by the core (PictureFile.h) before WIC sees it, and WIC's frame size is
// checked again before a pixel is decoded: a damaged or hostile picture is refused, and no
// picture takes more than kMaxPicturePixels pixels.
#pragma once
#include <windows.h>
#include <cstddef>
#include <cstdint>

#include "core/pictures/PictureFile.h"

// width x height pixels of 0xAARRGGBB (straight alpha), rows from the top, in a block of the
// process heap.
struct DecodedPicture {
  uint32_t* pixels;
  uint32_t width;
  uint32_t height;
};

enum class DecodeStatus : uint8_t {
  Ok,
  Refused,     // damaged, hostile, too large, or of a format WIC does not read
  Unavailable, // no image library to decode with
  NoMemory,
};

DecodeStatus DecodePicture(const unsigned char* bytes, size_t size, DecodedPicture* picture);
void FreeDecodedPicture(DecodedPicture& picture);

// The picture file `name` (a bare file name, PictureFileName's) of the document at `document`:
// from the archive's entries when the document is a .zip (the entry whose name ends with it),
// else from the text's own folder; never from anywhere else. The bytes are in a block of the
// process heap that the caller frees; null when there is no such file, it is larger than
// kMaxPictureFileSize or it cannot be read whole.
unsigned char* ReadPictureFile(const char* document, const char* name, size_t* size);
