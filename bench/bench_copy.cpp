// Benchmark of the copy's text extraction: ExtractPlainText over the whole of 大岡政談 ten times
// (21 MB), as select-all and copy take it. Prints figures next to the target; passes or fails
// nothing.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "core/document/List.h"
#include "core/layout/PlainText.h"
#include "tests/unit/TextLines.h"

int main() {
  const std::string path =
      std::string(SENDARA_CORPUS_DIR) + "/aozora/ooka_seidan_50685_ruby_67979.txt";
  std::ifstream in(path, std::ios::binary);
  // A missing corpus ends the run with 0, so a machine without it does not report a failure.
  if (!in) {
    std::printf("ExtractPlainText: skipped, %s not found\n", path.c_str());
    return 0;
  }
  const std::string one((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::string all;
  for (int i = 0; i < 10; ++i) all += one;
  const std::vector<std::string> lines = SplitLines(all);

  LineList* head = NewLineList();
  size_t bytes = 0;
  for (const std::string& line : lines) {
    AppendNode(head, Record(line));
    // The throughput is worked out from this sum of the split lines' sizes, not from the file's
    // size.
    bytes += line.size();
  }
  ListNode* first = head->next;
  ListNode* last = LastNode(head);
  const char* lastText = static_cast<LineRecord*>(last->payload)->text;
  // The range's end points at the last byte, not past it: for "abc" it is text + 2. An empty last
  // line has no such byte, so its NUL is used.
  const char* lastChar = *lastText ? lastText + std::strlen(lastText) - 1 : lastText;

  size_t length = 0;
  double best = 1e9;
  int passes = 0;
  unsigned long long perPass = 0;
  const Clock::time_point start = Clock::now();
  // Both limits must be met: passes of 10 ms go on until two seconds are over, while passes of one
  // second stop after the fifth.
  do {
    const unsigned long long before = allocations;
    const Clock::time_point t = Clock::now();
    char* text = ExtractPlainText(first, static_cast<LineRecord*>(first->payload)->text, last,
                                  lastChar, &length);
    const double s = Seconds(t);
    // The time is taken before this, so neither the counting nor FreeBlock is in it. The count
    // printed is the last pass's, the time the best pass's.
    perPass = allocations - before;
    if (s < best) best = s;
    FreeBlock(text);
    ++passes;
  } while (passes < 5 || Seconds(start) < 2.0);

  // Sizes are in units of 10^6 bytes: 21 MB in a best pass of 50 ms prints as 420 MB/s.
  std::printf("ExtractPlainText over ooka_seidan x10 (%zu lines, %.1f MB of text, %.1f MB "
              "copied): best %.1f ms, %.0f MB/s of text  [target >= 400 MB/s]  (%llu "
              "allocation per pass, %d passes)\n",
              lines.size(), bytes / 1e6, length / 1e6, best * 1e3, bytes / 1e6 / best, perPass,
              passes);
  FreeLineList(head);
  return 0;
}
