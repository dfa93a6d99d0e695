// Search matching: hits in a line across ruby markup, the match list of a document (overlapping
// hits, a build that runs out of memory) and the steps through it with and without wrapping.
#include <gtest/gtest.h>

#include <cstring>
#include <dirent.h>
#include <fstream>
#include <iterator>
#include <random>
#include <ostream>
#include <string>
#include <vector>

#include "Cp932.h"
#include "LayoutFixture.h"
#include "MatchOracle.h"
#include "TextLines.h"
#include "core/document/List.h"
#include "core/text/SjisChar.h"
#include "core/search/CandidateScan.h"
#include "core/search/Matches.h"

namespace {

using match_oracle::Hit;

// A line list of the given Shift_JIS lines, freed with the fixture.
class Document {
public:
  explicit Document(const std::vector<std::string>& lines) : head_(NewLineList()) {
    for (const std::string& text : lines) AppendNode(head_, Record(text));
  }
  ~Document() { FreeLineList(head_); }
  Document(const Document&) = delete;
  Document& operator=(const Document&) = delete;
  LineList* head() const { return head_; }
  const char* Text(int line) const { return TextOf(NthNode(head_, line)); }

private:
  LineList* head_;
};

// Clears the search state however a test ends.
struct Search : SearchState {
  explicit Search(int findLower = 0, int findReturn = 0)
      : SearchState{nullptr, 0, findReturn, findLower} {}
  ~Search() { ClearMatches(*this); }
  Search(const Search&) = delete;
  Search& operator=(const Search&) = delete;
};

std::vector<Hit> HitsOf(const Document& doc, const SearchState& search) {
  std::vector<Hit> hits;
  int line = 0;
  const ListNode* at = doc.head();
  for (const ListNode* node = search.matches ? search.matches->next : nullptr; node;
       node = node->next) {
    auto m = static_cast<const SearchMatch*>(node->payload);
    while (at && at != m->line) at = at->next, ++line;
    hits.push_back({line, static_cast<int>(m->start - doc.Text(line)), m->length});
  }
  return hits;
}

TEST(FindInLineTest, MatchingCases) {
  struct Case {
    const char* text;    // UTF-8
    const char* pattern; // UTF-8
    int caseFlag;        // FindLower
    const char* before;  // the text before the hit (UTF-8), or null for no hit
    const char* hit;     // the hit's bytes, markup inside included
  } cases[] = {
      // ASCII letters fold only with the case flag 0; full-width letters never fold.
      {"xAB", "ab", 0, "x", "AB"},
      {"Ab", "ab", 0, "", "Ab"},
      {"ab", "AB", 0, "", "ab"},
      {"AB Ab ab", "ab", 1, "AB Ab ", "ab"},
      {"AB", "ab", 1, nullptr, nullptr},
      {"ＡＢ", "ab", 0, nullptr, nullptr},
      {"ＡＢ", "ａｂ", 0, nullptr, nullptr},
      {"ａｂ", "ａｂ", 1, "", "ａｂ"},
      {"[", "{", 0, nullptr, nullptr}, // 0x5B and 0x7B differ by 0x20 but are no letters
      {"@", "`", 0, nullptr, nullptr},
      {"ｱｲ", "ｱｲ", 0, "", "ｱｲ"}, // half-width katakana: one byte each, compared exactly
      // Ruby: annotations and markers inside a hit are passed over and belong to it.
      {"｜漢字《かんじ》です", "漢字で", 0, "｜", "漢字《かんじ》で"},
      {"漢字《かんじ》です", "漢字", 0, "",
       "漢字"}, // an annotation after the last character stays out
      {"漢字《かんじ》です", "字で", 0, "漢", "字《かんじ》で"},
      {"東京｜駅前《えきまえ》", "東京駅前", 0, "", "東京｜駅前"},
      {"漢字《かんじ》です", "かんじ", 0, nullptr, nullptr}, // ruby text is never searched
      {"漢字《かんじ》かんじ", "かんじ", 0, "漢字《かんじ》", "かんじ"},
      {"《注》注", "注", 0, "《注》", "注"},         // an annotation at the start is skipped whole
      {"漢字《かんじ", "かん", 0, nullptr, nullptr}, // unclosed: runs to the end of the line
      {"漢字《かんじ", "漢字で", 0, nullptr, nullptr},
      {"a《b《c》d》", "ad", 0, "", "a《b《c》d"}, // the first 》 closes; then d and 》 are text
      {"a《b《c》d》", "d》", 0, "a《b《c》", "d》"},
      // A pattern holding 《 or ｜ never matches, since the text consumes them as markup.
      {"a《b》c", "a《b", 0, nullptr, nullptr},
      {"a｜b", "a｜b", 0, nullptr, nullptr},
      {"｜b", "｜b", 0, nullptr, nullptr},
      {"《b》", "《", 0, nullptr, nullptr},
      // Whole characters only: a trail byte 0x5C or 0x40 is no backslash or at sign.
      {"ソ表", "\\", 0, nullptr, nullptr},
      {"ソ\\", "\\", 0, "ソ", "\\"},
      {"ァ@", "@", 0, "ァ", "@"},
      {"aaaa", "aa", 0, "", "aa"},
      {"a", "ab", 0, nullptr, nullptr},
      {"", "a", 0, nullptr, nullptr},
      {"abc", "", 0, nullptr, nullptr}, // an empty pattern finds nothing
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " / " + c.pattern + " / case " + std::to_string(c.caseFlag));
    const std::string text = Sjis(c.text);
    TextHit hit{nullptr, nullptr};
    const bool found = FindInLine(text.c_str(), Sjis(c.pattern).c_str(), c.caseFlag, &hit);
    ASSERT_EQ(found, c.before != nullptr);
    if (!found) continue;
    EXPECT_EQ(std::string(text.c_str(), hit.start), Sjis(c.before));
    EXPECT_EQ(std::string(hit.start, hit.end), Sjis(c.hit));
  }
}

// Bytes the converter cannot make: a lead byte before the terminator must not be read past.
TEST(FindInLineTest, LoneLeadBytes) {
  TextHit hit{};
  ASSERT_TRUE(FindInLine("a\x82", "\x82", 0, &hit));
  EXPECT_STREQ(hit.start, "\x82");
  EXPECT_EQ(hit.end, hit.start + 1);
  EXPECT_FALSE(FindInLine("a\x81", "\x81\x73", 0, &hit));
  EXPECT_FALSE(FindInLine("\x81", "a", 0, &hit));
  EXPECT_FALSE(FindInLine("\x82\xA0", "\x82", 0, &hit)); // a whole あ is no lone lead byte
  // A lone 0x81 as the pattern: the marker ｜ (0x81 0x62) before it is still no candidate.
  ASSERT_TRUE(FindInLine("\x81\x62\x81\x08", "\x81", 0, &hit));
  EXPECT_STREQ(hit.start, "\x81\x08");
}

TEST(BuildMatchListTest, Hits) {
  struct Case {
    std::vector<const char*> lines; // UTF-8
    const char* pattern;
    int findLower;
    std::vector<Hit> hits;
  } cases[] = {
      {{"aaaa"}, "aa", 0, {{1, 0, 2}, {1, 1, 2}, {1, 2, 2}}},
      {{"aaa", "", "xaa"}, "aa", 0, {{1, 0, 2}, {1, 1, 2}, {3, 1, 2}}},
      {{"AB Ab ab aB"}, "ab", 0, {{1, 0, 2}, {1, 3, 2}, {1, 6, 2}, {1, 9, 2}}},
      {{"AB Ab ab aB"}, "ab", 1, {{1, 6, 2}}},
      {{"ＡＢ ab"}, "ＡＢ", 0, {{1, 0, 4}}},
      {{"｜漢字《かんじ》です", "漢字で"}, "漢字で", 0, {{1, 2, 16}, {2, 0, 6}}},
      {{"ああああ"},
       "ああ",
       0,
       {{1, 0, 4}, {1, 2, 4}, {1, 4, 4}}}, // by characters, never at a trail byte
      {{"あ《ああ》あ"}, "ああ", 0, {{1, 0, 12}}},
      {{"a｜a｜a"}, "aa", 0, {{1, 0, 4}, {1, 3, 4}}},
      {{"abc", "def"}, "cd", 0, {}}, // hits never cross lines
      {{"a《b》c"}, "a《b", 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.pattern) + " in " + c.lines[0]);
    std::vector<std::string> lines;
    for (const char* l : c.lines) lines.push_back(Sjis(l));
    Document doc(lines);
    Search search(c.findLower);
    search.current = 5;
    ASSERT_TRUE(BuildMatchList(doc.head(), search, Sjis(c.pattern).c_str()));
    ASSERT_NE(search.matches, nullptr);
    EXPECT_EQ(search.current, 0);
    EXPECT_TRUE(MatchListCheck(search));
    EXPECT_EQ(HitsOf(doc, search), c.hits);
    EXPECT_EQ(MatchCount(search), static_cast<int32_t>(c.hits.size()));
    EXPECT_EQ(CountElements(search.matches), static_cast<int32_t>(c.hits.size()));
  }
}

TEST(BuildMatchListTest, EmptyPatternKeepsTheListAndCurrent) {
  Document doc({"abab"});
  Search search;
  ASSERT_TRUE(BuildMatchList(doc.head(), search, "ab"));
  ASSERT_NE(StepMatch(search, 0), nullptr);
  ASSERT_NE(StepMatch(search, 0), nullptr);
  ListNode* before = search.matches;
  EXPECT_TRUE(BuildMatchList(doc.head(), search, ""));
  EXPECT_EQ(search.matches, before);
  EXPECT_EQ(search.current, 2);
  EXPECT_TRUE(BuildMatchList(doc.head(), search, nullptr));
  EXPECT_EQ(search.current, 2);
}

TEST(BuildMatchListTest, RebuildReplacesTheListAndClearEmptiesIt) {
  Document doc({"abcabc"});
  Search search;
  ASSERT_TRUE(BuildMatchList(doc.head(), search, "a"));
  StepMatch(search, 0);
  ASSERT_TRUE(BuildMatchList(doc.head(), search, "bc"));
  EXPECT_EQ(search.current, 0);
  EXPECT_EQ(HitsOf(doc, search), (std::vector<Hit>{{1, 1, 2}, {1, 4, 2}}));
  ClearMatches(search);
  EXPECT_EQ(search.matches, nullptr);
  EXPECT_EQ(search.current, -1);
  EXPECT_EQ(MatchCount(search), 0);
  EXPECT_EQ(StepMatch(search, 0), nullptr); // stepping without a list finds nothing
  EXPECT_EQ(search.current, -1);
}

// The hits of a document beyond one chunk of the store, in order and reachable in O(1).
TEST(BuildMatchListTest, ManyHitsInOrder) {
  std::vector<std::string> lines(3000, Sjis("あいあい"));
  Document doc(lines);
  Search search;
  ASSERT_TRUE(BuildMatchList(doc.head(), search, Sjis("あい").c_str()));
  ASSERT_EQ(MatchCount(search), 6000);
  EXPECT_TRUE(MatchListCheck(search));
  const SearchMatch* m = SelectMatch(search, 4001);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->line, NthNode(doc.head(), 2001));
  EXPECT_EQ(m->start, doc.Text(2001));
  m = SelectMatch(search, 6000);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->start, doc.Text(3000) + 4);
  EXPECT_EQ(static_cast<const SearchMatch*>(NthNode(search.matches, 6000)->payload), m);
}

// An allocator that fails from its n-th call on.
int s_allocationsLeft = 0;
void* FailingAllocator(size_t bytes) {
  if (s_allocationsLeft <= 0) return nullptr;
  --s_allocationsLeft;
  return AllocBlock(bytes);
}

// The store, its chunk table (16 chunks to begin with) and each chunk of 1024 hits are separate
// allocations; whichever fails, the build stops with a sound list of the hits before it.
TEST(BuildMatchListTest, OutOfMemoryStopsWithTheHitsSoFar) {
  std::vector<std::string> lines(20000, "xx");
  Document doc(lines);
  struct Case {
    int allowed;     // allocations that succeed
    bool hasList;    // the store itself was allocated
    int32_t matches; // hits kept
  } cases[] = {
      {0, false, 0},         // no store: no list, as before any search
      {1, true, 0},          // no chunk table
      {2, true, 0},          // no first chunk
      {3, true, 1024},       // no second chunk
      {18, true, 16 * 1024}, // the table cannot grow past 16 chunks
      {19, true, 16 * 1024}, // grown, but the 17th chunk fails
      {100, true, 40000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("allowed " + std::to_string(c.allowed));
    Search search;
    s_allocationsLeft = c.allowed;
    const bool complete = BuildMatchList(doc.head(), search, "x", FailingAllocator);
    EXPECT_EQ(complete, c.matches == 40000);
    EXPECT_EQ(search.matches != nullptr, c.hasList);
    EXPECT_EQ(search.current, 0);
    EXPECT_EQ(MatchCount(search), c.matches);
    EXPECT_TRUE(MatchListCheck(search));
    EXPECT_EQ(CountElements(search.matches), c.matches);
    const SearchMatch* last = SelectMatch(search, c.matches);
    if (c.matches > 0) {
      ASSERT_NE(last, nullptr);
      EXPECT_EQ(last->start, doc.Text((c.matches + 1) / 2) + (c.matches + 1) % 2);
    }
  }
}

// Steps: F is forwards (F3), B backwards (Shift+F3); each expects the match number or 0 for
// none, and the current index after the step.
TEST(StepMatchTest, Sequences) {
  struct Step {
    char direction;
    int match;
    int current;
  };
  struct Case {
    const char* name;
    int hits;
    int findReturn;
    std::vector<Step> steps;
  } cases[] = {
      {"no wrap, forwards past the end",
       3,
       0,
       {{'F', 1, 1}, {'F', 2, 2}, {'F', 3, 3}, {'F', 0, 3}, {'B', 2, 2}}},
      {"no wrap, backwards past the start",
       3,
       0,
       {{'F', 1, 1}, {'B', 0, 1}, {'F', 2, 2}, {'B', 1, 1}, {'B', 0, 1}}},
      {"no wrap, backwards first after a build", 3, 0, {{'B', 0, 1}, {'F', 2, 2}}},
      {"wrap at the end", 3, 1, {{'F', 1, 1}, {'F', 2, 2}, {'F', 3, 3}, {'F', 1, 1}}},
      {"wrap at the start", 3, 1, {{'F', 1, 1}, {'B', 3, 3}, {'B', 2, 2}, {'F', 3, 3}}},
      {"wrap, backwards first after a build", 3, 1, {{'B', 3, 3}, {'F', 1, 1}}},
      {"one hit, wrap", 1, 1, {{'F', 1, 1}, {'F', 1, 1}, {'B', 1, 1}}},
      {"one hit, no wrap", 1, 0, {{'F', 1, 1}, {'F', 0, 1}, {'B', 0, 1}, {'F', 0, 1}}},
      {"no hits, wrap", 0, 1, {{'F', 0, 0}, {'B', 0, 1}, {'F', 0, 1}}},
      {"no hits, no wrap", 0, 0, {{'F', 0, 0}, {'B', 0, 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Document doc({std::string(c.hits, 'q'), "r"});
    Search search(0, c.findReturn);
    ASSERT_TRUE(BuildMatchList(doc.head(), search, "q"));
    int n = 0;
    for (const Step& s : c.steps) {
      SCOPED_TRACE("step " + std::to_string(++n));
      const SearchMatch* m = StepMatch(search, s.direction == 'B' ? 1 : 0);
      if (s.match == 0) {
        EXPECT_EQ(m, nullptr);
      } else {
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->start, doc.Text(1) + s.match - 1);
      }
      EXPECT_EQ(search.current, s.current);
    }
  }
}

// A new search starts at the reader's place: forwards at the first hit at or after it,
// backwards at the last hit before it; past an end it wraps or fails as a step does.
TEST(AimMatchesAtTest, FromThePlace) {
  struct Case {
    int line, offset; // the place: 1-based line, byte offset in it
    char direction;
    int findReturn;
    int match; // 1-based match the first step gives; 0 for none
  } cases[] = {
      {1, 0, 'F', 0, 1}, {1, 1, 'F', 0, 2}, {1, 2, 'F', 0, 2}, {2, 0, 'F', 0, 3},
      {3, 0, 'F', 0, 3}, {3, 2, 'F', 0, 4}, {4, 0, 'F', 0, 0}, {4, 0, 'F', 1, 1},
      {1, 0, 'B', 0, 0}, {1, 0, 'B', 1, 4}, {1, 2, 'B', 0, 1}, {3, 1, 'B', 0, 2}, {3, 2, 'B', 0, 3},
      {3, 0, 'B', 0, 2}, {4, 0, 'B', 0, 4},
  };
  // Hits at (1, 0), (1, 2), (3, 1), (3, 4).
  Document doc({"qaqa", "aaaa", "aqaaq", "aaa"});
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.line) + ":" + std::to_string(c.offset) + c.direction);
    Search search(0, c.findReturn);
    ASSERT_TRUE(BuildMatchList(doc.head(), search, "q"));
    const int direction = c.direction == 'B' ? 1 : 0;
    AimMatchesAt(search, doc.head(), NthNode(doc.head(), c.line), doc.Text(c.line) + c.offset,
                 direction);
    const SearchMatch* m = StepMatch(search, direction);
    if (c.match == 0) {
      EXPECT_EQ(m, nullptr);
      continue;
    }
    ASSERT_NE(m, nullptr);
    const int starts[] = {0, 2, 1, 4};
    const int lines[] = {1, 1, 3, 3};
    EXPECT_EQ(m->line, NthNode(doc.head(), lines[c.match - 1]));
    EXPECT_EQ(m->start, doc.Text(lines[c.match - 1]) + starts[c.match - 1]);
  }
}

std::vector<std::string> AozoraFiles() {
  const std::string dir = std::string(SENDARA_CORPUS_DIR) + "/aozora";
  std::vector<std::string> files;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d)) {
      std::string name = e->d_name;
      if (name.size() > 4 && name.substr(name.size() - 4) == ".txt")
        files.push_back(dir + "/" + name);
    }
    closedir(d);
  }
  return files;
}

TEST(BuildMatchListTest, AgreesWithStrippedTextOnTheCorpus) {
  const std::vector<std::string> files = AozoraFiles();
  if (files.empty()) GTEST_SKIP() << "shared corpus not found at " << SENDARA_CORPUS_DIR;
  // Words that ruby often splits, frequent kana, punctuation; ASCII with and without folding.
  struct Pattern {
    std::string text;
    int findLower;
  };
  const std::vector<Pattern> patterns = {{Sjis("した"), 0}, {Sjis("ので"), 0}, {Sjis("、"), 0},
                                         {Sjis("奉行"), 0}, {Sjis("る」"), 0}, {Sjis("々"), 0},
                                         {"TH", 0},         {"TH", 1}};
  for (const std::string& f : files) {
    SCOPED_TRACE(f);
    std::ifstream in(f, std::ios::binary);
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::vector<std::string> lines = SplitLines(all);
    Document doc(lines);
    for (const Pattern& p : patterns) {
      Search search(p.findLower);
      ASSERT_TRUE(BuildMatchList(doc.head(), search, p.text.c_str()));
      ASSERT_TRUE(MatchListCheck(search));
      EXPECT_EQ(HitsOf(doc, search), match_oracle::Hits(lines, p.text, p.findLower == 0));
    }
  }
}

// Bytes that make the scans' hard cases likely: lead bytes, lone ones and ones before a byte that
// cannot trail, 《》 and ｜, the pattern's bytes, and trail bytes that are lead-range too.
std::string GeneratedLine(std::mt19937& random, size_t length) {
  static const char* const pieces[] = {"\x81", "\x81\x73", "\x81\x74", "\x81\x62", "\x82\xA0",
                                       "\x82\xA2", "\x88\x9F", "\xE0\x81", "\x95\x81",
                                       "\x81\x81", "a",        "A",        "1",
                                       "s",        "\xA0",     "\xFC",     "\x82"};
  std::string line;
  while (line.size() < length) line += pieces[random() % (sizeof pieces / sizeof pieces[0])];
  return line;
}

// The SSE2 scan stops where the byte-at-a-time one does, from every alignment and start, at the
// pattern's bytes and at the terminator, with lead bytes and pairs across the chunks.
TEST(CandidateScanTest, AgreesWithTheByteAtATimeScan) {
  std::mt19937 random(31);
  const CandidateKey keys[] = {{'a', 'A', 0, 0, 0},          {'a', 'a', 0, 0, 0},
                               {'a', 'A', 0, 's', 'S'},      {0x82, 0x82, 0xA0, 0, 0},
                               {0x82, 0x82, 0xA0, 0x82, 0x82}, {0x81, 0x81, 0x81, 0, 0},
                               {0x81, 0x81, 0, 0x73, 0x73},  {0x73, 0x73, 0, 'a', 'a'}};
  for (int round = 0; round < 400; ++round) {
    const std::string line = GeneratedLine(random, random() % 80);
    // A block of its own for each start, with the text ending anywhere in its last chunk.
    alignas(16) char buffer[160];
    for (size_t shift = 0; shift < 16; ++shift) {
      std::memset(buffer, 0x55, sizeof buffer);
      std::memcpy(buffer + shift, line.c_str(), line.size() + 1);
      for (size_t start = 0; start <= line.size(); ++start) {
        const char* p = buffer + shift + start;
        for (const CandidateKey& key : keys)
          ASSERT_EQ(NextCandidate(key, p) - p, NextCandidatePlain(key, p) - p)
              << "round " << round << ", shift " << shift << ", start " << start;
      }
    }
  }
}

// The search over generated lines finds what the oracle finds: hits start only at characters
// outside annotations, whatever the bytes around them.
TEST(BuildMatchListTest, AgreesWithStrippedTextOnGeneratedLines) {
  std::mt19937 random(27);
  const std::vector<std::string> patterns = {"a", "aA", "\x82\xA0", "\x82\xA0\x82\xA2", "s",
                                             "\x81\x81", "1a", "\xE0\x81", "as", "\x82\xA0" "a",
                                             "a\x82\xA2", "\x81"};
  for (int round = 0; round < 40; ++round) {
    std::vector<std::string> lines;
    for (int i = 0; i < 50; ++i) lines.push_back(GeneratedLine(random, random() % 120));
    Document doc(lines);
    for (const std::string& pattern : patterns) {
      for (const int findLower : {0, 1}) {
        SCOPED_TRACE("round " + std::to_string(round) + ", pattern " + pattern);
        Search search(findLower);
        ASSERT_TRUE(BuildMatchList(doc.head(), search, pattern.c_str()));
        ASSERT_TRUE(MatchListCheck(search));
        EXPECT_EQ(HitsOf(doc, search), match_oracle::Hits(lines, pattern, findLower == 0));
      }
    }
  }
}


// With the notes on, the search of lines with notes, ruby, gaiji and accent runs finds what the
// character walk finds: the scan's candidates at the notes' and annotations' edges, inside them,
// at lead bytes that pair with the byte after, and patterns that begin or end with 〓.
TEST(BuildMatchListTest, WithNotesAgreesWithTheCharacterWalk) {
  std::mt19937 random(41);
  std::vector<std::string> pieces;
  for (const char* utf8 : {"［＃", "］", "「", "」", "［＃「aあ」に傍点］", "［＃傍点］", "［＃傍点終わり］",
                           "※［＃「木＋靈」、第3水準1-86-29］", "※［＃二の字点、1-2-22］", "※", "〓",
                           "〔", "〕", "〔e`s〕", "e`", "《", "》", "｜", "あ", "い", "a", "A",
                           "s", "`", "1", "［＃「a《い》」は縦中横］", "［＃「《」に傍点］"})
    pieces.push_back(Sjis(utf8));
  for (const char* bytes : {"\x81", "\x82", "\xE0\x81", "\x95\x81", "\x81\x81", "\xA0", "\xFC"})
    pieces.push_back(bytes);
  std::vector<std::string> patterns = {"a",  "aA",       "as",        "e`s", "`s",
                                      "\x81", "\x81\x81", "\xE0\x81", "a\x81"};
  for (const char* utf8 : {"あ", "あい", "aあ", "〓", "〓a", "a〓", "あ〓い", "「", "」a", "［", "］",
                           "※", "〔e", "s〕", "a《い"})
    patterns.push_back(Sjis(utf8));
  for (int round = 0; round < 60; ++round) {
    std::vector<std::string> lines;
    for (int i = 0; i < 40; ++i) {
      std::string line;
      const size_t length = random() % 160;
      while (line.size() < length) line += pieces[random() % pieces.size()];
      lines.push_back(line);
    }
    // A marker before a lone lead byte; a 《 inside a note, its 》 after it; a gaiji before a
    // letter; an accent mark, which starts nothing.
    for (const std::string& line : {Sjis("｜") + "\x81" "1" + Sjis("［＃傍点］"),
                                    Sjis("［＃「《」に傍点］a》aい"), Sjis("あ※［＃二の字点、1-2-22］a"),
                                    Sjis("〔e`s〕［＃「s」に傍点］")})
      lines.push_back(line);
    Document doc(lines);
    for (const std::string& pattern : patterns) {
      for (const int findLower : {0, 1}) {
        SCOPED_TRACE("round " + std::to_string(round) + ", pattern " + pattern);
        Search search(findLower);
        ASSERT_TRUE(BuildMatchList(doc.head(), search, pattern.c_str(), AllocBlock, true));
        ASSERT_TRUE(MatchListCheck(search));
        EXPECT_EQ(HitsOf(doc, search), match_oracle::NotedHits(lines, pattern, findLower == 0));
      }
    }
  }
}

} // namespace
