// The view's column map against plain references: generated counts appended in batches, changed
// in place and cut back must give exactly the sums, first columns and lookups of a vector walked
// from its start; counted from a line list, the counts are the column walk's.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "LayoutFixture.h"
#include "TextLines.h"
#include "core/document/LineIndex.h"
#include "core/layout/ColumnMap.h"

namespace {

// The reference: counts of lines 1.. in a vector, and the answers as walks from the start.
struct Reference {
  std::vector<int32_t> counts;

  int64_t Total() const {
    int64_t t = 0;
    for (int32_t c : counts) t += c;
    return t;
  }
  int First(int32_t line) const { // 1 + the columns before it; the head's is 1
    int64_t c = 1;
    for (int32_t i = 1; i < line; ++i) c += counts[i - 1];
    return c > INT_MAX ? INT_MAX : static_cast<int>(c);
  }
  int32_t Find(int& n) const {
    if (n <= 0) {
      n = 0;
      return 0;
    }
    int64_t acc = 0;
    for (size_t i = 0; i < counts.size(); ++i) {
      if (acc + counts[i] >= n) {
        n = static_cast<int>(acc);
        return static_cast<int32_t>(i + 1);
      }
      acc += counts[i];
    }
    return -1;
  }
};

int Clamp(int64_t v) { return v > INT_MAX ? INT_MAX : static_cast<int>(v); }

void ExpectAgreement(const ColumnMap* map, const Reference& ref, bool everyColumn) {
  ASSERT_TRUE(ColumnMapCheck(map));
  const int32_t lines = static_cast<int32_t>(ref.counts.size());
  ASSERT_EQ(ColumnMapLines(map), lines);
  const int total = Clamp(ref.Total());
  ASSERT_EQ(TotalColumns(map), total);
  ASSERT_EQ(ColumnMapFirstColumn(map, -1), 0);
  ASSERT_EQ(ColumnMapFirstColumn(map, lines + 1), 0);
  ASSERT_EQ(LineColumns(map, -1), 0);
  ASSERT_EQ(LineColumns(map, lines + 1), 0);
  int64_t first = 1; // the reference's first column, walked along
  for (int32_t line = 0; line <= lines; ++line) {
    ASSERT_EQ(LineColumns(map, line), line >= 1 ? ref.counts[line - 1] : 0) << line;
    ASSERT_EQ(ColumnMapFirstColumn(map, line), Clamp(first)) << line;
    if (line >= 1) first += ref.counts[line - 1];
  }
  const int64_t step = everyColumn ? 1 : total / 97 + 1;
  const int64_t last = static_cast<int64_t>(total) + 2 < INT_MAX ? total + 2 : INT_MAX;
  for (int64_t c = -2; c <= last; c += (c > 2 && c < total - 2) ? step : 1) {
    int a = static_cast<int>(c), b = static_cast<int>(c);
    ASSERT_EQ(ColumnMapFindLine(map, a), ref.Find(b)) << c;
    ASSERT_EQ(a, b) << c;
  }
  for (int c : {INT_MIN, INT_MAX}) {
    int a = c, b = c;
    ASSERT_EQ(ColumnMapFindLine(map, a), ref.Find(b));
    ASSERT_EQ(a, b);
  }
}

std::vector<int32_t> RandomCounts(std::mt19937& rng, int n) {
  std::vector<int32_t> counts(static_cast<size_t>(n));
  for (int32_t& c : counts) c = rng() % 8 == 0 ? static_cast<int32_t>(rng() % 40) : 1 + rng() % 3;
  return counts;
}

TEST(ColumnMapTest, GeneratedCountsAgreeWithTheReference) {
  for (unsigned seed = 1; seed <= 16; ++seed) {
    SCOPED_TRACE(seed);
    std::mt19937 rng(seed);
    ColumnMap* map = NewColumnMap();
    ASSERT_NE(map, nullptr);
    Reference ref;
    ExpectAgreement(map, ref, true); // nothing held yet
    for (int round = 0; round < 14; ++round) {
      switch (rng() % 5) {
      case 0: { // one line's count changes
        if (ref.counts.empty()) break;
        const int32_t line = 1 + static_cast<int32_t>(rng() % ref.counts.size());
        const int32_t c = static_cast<int32_t>(rng() % 9);
        SetLineColumns(map, line, c);
        ref.counts[line - 1] = c;
        break;
      }
      case 1: { // a stretch counted again in place, as a relayout's threads write it
        if (ref.counts.empty()) break;
        const int32_t from = 1 + static_cast<int32_t>(rng() % ref.counts.size());
        for (int32_t line = from; line <= static_cast<int32_t>(ref.counts.size());) {
          int32_t room = 0;
          int32_t* at = ColumnsInPlace(map, line, &room);
          ASSERT_NE(at, nullptr);
          ASSERT_GT(room, 0);
          for (int32_t k = 0; k < room; ++k, ++line) at[k] = ref.counts[line - 1] = 1 + rng() % 5;
        }
        ColumnsChangedFrom(map, from);
        break;
      }
      case 2: { // cut back, or grown with lines of no column yet
        const int32_t lines = static_cast<int32_t>(rng() % (ref.counts.size() + 50));
        ASSERT_TRUE(ResizeColumnMap(map, lines));
        ref.counts.resize(static_cast<size_t>(lines), 0);
        break;
      }
      default: { // a batch appended, small or across chunks
        const int n =
            rng() % 3 == 0 ? static_cast<int>(rng() % 9000) : static_cast<int>(rng() % 70);
        const std::vector<int32_t> batch = RandomCounts(rng, n);
        ASSERT_TRUE(AppendColumns(map, batch.data(), n));
        ref.counts.insert(ref.counts.end(), batch.begin(), batch.end());
        break;
      }
      }
      ExpectAgreement(map, ref, ref.counts.size() < 400);
    }
    FreeColumnMap(map);
  }
}

TEST(ColumnMapTest, HostileCountsAreClampedAndNotOverrun) {
  ColumnMap* map = NewColumnMap();
  Reference ref;
  const std::vector<int32_t> batch = {1, -5, 3, INT32_MAX, 2, -1};
  ASSERT_TRUE(AppendColumns(map, batch.data(), static_cast<int32_t>(batch.size())));
  ref.counts = {1, 0, 3, INT32_MAX, 2, 0}; // below 0 is kept as 0
  ExpectAgreement(map, ref, false);
  int n = INT_MAX;
  EXPECT_EQ(ColumnMapFindLine(map, n), 4);
  EXPECT_EQ(n, 4);
  EXPECT_FALSE(AppendColumns(map, batch.data(), -1));
  EXPECT_FALSE(ResizeColumnMap(map, -1));
  SetLineColumns(map, 0, 9); // the head and lines it does not hold: nothing happens
  SetLineColumns(map, 7, 9);
  int32_t room = 5;
  EXPECT_EQ(ColumnsInPlace(map, 7, &room), nullptr);
  EXPECT_EQ(room, 0);
  ExpectAgreement(map, ref, false);
  FreeColumnMap(map);
  // No map answers nothing.
  EXPECT_EQ(TotalColumns(nullptr), 0);
  n = 3;
  EXPECT_EQ(ColumnMapFindLine(nullptr, n), -1);
}

// Lines counted into the map are the column walk's counts, by node, whichever line the count
// begins at; a node of another list counts nothing.
TEST(ColumnMapTest, RecountFromALineListIsTheWalksCount) {
  std::mt19937 rng(11);
  static const std::vector<std::string> pieces = {Sjis("あ"), Sjis("漢字"), Sjis("。"),
                                                  Sjis("「"), Sjis("《かんじ》"), "\t", "a"};
  LineList* lines = NewLineList();
  LineList* other = NewLineList();
  AppendNode(other, Record("x"));
  for (int i = 0; i < 5000; ++i) {
    std::string text;
    for (int k = rng() % 60; k > 0; --k) text += pieces[rng() % pieces.size()];
    AppendNode(lines, Record(text));
  }
  ColumnMap* map = NewColumnMap();
  for (int rows : {20, 7, 40}) {
    const ColumnLayout layout = DefaultLayout(rows);
    ASSERT_TRUE(RecountAllColumns(layout, lines, map, NthNode(lines, rows == 7 ? 3000 : 0)));
    if (rows == 7) {
      ASSERT_TRUE(RecountAllColumns(layout, lines, map, lines));
    }
    Reference ref;
    for (const ListNode* n = lines->next; n; n = n->next)
      ref.counts.push_back(CountColumns(layout, LineRecordOf(n)->text));
    ExpectAgreement(map, ref, false);
    EXPECT_EQ(ColumnMapGeneration(map), layout.generation);
    int c = ref.First(4321);
    EXPECT_EQ(FindLineByColumn(lines, map, c), NthNode(lines, 4321));
    EXPECT_EQ(FirstColumnOfLine(lines, map, NthNode(lines, 4321)), ref.First(4321));
    EXPECT_EQ(ColumnsOfLine(lines, map, NthNode(lines, 17)), ref.counts[16]);
    EXPECT_EQ(FirstColumnOfLine(lines, map, other->next), 0);
    EXPECT_EQ(ColumnsOfLine(lines, map, other->next), 0);
  }
  const int total = TotalColumns(map);
  EXPECT_TRUE(RecountAllColumns(DefaultLayout(3), other, map, lines->next)); // counts nothing
  EXPECT_EQ(TotalColumns(map), total);
  FreeColumnMap(map);
  FreeLineList(other);
  FreeLineList(lines);
}

// Page breaks pad by where they stand: two break lines sharing one record, as the loader shares
// a repeated line's, each take their own padding.
TEST(ColumnMapTest, PageBreaksSharingARecordPadByTheirOwnPlace) {
  LayoutParams params{20, 4, nullptr, nullptr};
  params.notes = 1;
  params.pageStep = 5;
  const ColumnLayout layout = MakeLayout(params);
  LineList* lines = NewLineList();
  std::string long_line;
  for (int i = 0; i < 25; ++i) long_line += Sjis("あ"); // 3 columns
  LineRecord* text = Record(long_line);
  LineRecord* page = Record(Sjis("［＃改ページ］"));
  AppendNode(lines, text);
  AppendNode(lines, page);
  AppendNode(lines, page);
  AppendNode(lines, text);
  ColumnMap* map = NewColumnMap();
  ASSERT_TRUE(RecountAllColumns(layout, lines, map, lines));
  // Line 2 stands at column 4 and pads to 7 (2 + 5); line 3 then stands at 7 and pads to 12.
  EXPECT_EQ(LineColumns(map, 1), 3);
  EXPECT_EQ(LineColumns(map, 2), 3);
  EXPECT_EQ(LineColumns(map, 3), 5);
  EXPECT_EQ(FirstColumnOfLine(lines, map, NthNode(lines, 4)), 12);
  // The loader's way: counted alone, then padded where they stand.
  const int32_t alone[] = {3, 1, 1, 3};
  ASSERT_TRUE(ResizeColumnMap(map, 0));
  ASSERT_TRUE(AppendColumns(map, alone, 4));
  PadPageBreaks(layout, lines, map, lines->next);
  EXPECT_EQ(FirstColumnOfLine(lines, map, NthNode(lines, 4)), 12);
  FreeColumnMap(map);
  NthNode(lines, 3)->payload = nullptr; // each record is freed once
  NthNode(lines, 4)->payload = nullptr;
  FreeLineList(lines);
}

} // namespace
