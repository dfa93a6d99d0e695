// The real view window for the render tests: the view class of app/View in a host window with
// the status bar, a ViewState attached to it, cell sizes fixed at t = 16 and r = 8, and helpers
// to set a document, read the scroll bar, the status bar, the update region and the pixels.
#pragma once
#include <windows.h>
#include <commctrl.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <set>
#include <string>
#include <vector>

#include "app/StatusBar.h"
#include "app/View.h"
#include "core/storage/BookmarkStore.h"
#include "core/document/List.h"
#include "render/Fonts.h"
#include "render/Geometry.h"
#include "render/Painter.h"
#include "DibCanvas.h"
#include "RecordingHost.h"
#include "ViewSetup.h"

namespace render_test {

constexpr COLORREF kText = RGB(0, 0, 0);
constexpr COLORREF kBack = RGB(255, 255, 255);
constexpr COLORREF kRuby = RGB(0x30, 0x40, 0xAA);
constexpr COLORREF kRubyBack = RGB(255, 240, 200);
constexpr COLORREF kSelect = RGB(0, 0, 0x88);

inline LRESULT CALLBACK HostProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  return DefWindowProcA(w, m, wp, lp);
}

// The client pixels of a window, read back from its device.
struct Capture {
  int width = 0;
  int height = 0;
  std::vector<COLORREF> pixels;

  explicit Capture(HWND window) {
    RECT rc{};
    GetClientRect(window, &rc);
    width = rc.right;
    height = rc.bottom;
    HDC dc = GetDC(window);
    {
      DibCanvas copy(width, height, dc);
      BitBlt(copy.dc(), 0, 0, width, height, dc, 0, 0, SRCCOPY);
      GdiFlush();
      pixels.resize(static_cast<size_t>(width) * height);
      const uint32_t* p = copy.Bits();
      for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = DibCanvas::Color(p[i]);
    }
    ReleaseDC(window, dc);
  }

  COLORREF At(int x, int y) const {
    if (x < 0 || y < 0 || x >= width || y >= height) return CLR_INVALID;
    return pixels[static_cast<size_t>(y) * width + x];
  }

  // The bounding box of the pixels inside `area` for which `match` holds; empty when none.
  template <typename Match> RECT Box(const RECT& area, Match match) const {
    RECT box{INT_MAX, INT_MAX, INT_MIN, INT_MIN};
    for (int y = std::max<LONG>(area.top, 0); y < std::min<LONG>(area.bottom, height); ++y) {
      for (int x = std::max<LONG>(area.left, 0); x < std::min<LONG>(area.right, width); ++x) {
        if (!match(At(x, y))) continue;
        box.left = std::min<LONG>(box.left, x);
        box.top = std::min<LONG>(box.top, y);
        box.right = std::max<LONG>(box.right, x + 1);
        box.bottom = std::max<LONG>(box.bottom, y + 1);
      }
    }
    if (box.left == INT_MAX) return RECT{0, 0, 0, 0};
    return box;
  }

  // Writes the pixels as a binary PPM, for looking at a failure.
  bool Save(const char* path) const {
    FILE* f = std::fopen(path, "wb");
    if (f == nullptr) return false;
    std::fprintf(f, "P6\n%d %d\n255\n", width, height);
    for (COLORREF c : pixels) {
      const unsigned char rgb[3] = {GetRValue(c), GetGValue(c), GetBValue(c)};
      std::fwrite(rgb, 1, 3, f);
    }
    return std::fclose(f) == 0;
  }

  std::set<COLORREF> Colors(const RECT& area) const {
    std::set<COLORREF> colors;
    for (int y = area.top; y < area.bottom; ++y)
      for (int x = area.left; x < area.right; ++x) colors.insert(At(x, y));
    return colors;
  }
};

class RenderView : public ::testing::Test {
protected:
  HWND host = nullptr;
  HWND view = nullptr;
  ViewState state{};
  RecordingHost recorder; // the host of the operations the tests call directly
  // The configured heights; with the IPA faces they measure 16 and 8, the cells fixed below.
  int textHeight = -15;
  int rubyHeight = -7;
  int textLevel = 0;
  int rubyLevel = 0;

  void SetUp() override {
    ASSERT_EQ(GetACP(), 932u) << "the render tests need code page 932 (LANG=ja_JP.UTF-8)";
    HINSTANCE instance = GetModuleHandleA(nullptr);
    WNDCLASSA wc{};
    wc.lpfnWndProc = HostProc;
    wc.hInstance = instance;
    wc.lpszClassName = "RenderTestHost";
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH));
    RegisterClassA(&wc);
    host = CreateWindowExA(WS_EX_TOPMOST, "RenderTestHost", "render test",
                           WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, 800, 600, nullptr,
                           nullptr, instance, nullptr);
    ASSERT_NE(host, nullptr);
    view = CreateViewWindow(host, instance, kViewClassName);
    ASSERT_NE(view, nullptr);
    HWND bar = CreateStatusBar(host);
    ASSERT_NE(bar, nullptr);
    int edges[2] = {600, -1};
    SetStatusParts(2, edges);
  }

  void TearDown() override {
    // A failed test leaves its picture where the test runner collects artefacts.
    const char* dir = std::getenv("SENDARA_ARTIFACTS_DIR");
    if ((HasFailure() || std::getenv("SENDARA_RENDER_SAVE")) && dir != nullptr && view != nullptr) {
      const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
      const std::string path =
          std::string(dir) + "\\" + info->test_suite_name() + "." + info->name() + ".ppm";
      Capture(view).Save(path.c_str());
    }
    if (view != nullptr) DestroyWindow(view);
    DestroyStatusBar();
    if (host != nullptr) DestroyWindow(host);
    if (state.Bookmarks != nullptr) FreeBookmarkList(state.Bookmarks);
    Pump();
  }

  // Fills the state as the settings would and attaches it; then fixes the cells at 16 and 8.
  void Attach(int margins[4] = nullptr) {
    state.TextFont.logFont = FaceAt(textHeight);
    state.TextFont.antiAlias = textLevel;
    state.TextFont.color = kText;
    state.TextFont.background = kBack;
    state.RubyFont.logFont = FaceAt(rubyHeight);
    state.RubyFont.antiAlias = rubyLevel;
    state.RubyFont.color = kRuby;
    state.RubyFont.background = kRubyBack;
    state.SelectColor = kSelect;
    state.TabWidth = 4;
    state.KumiMoji = 1;
    state.AozoraNotes = 1; // as the settings file's default
    state.ConfListStart = const_cast<char*>(DefaultStartSet());
    state.ConfListEnd = const_cast<char*>(DefaultEndSet());
    state.Left = margins ? margins[0] : 0;
    state.Top = margins ? margins[1] : 1;
    state.Right = margins ? margins[2] : 0;
    state.Bottom = margins ? margins[3] : 1;
    AttachViewState(view, &state);
    state.TextFont.cellSize = 16;
    state.RubyFont.cellSize = 8;
  }

  // Sizes the view so that its client area is exactly width x height.
  void SetClientSize(int width, int height) {
    RECT client{};
    for (int i = 0; i < 4; ++i) {
      RECT outer{};
      GetWindowRect(view, &outer);
      GetClientRect(view, &client);
      const int w = (outer.right - outer.left) + width - client.right;
      const int h = (outer.bottom - outer.top) + height - client.bottom;
      MoveWindow(view, 0, 0, w, h, TRUE);
      GetClientRect(view, &client);
      if (client.right == width && client.bottom == height) break;
    }
    ASSERT_EQ(client.right, width);
    ASSERT_EQ(client.bottom, height);
  }

  // Replaces the document by these Shift_JIS lines and lays it out again.
  void SetDocument(std::initializer_list<const char*> lines) {
    std::vector<std::string> copy(lines.begin(), lines.end());
    SetDocument(copy);
  }
  void SetDocument(const std::vector<std::string>& lines) {
    ResetDocument(&state);
    state.Lines = LineListOf(lines);
    RelayoutView(Ctx());
  }

  // The view as its operations take it, with the recorder as the host (the view's own messages
  // go through the program's host to the status bar).
  ViewContext Ctx() { return ViewContext{view, GetViewState(view), &recorder}; }

  ListNode* Line(int index) { return NthNode(state.Lines, index); }
  const char* Text(int index) { return static_cast<LineRecord*>(Line(index)->payload)->text; }

  SCROLLINFO Bar() {
    SCROLLINFO si{};
    si.cbSize = sizeof(si);
    si.fMask = SIF_ALL;
    GetScrollInfo(view, SB_HORZ, &si);
    return si;
  }

  std::string Status(int part) {
    char text[256] = {};
    SendMessageA(StatusBarWindow(), SB_GETTEXTA, static_cast<WPARAM>(part),
                 reinterpret_cast<LPARAM>(text));
    return text;
  }

  static void Pump() {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
  }

  // Repaints the whole view now (background erase included).
  void Repaint() {
    RedrawWindow(view, nullptr, nullptr,
                 RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    GdiFlush();
  }

  // The rectangles of the update region, after validating everything and running `action`.
  template <typename Action> std::vector<RECT> UpdateRects(Action action) {
    Pump();
    ValidateRect(view, nullptr);
    action();
    std::vector<RECT> rects;
    HRGN region = CreateRectRgn(0, 0, 0, 0);
    if (GetUpdateRgn(view, region, FALSE) != NULLREGION) {
      DWORD size = GetRegionData(region, 0, nullptr);
      std::vector<char> data(size);
      auto* rd = reinterpret_cast<RGNDATA*>(data.data());
      GetRegionData(region, size, rd);
      const RECT* r = reinterpret_cast<const RECT*>(rd->Buffer);
      rects.assign(r, r + rd->rdh.nCount);
    }
    DeleteObject(region);
    ValidateRect(view, nullptr);
    return rects;
  }
};

inline bool SameRect(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

inline std::string Describe(const RECT& r) {
  return "(" + std::to_string(r.left) + ", " + std::to_string(r.top) + ", " +
         std::to_string(r.right) + ", " + std::to_string(r.bottom) + ")";
}

} // namespace render_test
