// Benchmark of the layout core: column counting throughput over a real novel, and the cost of
// the column mapping on a document of a million lines. Prints figures next to their targets;
// it passes or fails nothing.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "document/LineIndex.h"
#include "document/List.h"
#include "layout/ColumnBreaker.h"
#include "layout/PositionMap.h"

// Every heap allocation of the process passes through these (glibc lets a program replace
// malloc and friends), so the mapping loops can prove that they allocate nothing.
extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void __libc_free(void*);
}
static unsigned long long allocations = 0;
extern "C" void* malloc(size_t n) {
  ++allocations;
  return __libc_malloc(n);
}
extern "C" void* calloc(size_t n, size_t size) {
  ++allocations;
  return __libc_calloc(n, size);
}
extern "C" void* realloc(void* p, size_t n) {
  ++allocations;
  return __libc_realloc(p, n);
}
extern "C" void free(void* p) { __libc_free(p); }

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since) {
  return std::chrono::duration<double>(Clock::now() - since).count();
}

// The default "ConfListStart" and "ConfListEnd" sets in Shift_JIS.
const char kStartSet[] =
    ",.\xA4\xA1\x81\x41\x81\x42\x81\x43\x81\x44\xA3\x81\x76\x81\x78]}):;?!\xDE\xDF\xA5~"
    "\x81\x45\x81\x46"
    "\x81\x47\x81\x48\x81\x49\x81\x4A\x81\x4B\x81\x5D\x81\x66\x81\x68\x81\x6A\x81\x6C\x81\x6E\x81"
    "\x70"
    "\x81\x72\x81\x74\x81\x7A\xAC\xAD\xAE\x82\xE1\x82\xE3\x82\xE5\x83\x83\x83\x85\x83\x87";
const char kEndSet[] = "\x81\x75\x81\x77\x81\x69\x81\x6F\x81\x6B\x81\x6D\x81\x79([";

std::vector<std::string> SplitLines(const std::string& all) {
  std::vector<std::string> lines;
  std::string line;
  for (size_t i = 0; i < all.size(); ++i) {
    char c = all[i];
    if (c == '\r' || c == '\n') {
      if (c == '\r' && i + 1 < all.size() && all[i + 1] == '\n') ++i;
      lines.push_back(line);
      line.clear();
    } else if (c) {
      line += c;
    }
  }
  lines.push_back(line);
  return lines;
}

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
  SetLayoutParams(LayoutParams{80, 4, kStartSet, kEndSet}); // 40 rows per column
  long long columns = 0;
  int passes = 0;
  Clock::time_point start = Clock::now();
  do {
    for (const std::string& l : lines) columns += CountColumns(l.c_str());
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
  SetLayoutParams(LayoutParams{40, 4, kStartSet, kEndSet});
  unsigned long long atStart = allocations;
  Clock::time_point start = Clock::now();
  ListNode* head = NewLineList();
  for (int i = 0; i < kLines; ++i) {
    std::string text = RandomLine(rng);
    auto record = static_cast<LineRecord*>(AllocBlock(sizeof(LineRecord)));
    record->text = static_cast<char*>(AllocBlock(text.size() + 1));
    std::memcpy(record->text, text.c_str(), text.size() + 1);
    RecountAllColumns(AppendNode(head, record)); // as each loaded line is received
  }
  // The counter's own proof: building the document allocates every record, text and chunk.
  std::printf("appending and counting %d lines: %.0f ms (%.2f us per line, %llu allocations)\n",
              kLines, Seconds(start) * 1e3, Seconds(start) * 1e6 / kLines, allocations - atStart);

  start = Clock::now();
  SetLayoutParams(LayoutParams{30, 4, kStartSet, kEndSet});
  RecountAllColumns(head);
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
  if (std::strlen(kStartSet) != 77 || std::strlen(kEndSet) != 16) {
    std::printf("the default kinsoku sets are mistyped\n");
    return 1;
  }
  BenchCountColumns();
  BenchMapping();
  return 0;
}
