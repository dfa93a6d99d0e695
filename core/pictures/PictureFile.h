// The picture files that figure notes name: the name taken from a note, and what a file's own
// bytes say before any decoder sees them (its format, its size, whether it is whole), so that a
// damaged or hostile picture is refused without decoding a pixel.
#pragma once
#include <cstddef>
#include <cstdint>

enum class PictureFormat : uint8_t { None, Png, Jpeg, Gif };

// A picture of more pixels than this is refused: at four bytes a pixel it holds 16 MB.
constexpr uint32_t kMaxPicturePixels = 2048u * 2048u;
// Nor is a file larger than this read.
constexpr uint32_t kMaxPictureFileSize = 32u * 1024 * 1024;
// A name buffer: a file name of at most kPictureNameSize - 1 bytes.
constexpr size_t kPictureNameSize = 260;

// The file name a note gives in [begin, end) (Shift_JIS), cut to its last component: whatever
// stands before a / or \ (a path, ..) is dropped. False, with `out` empty, for a name that is
// empty, "." or "..", too long, or not a .png, .jpg, .jpeg or .gif in any case.
bool PictureFileName(const char* begin, const char* end, char* out) noexcept;

struct PictureInfo {
  PictureFormat format;
  uint32_t width;
  uint32_t height;
};

enum class PictureCheck : uint8_t {
  Ok,
  Unknown,   // not a PNG, JPEG or GIF
  Damaged,   // its structure is broken or cut short
  TooLarge,  // more than kMaxPicturePixels, or a side of 0
};

// Reads the format and size from the header and walks the file's structure to its end: a PNG's
// chunks to IEND, a JPEG's segments to the start of its scan and on to EOI, a GIF to its
// trailer.
PictureCheck CheckPicture(const unsigned char* bytes, size_t size, PictureInfo* info) noexcept;
