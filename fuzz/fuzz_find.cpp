// libFuzzer target: the search on arbitrary bytes. The match list of a document must hold
// exactly the hits that the markup-stripping reading of tests/unit/MatchOracle.h finds (with the
// notes on, its walk over every character), satisfy its own invariants, and step to every hit in
// order, both ways round.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/document/List.h"
#include "core/search/Matches.h"
#include "tests/unit/MatchOracle.h"
#include "tests/unit/TextLines.h"

namespace {

void Require(bool ok) {
  if (!ok) std::abort();
}

} // namespace

// Input: one byte of flags (bit 0 case-sensitive, bits 1..3 the pattern's length less one, bit 4
// the notes on), the pattern, then the document's lines separated by LF; NUL bytes are dropped.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const int findLower = data[0] & 1;
  const bool notes = (data[0] & 16) != 0;
  size_t patternSize = ((data[0] >> 1) & 7) + 1;
  if (patternSize > size - 1) patternSize = size - 1;
  std::string pattern;
  for (size_t i = 1; i <= patternSize; ++i)
    if (data[i]) pattern += static_cast<char>(data[i]);
  std::vector<std::string> lines(1);
  for (size_t i = 1 + patternSize; i < size; ++i) {
    if (data[i] == '\n')
      lines.emplace_back();
    else if (data[i])
      lines.back() += static_cast<char>(data[i]);
  }

  LineList* head = NewLineList();
  std::vector<ListNode*> nodes;
  for (const std::string& text : lines) nodes.push_back(AppendNode(head, Record(text)));

  SearchState search{nullptr, 0, 0, findLower};
  Require(BuildMatchList(head, search, pattern.c_str(), AllocBlock, notes));
  Require(MatchListCheck(search));
  const std::vector<match_oracle::Hit> want =
      notes ? match_oracle::NotedHits(lines, pattern, findLower == 0)
            : match_oracle::Hits(lines, pattern, findLower == 0);
  if (pattern.empty()) {
    Require(search.matches == nullptr);
  } else {
    Require(MatchCount(search) == static_cast<int32_t>(want.size()));
    for (size_t k = 0; k < want.size(); ++k) {
      const SearchMatch* m = StepMatch(search, 0);
      Require(m && search.current == static_cast<int>(k + 1));
      const char* text = TextOf(nodes[want[k].line - 1]);
      Require(m->line == nodes[want[k].line - 1] && m->start == text + want[k].offset &&
              m->length == want[k].length);
    }
    Require(StepMatch(search, 0) == nullptr); // no wrap: past the last one, nothing
    search.FindReturn = 1;
    const int n = static_cast<int>(want.size());
    for (int k = n - 1; k >= 1; --k) {
      const SearchMatch* m = StepMatch(search, 1);
      Require(m && search.current == k);
    }
    if (n > 0) Require(StepMatch(search, 1) && search.current == n); // wraps to the last
  }
  ClearMatches(search);
  FreeLineList(head);
  return 0;
}
