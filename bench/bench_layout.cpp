// Benchmark of the layout core: column counting throughput over a real novel, and the cost of
// the column mapping on a document of a million lines. Prints figures next to their targets;
// it passes or fails nothing.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "document/LineIndex.h"
#include "document/List.h"
#include "layout/ColumnBreaker.h"
#include "layout/PositionMap.h"
#include "tests/unit/LayoutFixture.h"
#include "tests/unit/TextLines.h"

namespace {

void BenchCountColumns() {
  const std::string path =
      std::string(SENDARA_CORPUS_DIR) + "/aozora/ooka_seidan_50685_ruby_67979.txt";
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::printf("CountColumns throughput: skipped, %s not found\n", path.c_str());
    return;
  }
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> lines = SplitLines(all);
  size_t bytes = 0;
  for (const std::string& l : lines) bytes += l.size();
  const ColumnLayout layout = DefaultLayout(80); // 40 rows per column
  long long columns = 0;
  int passes = 0;
  Clock::time_point start = Clock::now();
  do {
    for (const std::string& l : lines) columns += CountColumns(layout, l.c_str());
    ++passes;
  } while (Seconds(start) < 1.0);
  double s = Seconds(start);
  std::printf("CountColumns over %s (%zu lines, %.2f MB, 40 rows per column): %.0f MB/s  [target "
              ">= 200 MB/s]"
              "  (%lld columns per pass)\n",
              "ooka_seidan", lines.size(), bytes / 1e6, bytes * passes / 1e6 / s, columns / passes);
}

std::string RandomLine(std::mt19937& rng) {
  static const char* const pieces[] = {"\x82\xA0", "\x8A\xBF\x8E\x9A",
                                       "\x81\x42", "\x81\x76",
                                       "\x81\x75", "\x81\x73\x82\xA9\x82\xF1\x81\x74",
                                       "\x81\x62", "\t",
                                       "a",        "12"};
  std::string line;
  int length = static_cast<int>(rng() % 40);
  if (rng() % 8 == 0) length = 0;
  for (int i = 0; i < length; ++i) line += pieces[rng() % 10];
  return line;
}

void BenchMapping() {
  const int kLines = 1000000;
  std::mt19937 rng(1);
  const ColumnLayout layout = DefaultLayout(40);
  unsigned long long atStart = allocations;
  Clock::time_point start = Clock::now();
  LineList* head = NewLineList();
  for (int i = 0; i < kLines; ++i) {
    std::string text = RandomLine(rng);
    auto record = static_cast<LineRecord*>(AllocBlock(sizeof(LineRecord)));
    record->text = static_cast<char*>(AllocBlock(text.size() + 1));
    std::memcpy(record->text, text.c_str(), text.size() + 1);
    RecountAllColumns(layout, head, AppendNode(head, record)); // as each loaded line is received
  }
  // The counter's own proof: building the document allocates every record, text and chunk.
  std::printf("appending and counting %d lines: %.0f ms (%.2f us per line, %llu allocations)\n",
              kLines, Seconds(start) * 1e3, Seconds(start) * 1e6 / kLines, allocations - atStart);

  start = Clock::now();
  RecountAllColumns(DefaultLayout(30), head, head);
  int total = TotalColumns(head); // the first query after a relayout fills the sums
  std::printf("relayout of %d lines and the first TotalColumns: %.0f ms (%d columns)\n", kLines,
              Seconds(start) * 1e3, total);

  const int kQueries = 2000000;
  std::vector<int> columns(kQueries);
  std::vector<ListNode*> nodes(kQueries);
  for (int i = 0; i < kQueries; ++i) {
    columns[i] = 1 + static_cast<int>(rng() % total);
    nodes[i] = NthNode(head, 1 + static_cast<int>(rng() % kLines));
  }

  unsigned long long before = allocations;
  long long sink = 0;
  start = Clock::now();
  for (int i = 0; i < kQueries; ++i) {
    int n = columns[i];
    sink += reinterpret_cast<uintptr_t>(FindLineByColumn(head, n)) + n;
  }
  double find = Seconds(start) * 1e9 / kQueries;
  start = Clock::now();
  for (int i = 0; i < kQueries; ++i) sink += FirstColumnOfLine(head, nodes[i]);
  double first = Seconds(start) * 1e9 / kQueries;
  start = Clock::now();
  for (int i = 0; i < kQueries; ++i)
    sink += reinterpret_cast<uintptr_t>(NthNode(head, columns[i] % kLines));
  double nth = Seconds(start) * 1e9 / kQueries;
  start = Clock::now();
  for (int i = 0; i < kQueries; ++i) sink += TotalColumns(head);
  double totalNs = Seconds(start) * 1e9 / kQueries;
  unsigned long long during = allocations - before;

  std::printf("on %d lines: FindLineByColumn %.0f ns, FirstColumnOfLine %.0f ns, NthNode %.0f ns, "
              "TotalColumns %.0f ns per call  [target < 1 us]\n",
              kLines, find, first, nth, totalNs);
  std::printf("allocations during mapping: %llu  [target 0]\n", during);
  std::printf("index check: %s  (checksum %lld)\n",
              LineIndexCheck(head) ? "agrees with the list" : "DISAGREES", sink & 0xFFFF);
  FreeLineList(head);
}

} // namespace

int main() {
  if (DefaultStartSet().size() != 77 || DefaultEndSet().size() != 16) {
    std::printf("the default kinsoku sets are not their 77 and 16 Shift_JIS bytes\n");
    return 1;
  }
  BenchCountColumns();
  BenchMapping();
  return 0;
}
