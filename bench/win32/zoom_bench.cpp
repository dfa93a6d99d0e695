// Benchmark of one zoom step with a long document loaded (大岡政談 48 times, about 100 MB, built at
// run time from the corpus): ID_ZOOM_IN and ID_ZOOM_OUT in turn through the command dispatch, as
// Ctrl+wheel and Ctrl++ send them, and a resize of the view by one row; the time runs from the
// command to the view repainted (both fonts made again, every line counted again on the counting
// threads keeping the top character, full repaint). The limit it is measured against in the same
// run: one count of every line on this thread alone, under the same layout. Prints figures next
// to the target; passes or fails nothing.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/Commands.h"
#include "app/View.h"
#include "bench/win32/BenchView.h"
#include "bench/win32/BenchWin32.h"
#include "core/document/List.h"
#include "core/layout/ColumnMap.h"
#include "core/layout/CountingPool.h"
#include "render/Geometry.h"
#include "resources/resource.h"
#include "system/CountingThreads.h"
#include "tests/win32/ViewSetup.h"

namespace {

constexpr int kClientWidth = 1024;
constexpr int kClientHeight = 768;
constexpr int kCopies = 48;
constexpr int kRounds = 8;

const char kNovel[] = "aozora/ooka_seidan_50685_ruby_67979.txt";

} // namespace

int main() {
  std::vector<std::string> lines;
  size_t bytes = 0;
  if (!ReadCorpusCopies("zoom_bench", SENDARA_CORPUS_DIR, kNovel, kCopies, lines, bytes)) return 0;

  HWND host = nullptr;
  HWND view = MakeBenchView("ZoomBenchHost", "zoom bench", kClientWidth, kClientHeight, &host);
  static ViewState state;
  OpenBenchNovel(view, state, lines);

  // With the notes on, as the program starts, and off, the plain walk.
  for (int notes : {1, 0}) {
    state.AozoraNotes = notes;
    state.RowsPerColumn = -1;
    RelayoutView(ViewContextOf(view));
    UpdateWindow(view);
    Pump();
    std::printf("zoom_bench: %s x %d = %zu lines, %.1f MB, view client %d x %d, text %ld, "
                "notes %s, top column %d\n",
                kNovel, kCopies, lines.size(), bytes / 1e6, kClientWidth, kClientHeight,
                state.TextFont.logFont.lfHeight, notes ? "on" : "off", TopColumn(view));
    std::vector<double> steps;
    for (int round = 0; round < kRounds; ++round) {
      const double t0 = Now();
      DispatchCommand(view, round % 2 == 0 ? ID_ZOOM_IN : ID_ZOOM_OUT, 0, 0);
      UpdateWindow(view);
      GdiFlush();
      steps.push_back(Now() - t0);
      Pump();
    }
    // A resize of the view by a row: every line counted again too.
    RECT frame{};
    GetWindowRect(view, &frame);
    std::vector<double> resizes;
    const int rowsBefore = state.RowsPerColumn;
    int rowsAfter = rowsBefore;
    for (int round = 0; round < kRounds; ++round) {
      const int shrink = round % 2 == 0 ? state.TextFont.cellSize : 0;
      const double t0 = Now();
      SetWindowPos(view, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top - shrink,
                   SWP_NOMOVE | SWP_NOZORDER);
      UpdateWindow(view);
      GdiFlush();
      resizes.push_back(Now() - t0);
      if (round == 0) rowsAfter = state.RowsPerColumn;
      Pump();
    }

    // The limits, under the layout of now: every line counted on this thread alone, and on the
    // counting threads alone, into a map of their own.
    ColumnMap* scratch = NewColumnMap();
    std::vector<double> serial, threaded;
    SystemThreads threads(THREAD_PRIORITY_NORMAL);
    const int counters = ProcessorsBeside(CountingPool::kMostThreads);
    for (int round = 0; round < 3; ++round) {
      double t0 = Now();
      RecountAllColumns(state.Layout, state.Lines, scratch, state.Lines);
      serial.push_back(Now() - t0);
      t0 = Now();
      RecountOnThreads(state.Layout, state.Lines, scratch, &threads, counters);
      threaded.push_back(Now() - t0);
    }
    FreeColumnMap(scratch);
    const double limit = Median(serial);
    std::printf("%-34s %10.1f ms   the limit: one thread counts every line\n",
                "serial count of every line", limit);
    std::printf("%-34s %10.1f ms   %.2f of the limit (%d threads beside this one)\n",
                "count on the counting threads", Median(threaded), Median(threaded) / limit,
                counters);
    std::printf("%-34s %10.1f ms   %.2f of the limit; target 100 ms\n",
                "zoom step to repainted (median)", Median(steps), Median(steps) / limit);
    std::printf("%-34s %10.1f ms\n", "zoom step (slowest round)",
                *std::max_element(steps.begin(), steps.end()));
    std::printf("%-34s %10.1f ms   %.2f of the limit; target 100 ms (%d rows and %d in turn)\n",
                "resize to repainted (median)", Median(resizes), Median(resizes) / limit,
                rowsBefore, rowsAfter);
  }

  DestroyWindow(view);
  DestroyWindow(host);
  FreeKinsokuCopies(state);
  return 0;
}
