// Benchmark of the search: building the match list over 大岡政談 ten times (21 MB, put together at
// run time from the corpus) for a rare and a frequent pattern, beside `LC_ALL=C grep -c -F` on
// the same Shift_JIS bytes, and the cost of one step among a million hits. Prints figures next to
// their targets; it passes or fails nothing.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include "BenchSupport.h"
#include "core/document/List.h"
#include "tests/unit/TextLines.h"
#include "core/search/Matches.h"

namespace {

constexpr int kCopies = 10;

LineList* LineListOf(const std::vector<std::string>& lines) {
  LineList* head = NewLineList();
  for (const std::string& text : lines) AppendNode(head, Record(text));
  return head;
}

struct Build {
  double seconds; // best of the runs
  int32_t hits;
  unsigned long long allocations; // of one build
};

// One memchr pass over the same bytes for a byte they lack: the machine's limit of a pass.
double TimeMemchr(const std::string& bytes) {
  double best = 1e9;
  for (int run = 0; run < 5; ++run) {
    Clock::time_point start = Clock::now();
    const void* found = std::memchr(bytes.data(), '\0', bytes.size());
    const double s = Seconds(start);
    if (found) return 0; // never: text holds no NUL
    if (s < best) best = s;
  }
  return best;
}

Build TimeBuild(ListNode* lines, const std::string& pattern, bool notes = false) {
  Build best{1e9, 0, 0};
  for (int run = 0; run < 5; ++run) {
    SearchState search{nullptr, 0, 0, 0};
    const unsigned long long before = allocations;
    Clock::time_point start = Clock::now();
    BuildMatchList(lines, search, pattern.c_str(), AllocBlock, notes);
    const double s = Seconds(start);
    if (s < best.seconds) best = {s, MatchCount(search), allocations - before};
    ClearMatches(search);
  }
  return best;
}

// The grep command on the file: whole processes, the best of five; its count is of lines.
bool TimeGrep(const std::string& file, const std::string& pattern, double* seconds, long* lines) {
  const std::string patternFile = file + ".pattern";
  std::ofstream(patternFile, std::ios::binary) << pattern << '\n';
  const std::string command = "LC_ALL=C grep -c -F -f '" + patternFile + "' '" + file + "'";
  *seconds = 1e9;
  bool ok = false;
  for (int run = 0; run < 5; ++run) {
    Clock::time_point start = Clock::now();
    FILE* out = popen(command.c_str(), "r");
    if (!out) break;
    long count = -1;
    if (std::fscanf(out, "%ld", &count) != 1) count = -1;
    pclose(out);
    const double s = Seconds(start);
    if (count < 0) break;
    ok = true;
    *lines = count;
    if (s < *seconds) *seconds = s;
  }
  std::remove(patternFile.c_str());
  return ok;
}

void BenchBuild() {
  const std::string path =
      std::string(SENDARA_CORPUS_DIR) + "/aozora/ooka_seidan_50685_ruby_67979.txt";
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::printf("BuildMatchList: skipped, %s not found\n", path.c_str());
    return;
  }
  const std::string one((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::string all;
  for (int i = 0; i < kCopies; ++i) all += one;
  const std::vector<std::string> lines = SplitLines(all);
  size_t bytes = 0;
  for (const std::string& l : lines) bytes += l.size();
  LineList* head = LineListOf(lines);

  char file[] = "/tmp/sendara-search-bench-XXXXXX";
  const int fd = mkstemp(file);
  const bool haveFile = fd >= 0 && write(fd, all.data(), all.size()) == (ssize_t)all.size();
  if (fd >= 0) close(fd);

  std::printf("document: ooka_seidan x%d, %zu lines, %.1f MB of text (%.1f MB file)\n", kCopies,
              lines.size(), bytes / 1e6, all.size() / 1e6);
  struct Pattern {
    const char* name;
    std::string bytes;
  } patterns[] = {
      {"rare \"ござる\"", "\x82\xB2\x82\xB4\x82\xE9"},
      {"frequent \"に\"", "\x82\xC9"},
      {"absent \"xyz\"", "xyz"},
      {"absent \"鰐鮫\"", "\x98\x6B\x8E\x4C"},
      // Its first two characters stand together on most lines: every place is compared.
      {"absent \"にはxyz\"", "\x82\xC9\x82\xCD" "xyz"},
  };
  const double memchrSeconds = TimeMemchr(all);
  std::printf("memchr over the same bytes    %8.1f ms  %7.0f MB/s  (the limit of a pass)\n",
              memchrSeconds * 1e3, all.size() / 1e6 / memchrSeconds);
  for (const Pattern& p : patterns) {
    for (const bool notes : {false, true}) {
      const Build n = TimeBuild(head, p.bytes, notes);
      std::printf("BuildMatchList %-16s notes %-3s %8.1f ms  %7.0f MB/s  %5.1f x memchr  %7d hits\n",
                  p.name, notes ? "on" : "off", n.seconds * 1e3, bytes / 1e6 / n.seconds,
                  n.seconds / memchrSeconds, n.hits);
    }
    const Build b = TimeBuild(head, p.bytes);
    std::printf("BuildMatchList %-16s %8.1f ms  %7.0f MB/s  %7d hits  %5llu allocations", p.name,
                b.seconds * 1e3, bytes / 1e6 / b.seconds, b.hits, b.allocations);
    if (p.name[0] == 'r') std::printf("  [target >= 400 MB/s]");
    std::printf("\n");
    double grepSeconds = 0;
    long grepLines = 0;
    if (haveFile && TimeGrep(file, p.bytes, &grepSeconds, &grepLines))
      std::printf("  LC_ALL=C grep -c -F     %8.1f ms  %7.0f MB/s  %7ld lines (whole process; "
                  "counts lines, not hits, and sees ruby and trail bytes as text)\n",
                  grepSeconds * 1e3, all.size() / 1e6 / grepSeconds, grepLines);
    else
      std::printf("  grep: not available\n");
  }
  if (fd >= 0) std::remove(file);
  FreeLineList(head);
}

// One step among a million hits: sequential F3 through the whole list, and jumps to random
// indexes (SelectMatch) so that no cache of the last position can help.
void BenchSteps() {
  const int kLines = 10000, kPerLine = 100;
  std::string line;
  for (int i = 0; i < kPerLine; ++i) line += "\x82\xC9"; // に
  LineList* head = LineListOf(std::vector<std::string>(kLines, line));
  SearchState search{nullptr, 0, 1, 0};
  BuildMatchList(head, search, "\x82\xC9");
  const int32_t n = MatchCount(search);

  std::mt19937 rng(7);
  std::vector<int> targets(1000000);
  for (int& t : targets) t = 1 + static_cast<int>(rng() % static_cast<unsigned>(n));

  const unsigned long long before = allocations;
  Clock::time_point start = Clock::now();
  const char* sink = nullptr;
  for (int32_t i = 0; i < n; ++i) sink = StepMatch(search, 0)->start;
  const double forward = Seconds(start);

  start = Clock::now();
  for (int t : targets) sink = SelectMatch(search, t)->start;
  const double random = Seconds(start);
  std::printf("steps among %d hits: F3 %.1f ns, jump to a random hit %.1f ns per step, %llu "
              "allocations  [target < 10 us]  (%p)\n",
              n, forward * 1e9 / n, random * 1e9 / targets.size(), allocations - before,
              static_cast<const void*>(sink));
  ClearMatches(search);
  FreeLineList(head);
}

} // namespace

int main() {
  BenchBuild();
  BenchSteps();
  return 0;
}
