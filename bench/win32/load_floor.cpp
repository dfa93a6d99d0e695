// The core's own load of a file as a Win32 program, without a window or a message: read the file,
// split it into lines, detect and convert each line, carve it into batches, append the batches to
// a line list and count every line's columns, with the functions the loader and the view use.
// bench/open_time.py runs it beside the real program as the floor of the fully-loaded time.
//   load_floor.exe FILE [ROWS] [NOTES]
// ROWS per column (default 30); NOTES 1 or 0 counts with the notes read or not (default: as
// Sendara.ini beside it says, on without one, as the program counts). Prints the median of 3 runs.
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
#include "settings/Settings.h"

namespace {

constexpr int32_t kBatchLines = 65536;

struct Load {
  double readMs;
  double totalMs;
  int32_t lines;
  int columns;
};

bool LoadOnce(const ColumnLayout& layout, const char* path, Load& load) {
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
  auto flush = [&] {
    int32_t appended = 0;
    if (ListNode* first = AppendLineBatch(lines, batch, &appended))
      RecountAllColumns(layout, lines, columns, first);
    batch = nullptr;
  };
  SplitBuffer(bytes, size, [&](char* begin, char* end) {
    if (!batch) batch = NewLineBatch(kBatchLines);
    const size_t remaining = size - static_cast<size_t>(end - bytes);
    CarveLine(carver, *batch, begin, end, ENCODING_DETECT, &context, remaining);
    if (batch->count == kBatchLines) flush();
  });
  if (batch) flush();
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
    std::printf("usage: load_floor FILE [ROWS]\n");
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
  std::vector<double> totals, reads;
  Load load = {};
  for (int run = 0; run < 3; ++run) {
    if (!LoadOnce(layout, argv[1], load)) {
      std::printf("load_floor: cannot read %s\n", argv[1]);
      return 1;
    }
    totals.push_back(load.totalMs);
    reads.push_back(load.readMs);
  }
  std::printf("floor %.0f ms (read %.0f ms), %d lines, %d columns, notes %s\n", Median(totals),
              Median(reads), load.lines, load.columns, notes ? "on" : "off");
  return 0;
}
