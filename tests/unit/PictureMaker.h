// Test helper: small pictures made here, never taken from anywhere: PNGs of a few colours
// (deflated with zlib), GIFs of one colour, and the structure of a JPEG around given scan bytes.
// Shared by the unit tests of the picture check and the in-process tests of the decoder.
#pragma once
#include <zlib.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace picturemaker {

using Bytes = std::vector<unsigned char>;

inline void PutBig32(Bytes& b, uint32_t v) {
  for (int k = 3; k >= 0; --k) b.push_back(static_cast<unsigned char>(v >> (8 * k)));
}

inline void PutChunk(Bytes& png, const char* type, const Bytes& data) {
  PutBig32(png, static_cast<uint32_t>(data.size()));
  const size_t at = png.size();
  png.insert(png.end(), type, type + 4);
  png.insert(png.end(), data.begin(), data.end());
  PutBig32(png, static_cast<uint32_t>(crc32(0, png.data() + at, static_cast<uInt>(png.size() - at))));
}

// 0xRRGGBB for each pixel.
using Colour = std::function<uint32_t(uint32_t x, uint32_t y)>;

// An RGB PNG of w x h whose pixels `colour` gives; `rows` limits the rows written into its data
// (a bomb declares more than it holds), all of them by default.
inline Bytes Png(uint32_t w, uint32_t h, const Colour& colour, int64_t rows = -1) {
  Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  Bytes ihdr;
  PutBig32(ihdr, w);
  PutBig32(ihdr, h);
  ihdr.insert(ihdr.end(), {8, 2, 0, 0, 0}); // 8 bits, RGB
  PutChunk(png, "IHDR", ihdr);
  const uint32_t written = rows < 0 ? h : static_cast<uint32_t>(rows);
  Bytes raw;
  raw.reserve(static_cast<size_t>(written) * (1 + 3 * w));
  for (uint32_t y = 0; y < written; ++y) {
    raw.push_back(0); // filter: none
    for (uint32_t x = 0; x < w; ++x) {
      const uint32_t c = colour(x, y);
      raw.push_back(static_cast<unsigned char>(c >> 16));
      raw.push_back(static_cast<unsigned char>(c >> 8));
      raw.push_back(static_cast<unsigned char>(c));
    }
  }
  uLongf size = compressBound(static_cast<uLong>(raw.size()));
  Bytes data(size);
  compress2(data.data(), &size, raw.data(), static_cast<uLong>(raw.size()), 9);
  data.resize(size);
  PutChunk(png, "IDAT", data);
  PutChunk(png, "IEND", {});
  return png;
}

inline Bytes SolidPng(uint32_t w, uint32_t h, uint32_t rgb) {
  return Png(w, h, [rgb](uint32_t, uint32_t) { return rgb; });
}

// A GIF89a of w x h in one colour (a two-colour table, every pixel index 0).
inline Bytes SolidGif(uint16_t w, uint16_t h, uint32_t rgb) {
  Bytes g = {'G', 'I', 'F', '8', '9', 'a'};
  auto put16 = [&g](unsigned v) {
    g.push_back(static_cast<unsigned char>(v));
    g.push_back(static_cast<unsigned char>(v >> 8));
  };
  put16(w);
  put16(h);
  g.insert(g.end(), {0x80, 0, 0}); // a global table of 2 colours
  g.insert(g.end(), {static_cast<unsigned char>(rgb >> 16), static_cast<unsigned char>(rgb >> 8),
                     static_cast<unsigned char>(rgb), 0, 0, 0});
  g.push_back(0x2C);
  put16(0);
  put16(0);
  put16(w);
  put16(h);
  g.push_back(0);
  // LZW with 2-bit codes (3-bit from the start, clear 4, end 5): clear, then each pixel as
  // code 0, emitting a clear before the table would grow past 3 bits.
  g.push_back(2);
  Bytes data;
  uint32_t acc = 0;
  int bits = 0;
  auto emit = [&](unsigned code) {
    acc |= code << bits;
    bits += 3;
    while (bits >= 8) {
      data.push_back(static_cast<unsigned char>(acc));
      acc >>= 8;
      bits -= 8;
    }
  };
  emit(4);
  const uint32_t pixels = static_cast<uint32_t>(w) * h;
  int sinceClear = 0;
  for (uint32_t i = 0; i < pixels; ++i) {
    emit(0);
    // Each code after the first adds a table entry: 6, 7, then 8 would need 4 bits.
    if (++sinceClear == 2) {
      emit(4);
      sinceClear = 0;
    }
  }
  emit(5);
  if (bits > 0) data.push_back(static_cast<unsigned char>(acc));
  for (size_t at = 0; at < data.size(); at += 255) {
    const size_t n = std::min<size_t>(255, data.size() - at);
    g.push_back(static_cast<unsigned char>(n));
    g.insert(g.end(), data.begin() + static_cast<long>(at), data.begin() + static_cast<long>(at + n));
  }
  g.push_back(0);
  g.push_back(0x3B);
  return g;
}

// A JPEG's marker structure: SOI, an APP0, a baseline frame of w x h, a scan header, then `scan`
// and EOI (left out when `end` is false). Enough for the structural check, not for a decoder.
inline Bytes JpegShape(uint16_t w, uint16_t h, const Bytes& scan, bool end = true) {
  Bytes j = {0xFF, 0xD8, 0xFF, 0xE0, 0, 16, 'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1, 0, 0};
  j.insert(j.end(), {0xFF, 0xC0, 0, 11, 8, static_cast<unsigned char>(h >> 8),
                     static_cast<unsigned char>(h), static_cast<unsigned char>(w >> 8),
                     static_cast<unsigned char>(w), 1, 1, 0x11, 0});
  j.insert(j.end(), {0xFF, 0xDA, 0, 8, 1, 1, 0, 0, 63, 0});
  j.insert(j.end(), scan.begin(), scan.end());
  if (end) j.insert(j.end(), {0xFF, 0xD9});
  return j;
}

} // namespace picturemaker
