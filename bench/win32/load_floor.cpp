// The core's own load of a file as a Win32 program, without a window or a message: read the file,
// split it into lines, detect and convert each line, carve it into batches, count every line's
// columns on as many threads as the program counts on (a CountingPool beside this thread) and
// append the batches to a line list in order, with the functions the loader and the view use.
// bench/open_time.py and bench/huge_file.py run it beside the real program as the floor of the
// fully-loaded time.
//   load_floor.exe FILE [ROWS] [NOTES] [THREADS]
// ROWS per column (default 30); NOTES 1 or 0 counts with the notes read or not (default: as
// Sendara.ini beside it says, on without one, as the program counts); THREADS counting threads
// beside this one (default: as many as the program's loader has for the file). Prints the median
// of 3 runs.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bench/win32/BenchWin32.h"
#include "core/layout/ColumnMap.h"
#include "core/text/Encoding.h"
#include "core/document/LineBatch.h"
#include "core/document/LineSplitter.h"
#include "core/document/List.h"
#include "core/layout/ColumnBreaker.h"
#include "core/layout/CountingPool.h"
#include "loading/Loader.h"
#include "settings/Settings.h"
#include "system/CountingThreads.h"

namespace {

constexpr int32_t kBatchLines = 65536;

struct Load {
  double readMs;
  double totalMs;
  int32_t lines;
  int columns;
};

bool LoadOnce(const ColumnLayout& layout, const char* path, int threads, Load& load) {
  const double start = Now();
  HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  const DWORD size = GetFileSize(file, nullptr);
  char* bytes = static_cast<char*>(HeapAlloc(GetProcessHeap(), 0, static_cast<SIZE_T>(size) + 1));
  DWORD got = 0;
  const bool read = bytes && ReadFile(file, bytes, size, &got, nullptr) && got == size;
  CloseHandle(file);
  if (!read) return false;
  load.readMs = Now() - start;

  LineList* lines = NewLineList();
  ColumnMap* columns = NewColumnMap();
  LineCarver carver;
  StartCarving(carver);
  DetectionContext context;
  StartDetection(context);
  LineBatch* batch = nullptr;
  SystemThreads starter(THREAD_PRIORITY_NORMAL);
  CountingPool pool(&starter, threads, nullptr);
  auto copy = static_cast<ColumnLayout*>(AllocBlock(sizeof(ColumnLayout)));
  if (!copy) return false;
  *copy = layout;
  pool.UseLayout(copy);
  // The counted batches at the queue's head join the list, as the receiver appends them.
  auto append = [&] {
    while (LineBatch* ready = pool.TakeReady()) {
      const bool pageBreaks = ready->pageBreaks;
      AppendColumns(columns, ready->columns, ready->count);
      int32_t appended = 0;
      ListNode* first = AppendLineBatch(lines, ready, &appended);
      if (first && pageBreaks) PadPageBreaks(layout, lines, columns, first);
    }
  };
  auto flush = [&] {
    pool.Queue(batch);
    batch = nullptr;
    pool.AddThreadIfNeeded();
    // This thread counts too once more batches wait than the pool's threads take.
    while (pool.Waiting() > pool.Threads() && pool.CountOne()) {
    }
    append();
  };
  SplitBuffer(bytes, size, [&](char* begin, char* end) {
    if (!batch) batch = NewLineBatch(kBatchLines);
    const size_t remaining = size - static_cast<size_t>(end - bytes);
    CarveLine(carver, *batch, begin, end, ENCODING_DETECT, &context, remaining);
    if (batch->count == kBatchLines) flush();
  });
  if (batch) flush();
  while (!pool.Empty()) {
    if (!pool.CountOne()) pool.WaitCounted(10);
    append();
  }
  load.lines = CountElements(lines);
  load.columns = TotalColumns(columns);
  load.totalMs = Now() - start;
  FreeLineList(lines);
  FreeColumnMap(columns);
  HeapFree(GetProcessHeap(), 0, bytes);
  return true;
}

} // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::printf("usage: load_floor FILE [ROWS] [NOTES] [THREADS]\n");
    return 2;
  }
  const int rows = argc > 2 ? std::atoi(argv[2]) : 30;
  ViewState state = {};
  WINDOWPLACEMENT placement = {};
  LoadSettings(state, placement);
  const bool notes = argc > 3 ? std::atoi(argv[3]) != 0 : state.AozoraNotes != 0;
  static ColumnLayout layout; // the tables are large for the stack
  LayoutParams params{2 * (rows > 0 ? rows : 30), state.TabWidth, state.ConfListStart,
                      state.ConfListEnd};
  params.notes = notes;
  BuildColumnLayout(layout, params);
  WIN32_FILE_ATTRIBUTE_DATA file = {};
  GetFileAttributesExA(argv[1], GetFileExInfoStandard, &file);
  const int threads = argc > 4 ? std::atoi(argv[4]) : CountingThreadsFor(file.nFileSizeLow);
  std::vector<double> totals, reads;
  Load load = {};
  for (int run = 0; run < 3; ++run) {
    if (!LoadOnce(layout, argv[1], threads, load)) {
      std::printf("load_floor: cannot read %s\n", argv[1]);
      return 1;
    }
    totals.push_back(load.totalMs);
    reads.push_back(load.readMs);
  }
  std::printf("floor %.0f ms (read %.0f ms), %d lines, %d columns, notes %s, %d counting threads "
              "beside the loading one\n",
              Median(totals), Median(reads), load.lines, load.columns, notes ? "on" : "off", threads);
  return 0;
}
