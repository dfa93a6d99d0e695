// Benchmark of the bookmark list on a long document (大岡政談 ten times, built at run time from
// the corpus) with 10,000 bookmarks spread over it: the real dialog is opened through
// ID_BOOKMARK_LIST ten times, each with every record unresolved first, and closed from a thread
// timer as soon as it is shown; the time runs from the command to that moment (the dialog
// filled and painted; the timer's tick of about 10 ms included). Resolving and filling a list box
// are also timed on their own. Prints figures next to the target; passes or fails nothing.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/Commands.h"
#include "app/View.h"
#include "bench/win32/BenchView.h"
#include "bench/win32/BenchWin32.h"
#include "bookmarks/BookmarkDialog.h"
#include "core/layout/ColumnMap.h"
#include "core/storage/BookmarkStore.h"
#include "core/document/List.h"
#include "core/text/SjisChar.h"
#include "render/Geometry.h"
#include "resources/resource.h"
#include "tests/win32/ViewSetup.h"

namespace {

constexpr int kClientWidth = 1024;
constexpr int kClientHeight = 768;
constexpr int kCopies = 10;
constexpr int kBookmarks = 10000;
constexpr int kRounds = 10;

const char kNovel[] = "aozora/ooka_seidan_50685_ruby_67979.txt";
const char kTitle[] = "栞を選択してください。";

struct Shown {
  double at; // Now() when the dialog was first seen shown; 0 until then
  int entries;
};
Shown s_shown;

void CALLBACK CloseWhenShown(HWND, UINT, UINT_PTR, DWORD) {
  if (s_shown.at != 0) return;
  HWND dialog = FindWindowA("#32770", kTitle);
  if (dialog == nullptr || !IsWindowVisible(dialog)) return;
  s_shown.at = Now();
  s_shown.entries =
      static_cast<int>(SendDlgItemMessageA(dialog, IDC_BOOKMARK_LIST, LB_GETCOUNT, 0, 0));
  PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
}

// The byte offset of the n-th character of a line (its end when it is shorter).
int32_t OffsetOfCharacter(const char* text, int n) {
  const char* p = text;
  for (int i = 0; i < n && *p; ++i) p = NextChar(p);
  return static_cast<int32_t>(p - text);
}

} // namespace

int main() {
  std::vector<std::string> lines;
  size_t bytes = 0;
  if (!ReadCorpusCopies("bookmark_bench", SENDARA_CORPUS_DIR, kNovel, kCopies, lines, bytes))
    return 0;

  HWND host = nullptr;
  HWND view =
      MakeBenchView("BookmarkBenchHost", "bookmark bench", kClientWidth, kClientHeight, &host);
  static ViewState state;
  SetBenchDefaults(state);
  state.ConfListStart = const_cast<char*>(render_test::DefaultStartSet());
  state.ConfListEnd = const_cast<char*>(render_test::DefaultEndSet());
  OpenBenchDocument(view, state, lines);
  Pump();

  // Evenly over the document, each at a character a little into its line.
  const int32_t count = CountElements(state.Lines);
  for (int i = 0; i < kBookmarks; ++i) {
    const int32_t line = 1 + static_cast<int32_t>(static_cast<long long>(i) * count / kBookmarks);
    const char* text = static_cast<const LineRecord*>(NthNode(state.Lines, line)->payload)->text;
    InsertBookmark(state.Bookmarks, line, OffsetOfCharacter(text, i % 17), BOOKMARK_KIND_USER);
  }
  std::printf("bookmark_bench: %s x %d = %zu lines, %.1f MB, %d columns, %d bookmarks\n", kNovel,
              kCopies, lines.size(), bytes / 1e6, TotalColumns(state.Columns),
              CountElements(state.Bookmarks));

  std::vector<double> shown, resolve, fill;
  int entries = 0;
  for (int round = 0; round < kRounds; ++round) {
    UnresolveBookmarks(state.Bookmarks);
    s_shown = Shown{0, 0};
    const UINT_PTR timer = SetTimer(nullptr, 0, 1, CloseWhenShown);
    const double start = Now();
    DispatchCommand(view, ID_BOOKMARK_LIST, 0, 0);
    KillTimer(nullptr, timer);
    if (s_shown.at == 0) {
      std::printf("bookmark_bench: the dialog was not seen\n");
      return 1;
    }
    shown.push_back(s_shown.at - start);
    entries = s_shown.entries;

    UnresolveBookmarks(state.Bookmarks);
    double t0 = Now();
    ResolveBookmarks(state.Lines, state.Bookmarks);
    resolve.push_back(Now() - t0);
    HWND box = CreateWindowExA(0, "ListBox", "", WS_CHILD | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT, 0, 0,
                               300, 200, host, nullptr, GetModuleHandleA(nullptr), nullptr);
    t0 = Now();
    FillBookmarkList(box, state.Bookmarks, state.Layout, state.Lines, state.Columns);
    fill.push_back(Now() - t0);
    DestroyWindow(box);
    Pump();
  }
  std::printf("%-40s %10.1f ms   target 300 ms (under Wine)\n", "Ctrl+E to the list shown (median)",
              Median(shown));
  std::printf("%-40s %10.1f ms\n", "Ctrl+E to the list shown (slowest)",
              *std::max_element(shown.begin(), shown.end()));
  std::printf("%-40s %10.1f ms\n", "  of it: resolving every record", Median(resolve));
  std::printf("%-40s %10.1f ms\n", "  of it: formatting and filling the box", Median(fill));
  std::printf("%-40s %10d\n", "entries in the list", entries);

  DestroyWindow(view);
  DestroyWindow(host);
  return 0;
}
