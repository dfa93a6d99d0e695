// Benchmark of what a mouse drag repaints: a drag across a full page of a long novel, one mouse
// move per quarter column, down and across every column; after each move the view's update
// region is measured and validated. Prints the area invalidated per move next to the band the
// move crossed (the columns between the old and the new end, full height) and the whole text
// area; passes or fails nothing.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "app/View.h"
#include "bench/win32/BenchView.h"
#include "core/document/List.h"
#include "render/Geometry.h"
#include "tests/win32/ViewSetup.h"

namespace {

constexpr int kClientWidth = 1024;
constexpr int kClientHeight = 768;
const char kNovel[] = "aozora/ooka_seidan_50685_ruby_67979.txt";

// The pixels of the update region (its rectangles do not overlap), clipped to the client area.
long long UpdateArea(HWND view) {
  HRGN region = CreateRectRgn(0, 0, 0, 0);
  long long area = 0;
  if (GetUpdateRgn(view, region, FALSE) != NULLREGION) {
    const DWORD size = GetRegionData(region, 0, nullptr);
    std::vector<char> data(size);
    auto* rd = reinterpret_cast<RGNDATA*>(data.data());
    GetRegionData(region, size, rd);
    const RECT* r = reinterpret_cast<const RECT*>(rd->Buffer);
    for (DWORD i = 0; i < rd->rdh.nCount; ++i)
      area += static_cast<long long>(r[i].right - r[i].left) * (r[i].bottom - r[i].top);
  }
  DeleteObject(region);
  return area;
}

LPARAM At(int x, int y) {
  return MAKELPARAM(static_cast<WORD>(static_cast<short>(x)),
                    static_cast<WORD>(static_cast<short>(y)));
}

} // namespace

int main() {
  std::vector<std::string> lines;
  size_t bytes = 0;
  if (!ReadCorpusCopies("drag_bench", SENDARA_CORPUS_DIR, kNovel, 1, lines, bytes)) return 0;
  HWND host = nullptr;
  HWND view = MakeBenchView("DragBenchHost", "drag bench", kClientWidth, kClientHeight, &host);
  RECT client{};
  GetClientRect(view, &client);

  static ViewState state;
  SetBenchDefaults(state);
  state.ConfListStart = const_cast<char*>(render_test::DefaultStartSet());
  state.ConfListEnd = const_cast<char*>(render_test::DefaultEndSet());
  OpenBenchDocument(view, state, lines);
  ScrollToColumn(ViewContextOf(view), 400);
  Pump();

  const RECT text = TextRect(ViewContextOf(view));
  const int pitch = state.TextFont.cellSize + state.RubyFont.cellSize;
  const int columns = GetPageMetrics(ViewContextOf(view)).columnsPerPage;
  const long long whole = static_cast<long long>(client.right) * client.bottom;
  const long long textArea =
      static_cast<long long>(text.right - text.left) * (text.bottom - text.top);

  // Press in the rightmost column, then move down it and on across the page, a quarter column
  // to the left and a quarter of the column's height down per move, wrapping to the top.
  const int x0 = text.right - pitch / 2;
  const int y0 = text.top + 2;
  const int height = text.bottom - text.top - 4;
  SendMessageA(view, WM_LBUTTONDOWN, MK_LBUTTON, At(x0, y0));
  SendMessageA(view, WM_MOUSEMOVE, MK_LBUTTON, At(x0, y0));
  Pump();
  ValidateRect(view, nullptr);

  long long total = 0;
  long long largest = 0;
  long long bandTotal = 0;
  long long overBand = 0;
  int moves = 0;
  int previousSlot = 0;
  const int steps = (columns - 1) * 4;
  for (int i = 1; i <= steps; ++i) {
    const int x = x0 - i * pitch / 4;
    const int y = y0 + (i % 4) * height / 4;
    SendMessageA(view, WM_MOUSEMOVE, MK_LBUTTON, At(x, y));
    const long long area = UpdateArea(view);
    ValidateRect(view, nullptr);
    const int slot = (text.right - x) / pitch;
    // The band a move crosses: the slots from the old end's to the new end's, the full client
    // height, and a ruby strip and the two-pixel margins on either side.
    const long long band =
        static_cast<long long>((slot - previousSlot + 1) * pitch + state.RubyFont.cellSize + 4) *
        client.bottom;
    previousSlot = slot;
    total += area;
    bandTotal += band;
    largest = std::max(largest, area);
    if (area > band) ++overBand;
    ++moves;
  }
  SendMessageA(view, WM_LBUTTONUP, 0, At(x0 - steps * pitch / 4, y0));
  Pump();

  std::printf("drag_bench: %s, view client %ld x %ld, %d columns per page, %d moves across them\n",
              kNovel, client.right, client.bottom, columns, moves);
  std::printf(
      "invalidated per move: mean %.0f px, largest %lld px; the band crossed: mean %.0f px; "
      "whole view %lld px, text area %lld px\n",
      static_cast<double>(total) / moves, largest, static_cast<double>(bandTotal) / moves, whole,
      textArea);
  std::printf("moves that invalidated more than their band: %lld of %d  [target: 0; never the "
              "whole view: largest %.1f%% of it]\n",
              overBand, moves, 100.0 * static_cast<double>(largest) / static_cast<double>(whole));
  DestroyWindow(view);
  DestroyWindow(host);
  return 0;
}
