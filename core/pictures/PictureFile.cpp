// Picture names from notes, and the structural check of PNG, JPEG and GIF files.
#include "core/pictures/PictureFile.h"

#include <cstring>

#include "core/text/SjisChar.h"

namespace {

inline uint32_t Big16(const unsigned char* p) noexcept { return p[0] << 8 | p[1]; }
inline uint32_t Big32(const unsigned char* p) noexcept {
  return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
         static_cast<uint32_t>(p[2]) << 8 | p[3];
}
inline uint32_t Little16(const unsigned char* p) noexcept { return p[0] | p[1] << 8; }

inline unsigned char Lower(unsigned char b) noexcept {
  return b >= 'A' && b <= 'Z' ? static_cast<unsigned char>(b + 32) : b;
}

bool EndsWithAscii(const char* name, size_t n, const char* suffix) noexcept {
  const size_t m = std::strlen(suffix);
  if (n <= m) return false;
  for (size_t k = 0; k < m; ++k)
    if (Lower(static_cast<unsigned char>(name[n - m + k])) != static_cast<unsigned char>(suffix[k]))
      return false;
  return true;
}

bool SizeAllowed(uint32_t w, uint32_t h) noexcept {
  return w > 0 && h > 0 && static_cast<uint64_t>(w) * h <= kMaxPicturePixels;
}

PictureCheck CheckPng(const unsigned char* b, size_t size, PictureInfo* info) noexcept {
  // The signature, then IHDR first: its width and height.
  if (size < 8 + 25 || Big32(b + 8) != 13 || std::memcmp(b + 12, "IHDR", 4) != 0)
    return PictureCheck::Damaged;
  info->width = Big32(b + 16);
  info->height = Big32(b + 20);
  if (!SizeAllowed(info->width, info->height)) return PictureCheck::TooLarge;
  bool data = false;
  size_t at = 8;
  while (size - at >= 12) {
    const uint32_t length = Big32(b + at);
    if (length > 0x7FFFFFFFu || size - at - 12 < length) return PictureCheck::Damaged;
    const unsigned char* type = b + at + 4;
    if (std::memcmp(type, "IDAT", 4) == 0) data = true;
    if (std::memcmp(type, "IEND", 4) == 0) return data ? PictureCheck::Ok : PictureCheck::Damaged;
    at += 12 + static_cast<size_t>(length);
  }
  return PictureCheck::Damaged; // cut short before IEND
}

// Start-of-frame markers: C0 to CF but DHT (C4), JPG (C8) and DAC (CC).
bool IsStartOfFrame(unsigned m) noexcept {
  return m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC;
}

PictureCheck CheckJpeg(const unsigned char* b, size_t size, PictureInfo* info) noexcept {
  bool frame = false;
  size_t at = 2;
  for (;;) {
    while (at < size && b[at] == 0xFF && at + 1 < size && b[at + 1] == 0xFF) ++at; // fill bytes
    if (size - at < 2 || b[at] != 0xFF) return PictureCheck::Damaged;
    const unsigned m = b[at + 1];
    at += 2;
    if (m == 0x01 || (m >= 0xD0 && m <= 0xD7)) continue; // markers without a segment
    if (m == 0xD8 || m == 0xD9) return PictureCheck::Damaged; // no image before its end
    if (size - at < 2) return PictureCheck::Damaged;
    const size_t length = Big16(b + at);
    if (length < 2 || size - at < length) return PictureCheck::Damaged;
    if (IsStartOfFrame(m)) {
      if (length < 8) return PictureCheck::Damaged;
      info->height = Big16(b + at + 3);
      info->width = Big16(b + at + 5);
      if (!SizeAllowed(info->width, info->height)) return PictureCheck::TooLarge;
      frame = true;
    }
    at += length;
    if (m == 0xDA) break; // the scan's entropy-coded data follows
  }
  if (!frame) return PictureCheck::Damaged;
  // In entropy-coded data 0xFF is followed by 0 or a restart marker, so FF D9 is the end marker.
  for (; at + 1 < size; ++at)
    if (b[at] == 0xFF && b[at + 1] == 0xD9) return PictureCheck::Ok;
  return PictureCheck::Damaged; // cut short before EOI
}

// Skips data sub-blocks (a size byte, then that many bytes, ended by a size of 0).
bool SkipSubBlocks(const unsigned char* b, size_t size, size_t& at) noexcept {
  for (;;) {
    if (at >= size) return false;
    const size_t n = b[at++];
    if (n == 0) return true;
    if (size - at < n) return false;
    at += n;
  }
}

PictureCheck CheckGif(const unsigned char* b, size_t size, PictureInfo* info) noexcept {
  if (size < 13) return PictureCheck::Damaged;
  info->width = Little16(b + 6);
  info->height = Little16(b + 8);
  if (!SizeAllowed(info->width, info->height)) return PictureCheck::TooLarge;
  size_t at = 13;
  if (b[10] & 0x80) at += 3u << ((b[10] & 7) + 1); // the global colour table
  bool image = false;
  while (at < size) {
    const unsigned char block = b[at++];
    if (block == 0x3B) return image ? PictureCheck::Ok : PictureCheck::Damaged;
    if (block == 0x21) { // an extension: its label, then sub-blocks
      if (at >= size) break;
      ++at;
      if (!SkipSubBlocks(b, size, at)) break;
    } else if (block == 0x2C) { // an image: its descriptor, colour table, code size, data
      if (size - at < 10) break;
      if (!SizeAllowed(Little16(b + at + 4), Little16(b + at + 6))) return PictureCheck::TooLarge;
      const unsigned char flags = b[at + 8];
      at += 9;
      if (flags & 0x80) at += 3u << ((flags & 7) + 1);
      if (at >= size) break;
      ++at; // the LZW minimum code size
      if (!SkipSubBlocks(b, size, at)) break;
      image = true;
    } else {
      break;
    }
  }
  return PictureCheck::Damaged;
}

} // namespace

bool PictureFileName(const char* begin, const char* end, char* out) noexcept {
  out[0] = '\0';
  if (!begin || end <= begin) return false;
  // The last component: stepping whole characters, so that a trail byte 0x5C is no separator.
  const char* last = begin;
  for (const char* p = begin; p < end && *p;) {
    const bool lead = IsLeadByte(static_cast<unsigned char>(*p)) && p + 1 < end;
    if (!lead && (*p == '/' || *p == '\\')) last = p + 1;
    p += lead ? 2 : 1;
  }
  const size_t n = static_cast<size_t>(end - last);
  if (n == 0 || n >= kPictureNameSize || std::memchr(last, '\0', n) != nullptr) return false;
  if ((n == 1 && last[0] == '.') || (n == 2 && last[0] == '.' && last[1] == '.')) return false;
  if (!EndsWithAscii(last, n, ".png") && !EndsWithAscii(last, n, ".jpg") &&
      !EndsWithAscii(last, n, ".jpeg") && !EndsWithAscii(last, n, ".gif"))
    return false;
  std::memcpy(out, last, n);
  out[n] = '\0';
  return true;
}

PictureCheck CheckPicture(const unsigned char* bytes, size_t size, PictureInfo* info) noexcept {
  *info = PictureInfo{PictureFormat::None, 0, 0};
  if (!bytes) return PictureCheck::Unknown;
  static const unsigned char kPng[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (size >= 8 && std::memcmp(bytes, kPng, 8) == 0) {
    info->format = PictureFormat::Png;
    return CheckPng(bytes, size, info);
  }
  if (size >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF) {
    info->format = PictureFormat::Jpeg;
    return CheckJpeg(bytes, size, info);
  }
  if (size >= 6 && (std::memcmp(bytes, "GIF87a", 6) == 0 || std::memcmp(bytes, "GIF89a", 6) == 0)) {
    info->format = PictureFormat::Gif;
    return CheckGif(bytes, size, info);
  }
  return PictureCheck::Unknown;
}
