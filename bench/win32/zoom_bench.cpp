// Benchmark of one zoom step with a long document loaded (大岡政談 ten times, built at run time
// from the corpus): ID_ZOOM_IN and ID_ZOOM_OUT in turn through the command dispatch, as Ctrl+wheel
// and Ctrl++ send them; the time runs from the command to the view repainted (both fonts made
// again, every line counted again keeping the top character, full repaint). Prints figures next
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
#include "render/Geometry.h"
#include "resources/resource.h"
#include "tests/win32/ViewSetup.h"

namespace {

constexpr int kClientWidth = 1024;
constexpr int kClientHeight = 768;
constexpr int kCopies = 10;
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

  std::printf("zoom_bench: %s x %d = %zu lines, %.1f MB, view client %d x %d, text %ld, "
              "top column %d\n",
              kNovel, kCopies, lines.size(), bytes / 1e6, kClientWidth, kClientHeight,
              state.TextFont.logFont.lfHeight, TopColumn(view));
  std::vector<double> steps;
  for (int round = 0; round < kRounds; ++round) {
    const double t0 = Now();
    DispatchCommand(view, round % 2 == 0 ? ID_ZOOM_IN : ID_ZOOM_OUT, 0, 0);
    UpdateWindow(view);
    GdiFlush();
    steps.push_back(Now() - t0);
    Pump();
  }
  std::printf("%-34s %10.1f ms   target 500 ms (under Wine)\n", "zoom step to repainted (median)",
              Median(steps));
  std::printf("%-34s %10.1f ms\n", "zoom step (slowest round)",
              *std::max_element(steps.begin(), steps.end()));

  DestroyWindow(view);
  DestroyWindow(host);
  FreeKinsokuCopies(state);
  return 0;
}
