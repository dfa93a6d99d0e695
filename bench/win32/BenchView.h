// The view the Win32 benchmarks measure: a real view window in a popup host whose text area is
// the given client size, the state's defaults the benchmarks share (faces, colours, margins, tab
// width, composed digits), and the document they load into it.
#pragma once
#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/View.h"
#include "bench/win32/BenchWin32.h"
#include "render/Geometry.h"
#include "tests/win32/ViewSetup.h"

// A visible popup host of its own class with a view window of the given client size; the host
// is returned through `host`.
inline HWND MakeBenchView(const char* hostClass, const char* title, int clientWidth,
                          int clientHeight, HWND* host) {
  HINSTANCE instance = GetModuleHandleA(nullptr);
  WNDCLASSA wc{};
  wc.lpfnWndProc = BenchHostProc;
  wc.hInstance = instance;
  wc.lpszClassName = hostClass;
  RegisterClassA(&wc);
  *host = CreateWindowExA(0, hostClass, title, WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0,
                          clientWidth + 40, clientHeight + 60, nullptr, nullptr, instance, nullptr);
  HWND view = CreateViewWindow(*host, instance, kViewClassName);
  RECT outer{};
  RECT client{};
  GetWindowRect(view, &outer);
  GetClientRect(view, &client);
  MoveWindow(view, 0, 0, outer.right - outer.left + clientWidth - client.right,
             outer.bottom - outer.top + clientHeight - client.bottom, TRUE);
  return view;
}

// Everything but the kinsoku sets, which the caller owns.
inline void SetBenchDefaults(ViewState& state, int antiAlias = 0) {
  state.TextFont.logFont = render_test::FaceAt(-15);
  state.TextFont.antiAlias = antiAlias;
  state.TextFont.color = RGB(0, 0, 0);
  state.TextFont.background = RGB(255, 255, 255);
  state.RubyFont.logFont = render_test::FaceAt(-7);
  state.RubyFont.antiAlias = antiAlias;
  state.RubyFont.color = RGB(0x30, 0x40, 0xAA);
  state.RubyFont.background = RGB(255, 255, 255);
  state.SelectColor = RGB(0, 0, 0x88);
  state.TabWidth = 4;
  state.KumiMoji = 1;
  state.Top = 1;
  state.Bottom = 1;
}

// Attaches the state to the view and gives it the lines as its document, laid out afresh.
inline void OpenBenchDocument(HWND view, ViewState& state, const std::vector<std::string>& lines) {
  AttachViewState(view, &state);
  state.Lines = render_test::LineListOf(lines);
  state.RowsPerColumn = -1;
  RelayoutView(ViewContextOf(view));
}

// The document of the benchmarks that change settings: the defaults with the default kinsoku sets
// as the state's own copies (the caller frees them with FreeKinsokuCopies), the lines opened and
// the view scrolled far into them, so that text covers the whole page.
inline char* CopyBenchText(const char* text) {
  auto* p = static_cast<char*>(AllocBlock(std::strlen(text) + 1));
  std::strcpy(p, text);
  return p;
}
inline void OpenBenchNovel(HWND view, ViewState& state, const std::vector<std::string>& lines) {
  SetBenchDefaults(state);
  state.ConfListStart = CopyBenchText(render_test::DefaultStartSet());
  state.ConfListEnd = CopyBenchText(render_test::DefaultEndSet());
  OpenBenchDocument(view, state, lines);
  ScrollToColumn(ViewContextOf(view), 100000);
  UpdateWindow(view);
  Pump();
}
inline void FreeKinsokuCopies(ViewState& state) {
  FreeBlock(state.ConfListStart);
  FreeBlock(state.ConfListEnd);
  state.ConfListStart = state.ConfListEnd = nullptr;
}
