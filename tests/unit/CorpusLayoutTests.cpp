// The column walk over every line of the real texts: counts against an independent greedy
// reference, and the invariants that tie counting, locating and finding together. Skips when
// the shared corpus is absent.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "AozoraFiles.h"
#include "LayoutFixture.h"
#include "TextLines.h"
#include "core/layout/ColumnMap.h"
#include "core/document/LineIndex.h"
#include "core/layout/PositionMap.h"
#include "core/layout/Ruby.h"

namespace {

// An independent reading of the rules: the line is first cut into items, then placed greedily.
struct Item {
  std::string first; // the character the break test looks at (《 for an annotation)
  size_t at;         // byte offset where the break test is applied
  int width;         // units taken; -1 for a tab
  bool room;
  size_t stands; // where the item stands: its closing 》 (or the end) for an annotation
  long ruby;     // offset of an annotation's ruby text, else -1
};

bool Lead(unsigned char b) { return (b >= 0x80 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }
bool Trail(unsigned char b) { return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC); }
size_t Step(const std::string& s, size_t i) {
  if (i >= s.size()) return i;
  return Lead(s[i]) && i + 1 < s.size() && Trail(s[i + 1]) ? i + 2 : i + 1;
}
std::string CharAt(const std::string& s, size_t i) {
  return s.substr(i, Lead(s[i]) && i + 1 < s.size() ? 2 : 1);
}

std::vector<Item> Items(const std::string& s) {
  std::vector<Item> items;
  for (size_t i = 0; i < s.size();) {
    if (s.compare(i, 2, "\x81\x73") == 0) {
      size_t j = i + 2;
      while (j < s.size() && s.compare(j, 2, "\x81\x74") != 0) j = Step(s, j);
      items.push_back({"\x81\x73", i, 0, false, j, static_cast<long>(i + 2)});
      i = Step(s, j);
    } else if (s.compare(i, 2, "\x81\x62") == 0) {
      items.push_back({"\x81\x62", i, 0, false, i, -1});
      i += 2;
    } else {
      items.push_back({CharAt(s, i), i, s[i] == '\t' ? -1 : Lead(s[i]) ? 2 : 1, true, i, -1});
      i = Step(s, i);
    }
  }
  return items;
}

std::set<std::string> Members(const std::string& set) {
  std::set<std::string> m;
  for (size_t i = 0; i < set.size(); i = Step(set, i)) m.insert(CharAt(set, i));
  return m;
}

// One step of the reference walk: the item, whether a column began before it, the row after it.
struct RefStep {
  Item item;
  bool broke;
  int row;
};

// The two rules that keep things whole, read independently of the walk: for each item that
// begins the base of a later annotation, the index of that annotation's item.
std::vector<long> BaseStarts(const std::string& s, const std::vector<Item>& items) {
  std::vector<long> opener(items.size(), -1);
  for (size_t i = 0; i < items.size(); ++i) {
    if (items[i].ruby < 0) continue;
    const int base = FindRubyBase(s.c_str(), static_cast<int>(items[i].ruby));
    for (size_t j = 0; base >= 0 && j < i; ++j)
      if (items[j].at == static_cast<size_t>(base)) opener[j] = static_cast<long>(i);
  }
  return opener;
}

bool IsPairChar(const std::string& c) {
  return c == "\x81\x63" || c == "\x81\x64" || c == "\x81\x5C"; // … ‥ ―
}

std::vector<RefStep> ReferenceWalk(const std::string& s, int height, int tab) {
  static const std::set<std::string> start = Members(DefaultStartSet()),
                                     end = Members(DefaultEndSet());
  std::vector<RefStep> steps;
  const std::vector<Item> items = Items(s);
  const std::vector<long> baseOf = BaseStarts(s, items);
  std::string lastPlaced;
  int run = 0; // how many of lastPlaced were placed in a row
  int row = 0;
  // Whether the base item k begins, begun at `row` in a column with `room` units below its
  // top, would be broken where it fits: it then begins the next column.
  auto baseMoves = [&](size_t k, int row, int room) {
    if (baseOf[k] < 0) return false;
    int r = row;
    bool plain = true;
    for (size_t j = k; j < static_cast<size_t>(baseOf[k]); ++j) {
      plain = plain && items[j].room && items[j].width > 0; // no markup, no tab
      r += items[j].width < 0 ? tab - r % tab : items[j].width;
    }
    return plain && r - row <= room && r > height;
  };
  auto pairMoves = [&](size_t k, int row, int room, bool second) {
    const Item& item = items[k];
    return IsPairChar(item.first) && item.room && s.compare(item.at + 2, 2, item.first) == 0 &&
           !second && room >= 4 && row + 4 > height;
  };
  for (size_t k = 0; k < items.size(); ++k) {
    const Item& item = items[k];
    bool breaks = false;
    if (row > 0) {
      // An opening run that would end at the column end moves; so does one before a base or a
      // pair that moves, where the two fit in a column.
      int width = 0;
      size_t j = k;
      for (; j < items.size() && items[j].room && end.count(items[j].first); ++j) {
        width += items[j].width;
        if (row + width >= height) {
          breaks = true;
          break;
        }
      }
      if (!breaks && width > 0) {
        while (j < items.size() && items[j].first == "\x81\x62") ++j; // markers
        breaks = j < items.size() && (baseMoves(j, row + width, height - width) ||
                                      pairMoves(j, row + width, height - width, false));
      }
    }
    if (row >= height && !start.count(item.first)) breaks = true;
    if (breaks && !item.room) {
      // No column begins with nothing but markup in it.
      bool placedAfter = false;
      for (size_t j = k + 1; j < items.size(); ++j) placedAfter = placedAfter || items[j].room;
      breaks = placedAfter;
    }
    if (!breaks && row > 0) breaks = baseMoves(k, row, height);
    if (!breaks && row > 0)
      breaks = pairMoves(k, row, height, lastPlaced == item.first && run % 2 == 1);
    if (breaks) row = 0;
    if (item.room) {
      row += item.width < 0 ? tab - row % tab : item.width;
      run = item.first == lastPlaced ? run + 1 : 1;
      lastPlaced = item.first;
    }
    steps.push_back({item, breaks, row});
  }
  return steps;
}

// The painter draws from these fields of each step: the item, the break, the row reached (a
// tab's blank cells are the rows it crossed) and an annotation's ruby text.
void ExpectWalkFollows(const ColumnLayout& layout, const std::string& line,
                       const std::vector<RefStep>& steps, const std::string& where) {
  const char* text = line.c_str();
  ColumnWalk w;
  StartColumnWalk(w, layout, text);
  size_t k = 0;
  for (; StepColumnWalk(w); ++k) {
    ASSERT_LT(k, steps.size()) << where;
    const RefStep& r = steps[k];
    ASSERT_EQ(w.item - text, static_cast<long>(r.item.stands)) << where << " step " << k;
    ASSERT_EQ(w.broke, r.broke) << where << " step " << k;
    ASSERT_EQ(w.row, r.row) << where << " step " << k;
    ASSERT_EQ(w.placed, r.item.room) << where << " step " << k;
    ASSERT_EQ(w.ruby ? w.ruby - text : -1, r.item.ruby) << where << " step " << k;
  }
  ASSERT_EQ(k, steps.size()) << where;
}

// Every step of the walk as an independent reading places it, and the counts that follow.
TEST(CorpusLayoutTest, ColumnCountsMatchAGreedyReference) {
  std::vector<std::string> files = AozoraFiles();
  if (files.empty()) GTEST_SKIP() << "shared corpus not found at " << AozoraDir();
  const struct { int height, tab; } layouts[] = {{10, 4}, {40, 4}, {81, 3}};
  for (const auto& shape : layouts) {
    const ColumnLayout layout = DefaultLayout(shape.height, shape.tab);
    for (const std::string& f : files) {
      int lineNumber = 0;
      for (const std::string& line : ReadLines(f)) {
        ++lineNumber;
        const std::string where =
            f + ":" + std::to_string(lineNumber) + " at " + std::to_string(shape.height);
        std::vector<RefStep> steps = ReferenceWalk(line, shape.height, shape.tab);
        int columns = 1;
        for (const RefStep& r : steps) columns += r.broke;
        ASSERT_EQ(CountColumns(layout, line.c_str()), columns) << where;
        ExpectWalkFollows(layout, line, steps, where);
        if (HasFatalFailure()) return;
      }
    }
  }
}

// On the real texts, with the notes on and off, no column but a line's last ends with an
// opening bracket, and no repeat mark ／＼ is split, where the column held something before the
// bracket and what followed it fits in a column with it.
TEST(CorpusLayoutTest, NoColumnEndsWithAnOpeningBracket) {
  std::vector<std::string> files = AozoraFiles();
  if (files.empty()) GTEST_SKIP() << "shared corpus not found at " << AozoraDir();
  static const std::set<std::string> end = Members(DefaultEndSet());
  for (int height : {40, 74}) {
    for (bool notes : {false, true}) {
      LayoutParams p{height, 4, DefaultStartSet().c_str(), DefaultEndSet().c_str()};
      p.notes = notes;
      const ColumnLayout layout = MakeLayout(p);
      int stranded = 0, split = 0;
      for (const std::string& f : files) {
        uint32_t block = 0;
        for (const std::string& line : ReadLines(f)) {
          ColumnWalk w;
          LineNotes held;
          StartLineWalk(w, layout, line.c_str(), block, held);
          block = NextBlockState(block, line.c_str());
          std::string last;   // the last placed character
          int runFrom = -1;   // row where the column's closing run of brackets begins
          bool slash = false; // the last placed character opened a repeat mark
          while (StepColumnWalk(w)) {
            if (w.broke && w.placed) {
              if (!last.empty() && end.count(last) && runFrom > 0) {
                ++stranded;
                ADD_FAILURE() << f << ": " << line.substr(0, 80) << " at " << height;
              }
              const std::string ch = CharAt(line, static_cast<size_t>(w.item - line.c_str()));
              if (notes && slash && ch == "\x81\x5F") ++split;
            }
            if (!w.placed) continue;
            const std::string ch = CharAt(line, static_cast<size_t>(w.item - line.c_str()));
            if (w.kind != WalkItem::Text || !end.count(ch)) {
              runFrom = -1;
            } else if (runFrom < 0 || (w.broke)) {
              runFrom = w.at;
            }
            last = w.kind == WalkItem::Text ? ch : "";
            slash = ch == "\x81\x5E";
          }
        }
      }
      EXPECT_EQ(stranded, 0) << "at " << height << (notes ? ", notes" : "");
      EXPECT_EQ(split, 0) << "at " << height << (notes ? ", notes" : "");
    }
  }
}

// Locating each sampled character gives its column and end row, finding at that column and
// the row above its end gives the character back, and the line's last column is its count.
// With ruby spaced too, as the program lays out.
TEST(CorpusLayoutTest, CountLocateAndFindAgree) {
  std::vector<std::string> files = AozoraFiles();
  if (files.empty()) GTEST_SKIP() << "shared corpus not found at " << AozoraDir();
  for (bool spaced : {false, true}) {
    LayoutParams params{40, 4, DefaultStartSet().c_str(), DefaultEndSet().c_str()};
    if (spaced) {
      params.textHalf = 8;
      params.rubyHalf = 4;
    }
    const ColumnLayout layout = MakeLayout(params);
    for (const std::string& f : files) {
      SCOPED_TRACE(f + (spaced ? ", ruby spaced" : ""));
      LineList* head = NewLineList();
      ColumnMap* map = NewColumnMap();
      for (const std::string& line : ReadLines(f)) AppendNode(head, Record(line));
      RecountAllColumns(layout, head, map, head);
      ASSERT_TRUE(LineIndexCheck(head));
      int expectedFirst = 1;
      for (ListNode* node = head->next; node; node = node->next) {
        const char* text = static_cast<const LineRecord*>(node->payload)->text;
        int columns = ColumnsOfLine(head, map, node);
        int first = FirstColumnOfLine(head, map, node);
        ASSERT_EQ(first, expectedFirst);
        expectedFirst += columns;
        ASSERT_EQ(LocateInColumns(layout, head, map, node, text + std::strlen(text)).column,
                  first + columns - 1);
        ASSERT_EQ(FindCharInLine(layout, text, columns, -1), nullptr);
        if (*text) {
          ASSERT_NE(FindCharInLine(layout, text, columns - 1, -1), nullptr);
        }

        std::vector<ColumnWalk> placed;
        std::vector<int> columnOf;
        ColumnWalk w;
        StartColumnWalk(w, layout, text);
        int column = 0;
        while (StepColumnWalk(w)) {
          if (w.broke) ++column;
          if (w.placed) {
            placed.push_back(w);
            columnOf.push_back(column);
          }
        }
        ASSERT_EQ(column + 1, columns);
        size_t stride = placed.size() / 8 + 1;
        for (size_t i = 0; i < placed.size();
             i += (i + 1 == placed.size() || i + stride < placed.size()) ? stride
                                                                         : placed.size() - 1 - i) {
          ColumnRow at = LocateInColumns(layout, head, map, node, placed[i].item);
          ASSERT_EQ(at.column, first + columnOf[i]);
          ASSERT_EQ(at.row, placed[i].row);
          ASSERT_EQ(FindCharInLine(layout, text, columnOf[i], at.row - 1), placed[i].item);
        }
      }
      ASSERT_EQ(TotalColumns(map), expectedFirst - 1);
      FreeLineList(head);
      FreeColumnMap(map);
    }
  }
}

} // namespace

// On texts no other test reads, at 20 and 37 cells with the notes on and ruby spaced, as the
// program lays them out: no column that a break ends holds an opening bracket last, no break
// splits a repeat mark 〳〵 or 〴〵, and where two rubies stand side by side (the second's base
// right after the first's 》) each is whole in the rows the walk gives it, inside the column,
// and apart from the other.
TEST(CorpusLayoutTest, HeldOutTextsKeepBracketsRepeatMarksAndAdjacentRubiesWhole) {
  if (AozoraFiles().empty()) GTEST_SKIP() << "shared corpus not found at " << AozoraDir();
  const char* const names[] = {"asakusa_koen_21_ruby_1427.txt",
                               "dokubo_43684_ruby_24734.txt",
                               "gingatetsudo_no_yoru_456_ruby_145.txt",
                               "hashire_merosu_1567_ruby_4948.txt",
                               "kyo_no_nihon_no_bunka_mondai_3466_ruby_7712.txt",
                               "terada_hikaku_gengogaku_2345_ruby_4623.txt",
                               "tomurai_kikansha_1264_ruby_32718.txt",
                               "yume_juya_799_ruby_6024.txt"};
  const std::set<std::string> opening = Members(DefaultEndSet());
  long breaks = 0, repeats = 0, adjacent = 0; // what the check looked at
  for (int cells : {20, 37}) {
    LayoutParams params{2 * cells, 4, DefaultStartSet().c_str(), DefaultEndSet().c_str()};
    params.notes = true;
    params.textHalf = 8;
    params.rubyHalf = 4;
    const ColumnLayout layout = MakeLayout(params);
    for (const char* name : names) {
      uint32_t block = 0;
      const std::vector<std::string> lines = ReadLines(AozoraDir() + "/" + name);
      for (size_t n = 0; n < lines.size(); ++n) {
        const char* text = lines[n].c_str();
        const std::string where = std::string(name) + ":" + std::to_string(n + 1) + " at " +
                                  std::to_string(cells) + " cells";
        ColumnWalk w;
        LineNotes notes;
        StartLineWalk(w, layout, text, block, notes);
        block = NextBlockState(block, text);
        const char* last = nullptr; // the column's last placed item
        bool repeat = false;        // it is the first cell of a repeat mark
        struct Ruby {
          int column, from, to, need;
          long end; // past its 》
        } before{-1, 0, 0, 0, -1};
        int column = 0;
        while (StepColumnWalk(w)) {
          if (w.broke) {
            ++breaks;
            EXPECT_FALSE(last && w.kind != WalkItem::Figure && opening.count(CharAt(text, last - text)))
                << where << ": a column ends with " << CharAt(text, last - text);
            EXPECT_FALSE(repeat) << where << ": a repeat mark split";
            ++column;
          }
          if (w.placed) {
            bool voiced = false;
            repeat = w.kind == WalkItem::Text && !w.raw &&
                     RepeatMarkAt(w.item, w.item + strnlen(w.item, 6), &voiced) > 0;
            repeats += repeat;
            last = w.kind == WalkItem::Text ? w.item : nullptr;
          }
          if (!w.ruby || w.baseAt < 0) continue;
          const long ruby = w.ruby - text;
          const Ruby r{column, w.rubyFrom, w.rubyTo, layout.rubyUnits[std::min<long>(
                                                         w.item - w.ruby, ColumnLayout::kRubyTable - 1)],
                       *w.item ? w.item - text + 2 : w.item - text};
          const bool fits = r.need <= layout.rowsInUnits && w.row - w.baseAt <= layout.rowsInUnits;
          long after = before.end; // a ｜ may begin the second base
          while (after >= 0 && std::strncmp(text + after, "\x81\x62", 2) == 0) after += 2;
          if (after == FindRubyBase(text, static_cast<int>(ruby)) && fits) {
            ++adjacent;
            EXPECT_GE(r.to - r.from, r.need) << where << ": a ruby cut";
            EXPECT_TRUE(r.from >= 0 && r.to <= layout.rowsInUnits) << where << ": a ruby outside";
            if (before.column == r.column) {
              EXPECT_LE(before.to, r.from) << where << ": rubies meet";
            }
          }
          before = r;
        }
      }
    }
  }
  std::printf("held-out texts: %ld breaks, %ld repeat marks, %ld adjacent rubies checked\n", breaks,
              repeats, adjacent);
  EXPECT_GT(adjacent, 0);
  EXPECT_GT(repeats, 0);
}
