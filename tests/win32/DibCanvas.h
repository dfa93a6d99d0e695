// A top-down 32-bit DIB section selected into a memory device: an off-screen surface whose
// pixels can be read straight from memory, for the render tests that draw or copy into one.
#pragma once
#include <windows.h>

#include <cstdint>

class DibCanvas {
public:
  // `like`: the device the memory device is made compatible with; null for the screen.
  DibCanvas(int width, int height, HDC like = nullptr) : width_(width), height_(height) {
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof(bi.bmiHeader);
    bi.bmiHeader.biWidth = width;
    bi.bmiHeader.biHeight = -height; // top-down: row 0 is the top row
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    dc_ = CreateCompatibleDC(like);
    bitmap_ = CreateDIBSection(dc_, &bi, DIB_RGB_COLORS, &bits_, nullptr, 0);
    old_ = SelectObject(dc_, bitmap_);
  }
  ~DibCanvas() {
    SelectObject(dc_, old_);
    DeleteObject(bitmap_);
    DeleteDC(dc_);
  }
  DibCanvas(const DibCanvas&) = delete;
  DibCanvas& operator=(const DibCanvas&) = delete;

  HDC dc() const { return dc_; }
  int width() const { return width_; }
  int height() const { return height_; }

  void Fill(COLORREF color) {
    HBRUSH brush = CreateSolidBrush(color);
    RECT all{0, 0, width_, height_};
    FillRect(dc_, &all, brush);
    DeleteObject(brush);
  }

  // The pixels, row by row from the top, as 0x00RRGGBB; drawing still queued shows only after
  // GdiFlush.
  const uint32_t* Bits() const { return static_cast<const uint32_t*>(bits_); }
  static COLORREF Color(uint32_t pixel) {
    return RGB((pixel >> 16) & 0xFF, (pixel >> 8) & 0xFF, pixel & 0xFF);
  }
  COLORREF At(int x, int y) const { return Color(Bits()[y * width_ + x]); }

private:
  int width_;
  int height_;
  HDC dc_;
  HBITMAP bitmap_;
  HGDIOBJ old_;
  void* bits_ = nullptr;
};
