// Benchmark of the hostile line of notes in the real view: one line of a million forward
// references 字［＃「字」に傍点］ (20 MB) laid out with the notes on, then Ctrl+End (ID_GO_END,
// the accelerator's command) and the repaint of the line's last columns, which reads the line's
// notes and walks it to its end. Beside it, the limit measured in the same run: the core alone
// reading the same line's notes and walking it to its end, asking each character's emphasis as
// the painter does. Prints figures next to the target; passes or fails nothing.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app/Commands.h"
#include "app/View.h"
#include "bench/win32/BenchView.h"
#include "bench/win32/BenchWin32.h"
#include "core/layout/ColumnBreaker.h"
#include "core/layout/ColumnMap.h"
#include "core/layout/Notes.h"
#include "render/Geometry.h"
#include "resources/resource.h"

namespace {

constexpr int kClientWidth = 1024;
constexpr int kClientHeight = 768;
constexpr int kRounds = 5;
constexpr int kReferences = 1000000;

} // namespace

int main() {
  std::string line;
  line.reserve(20u * kReferences);
  for (int i = 0; i < kReferences; ++i) line += "字［＃「字」に傍点］";

  HWND host = nullptr;
  HWND view = MakeBenchView("NotesBenchHost", "notes bench", kClientWidth, kClientHeight, &host);
  static ViewState state;
  SetBenchDefaults(state);
  state.ConfListStart = CopyBenchText(render_test::DefaultStartSet());
  state.ConfListEnd = CopyBenchText(render_test::DefaultEndSet());
  state.AozoraNotes = 1;
  double t0 = Now();
  OpenBenchDocument(view, state, {line});
  const double layout = Now() - t0;
  UpdateWindow(view);
  Pump();
  std::printf("notes_bench: one line of %d forward references (%.1f MB), notes on, view client "
              "%d x %d: %d columns, laid out in %.1f ms\n",
              kReferences, line.size() / 1e6, kClientWidth, kClientHeight,
              TotalColumns(state.Columns), layout);

  std::vector<double> answer, core;
  for (int round = 0; round < kRounds; ++round) {
    DispatchCommand(view, ID_GO_START, 0, 0);
    UpdateWindow(view);
    Pump();
    t0 = Now();
    DispatchCommand(view, ID_GO_END, 0, 0);
    UpdateWindow(view);
    GdiFlush();
    answer.push_back(Now() - t0);
    Pump();

    // The limit: the core's read and walk of the same line, in this process.
    t0 = Now();
    ColumnWalk w;
    LineNotes notes;
    StartLineWalk(w, state.Layout, line.c_str(), 0, notes);
    long long marked = 0;
    while (StepColumnWalk(w))
      if (w.placed && w.notes)
        marked += NoteOver(notes, NoteCover::Emphasis, static_cast<int32_t>(w.item - w.line)) !=
                  nullptr;
    core.push_back(Now() - t0);
    if (marked != kReferences) std::printf("notes_bench: %lld characters marked\n", marked);
  }
  const double a = Median(answer), c = Median(core);
  std::printf("%-44s %8.1f ms   target 100 ms (under Wine)\n", "Ctrl+End to repainted (median)", a);
  std::printf("%-44s %8.1f ms\n", "Ctrl+End to repainted (slowest round)",
              *std::max_element(answer.begin(), answer.end()));
  std::printf("%-44s %8.1f ms   the answer is %.2f x it\n", "limit: the core's read and walk (median)",
              c, a / c);
  std::printf("top column after Ctrl+End: %d of %d\n", TopColumn(view), TotalColumns(state.Columns));

  DestroyWindow(view);
  DestroyWindow(host);
  FreeKinsokuCopies(state);
  return 0;
}
