// Benchmark of OK on the settings sheet with a long document loaded (大岡政談 48 times, about
// 100 MB, built at run time from the corpus): the real sheet is opened through ID_SETTINGS, a new
// tab width typed and OK pressed from a thread timer; the time runs from the press to the view
// repainted with the new layout (sheet closed, both fonts made again, every line counted again on
// the counting threads, full repaint). The relayout and the repaint are also timed on their own,
// beside the limit of the same run: one count of every line on this thread alone. Prints figures
// next to the target; passes or fails nothing.
#include <windows.h>
#include <commctrl.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/Commands.h"
#include "app/View.h"
#include "bench/win32/BenchView.h"
#include "bench/win32/BenchWin32.h"
#include "core/layout/ColumnMap.h"
#include "core/document/List.h"
#include "render/Geometry.h"
#include "resources/resource.h"
#include "settings/SettingsDialog.h"
#include "tests/win32/ViewSetup.h"

namespace {

constexpr int kClientWidth = 1024;
constexpr int kClientHeight = 768;
constexpr int kCopies = 48;
constexpr int kRounds = 7;

const char kNovel[] = "aozora/ooka_seidan_50685_ruby_67979.txt";

// The press of OK, made from inside the sheet's modal loop.
struct Press {
  const char* tabWidth;
  double pressed; // Now() just before OK is posted; 0 until then
  int ticks;
};
Press s_press;

void CALLBACK PressOk(HWND, UINT, UINT_PTR, DWORD) {
  if (s_press.pressed != 0) return;
  HWND sheet = FindWindowA("#32770", "環境設定");
  if (sheet == nullptr) {
    if (++s_press.ticks > 1000) std::printf("settings_bench: the sheet did not open\n");
    return;
  }
  HWND page = PropSheet_GetCurrentPageHwnd(sheet);
  SetDlgItemTextA(page, 1003, s_press.tabWidth);
  s_press.pressed = Now();
  PostMessageA(sheet, PSM_PRESSBUTTON, PSBTN_OK, 0);
}

} // namespace

int main() {
  std::vector<std::string> lines;
  size_t bytes = 0;
  if (!ReadCorpusCopies("settings_bench", SENDARA_CORPUS_DIR, kNovel, kCopies, lines, bytes))
    return 0;

  HWND host = nullptr;
  HWND view =
      MakeBenchView("SettingsBenchHost", "settings bench", kClientWidth, kClientHeight, &host);
  RECT client{};
  GetClientRect(view, &client);

  static ViewState state;
  OpenBenchNovel(view, state, lines);

  // With the notes on, as the program starts, and off, the plain walk.
  for (int notes : {1, 0}) {
    state.AozoraNotes = notes;
    state.RowsPerColumn = -1;
    RelayoutView(ViewContextOf(view));
    Pump();
    std::printf("settings_bench: %s x %d = %zu lines, %.1f MB, view client %ld x %ld, notes %s, "
                "%d columns, top column %d\n",
                kNovel, kCopies, lines.size(), bytes / 1e6, client.right, client.bottom,
                notes ? "on" : "off", TotalColumns(state.Columns), TopColumn(view));
    std::vector<double> total, relayout, repaint;
    for (int round = 0; round < kRounds; ++round) {
      s_press = Press{round % 2 == 0 ? "8" : "4", 0, 0};
      const UINT_PTR timer = SetTimer(nullptr, 0, 10, PressOk);
      DispatchCommand(view, ID_SETTINGS, 0, 0);
      UpdateWindow(view);
      GdiFlush();
      const double done = Now();
      KillTimer(nullptr, timer);
      if (s_press.pressed == 0) return 1;
      total.push_back(done - s_press.pressed);

      state.RowsPerColumn = -1;
      double t0 = Now();
      RelayoutView(ViewContextOf(view));
      relayout.push_back(Now() - t0);
      InvalidateRgn(view, nullptr, TRUE);
      t0 = Now();
      UpdateWindow(view);
      GdiFlush();
      repaint.push_back(Now() - t0);
      Pump();
    }
    ColumnMap* scratch = NewColumnMap();
    std::vector<double> serial;
    for (int round = 0; round < 3; ++round) {
      const double t0 = Now();
      RecountAllColumns(state.Layout, state.Lines, scratch, state.Lines);
      serial.push_back(Now() - t0);
    }
    FreeColumnMap(scratch);
    const double limit = Median(serial);
    std::printf("%-34s %10.1f ms   the limit: one thread counts every line\n",
                "serial count of every line", limit);
    std::printf("%-34s %10.1f ms   %.2f of the limit; target 100 ms\n", "OK to repainted (median)",
                Median(total), Median(total) / limit);
    std::printf("%-34s %10.1f ms   %.2f of the limit\n", "  of it: relayout, every line",
                Median(relayout), Median(relayout) / limit);
    std::printf("%-34s %10.1f ms\n", "  of it: repaint of the page", Median(repaint));
    std::printf("%-34s %10.1f ms\n", "OK to repainted (slowest round)",
                *std::max_element(total.begin(), total.end()));
  }

  DestroyWindow(view);
  DestroyWindow(host);
  ReleaseReplacedKinsokuSets(state, LayoutParams{});
  FreeKinsokuCopies(state);
  return 0;
}
