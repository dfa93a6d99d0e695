// The line list's index against plain walks of the list: random documents, relayouts and
// appends must give exactly what walking the links gives.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "LayoutFixture.h"
#include "core/document/LineIndex.h"
#include "core/layout/PositionMap.h"

namespace {

// The reference: the mapping and list operations as walks from the head, written apart from
// the code under test.
int Cols(const ListNode* n) {
  return n->payload ? static_cast<const LineRecord*>(n->payload)->columns : 0;
}

int RefTotal(const ListNode* head) {
  int t = 0;
  for (const ListNode* n = head; n; n = n->next) t += Cols(n);
  return t;
}

int RefFirst(const ListNode* head, const ListNode* line) {
  if (!line) return 0;
  int c = 1;
  for (const ListNode* n = head; n; n = n->next) {
    if (n == line) return c;
    c += Cols(n);
  }
  return 0;
}

ListNode* RefFind(ListNode* head, int& n) {
  int acc = 0;
  for (ListNode* node = head; node; node = node->next) {
    if (acc + Cols(node) >= n) {
      n = acc;
      return node;
    }
    acc += Cols(node);
  }
  return nullptr;
}

ListNode* RefNth(ListNode* head, int i) {
  if (i < 0) return nullptr;
  ListNode* n = head;
  while (n && i-- > 0) n = n->next;
  return n;
}

int RefCount(const ListNode* head) {
  int c = 0;
  for (const ListNode* n = head->next; n; n = n->next) ++c;
  return c;
}

LineRecord* Record(const std::string& text) {
  auto r = static_cast<LineRecord*>(AllocBlock(sizeof(LineRecord)));
  r->text = static_cast<char*>(AllocBlock(text.size() + 1));
  std::memcpy(r->text, text.c_str(), text.size() + 1);
  return r;
}

std::string RandomLine(std::mt19937& rng) {
  static const std::vector<std::string> pieces = {
      Sjis("あ"), Sjis("漢字"), Sjis("。"), Sjis("」"), Sjis("「"), Sjis("（"), Sjis("《かんじ》"),
      Sjis("｜"), Sjis("》"),   Sjis("《"), "\t",       "a",        "12",       " ",
      "\xB1",     "\x95\x5C",   "\x82"};
  std::string line;
  int kind = rng() % 10;
  if (kind == 0) return line; // empty lines are common
  int length = kind < 8 ? rng() % 12 : rng() % 120;
  for (int i = 0; i < length; ++i) line += pieces[rng() % pieces.size()];
  return line;
}

ColumnLayout RandomLayout(std::mt19937& rng) {
  int rows = 2 + static_cast<int>(rng() % 30);
  int tab = 1 + static_cast<int>(rng() % 8);
  if (rng() % 4 == 0) return MakeLayout(LayoutParams{rows, tab, nullptr, nullptr});
  return DefaultLayout(rows, tab);
}

// Every answer of the index against the walk. `stranger` is a node of another list.
void ExpectAgreement(LineList* head, const ListNode* stranger, bool everyColumn) {
  ASSERT_TRUE(LineIndexCheck(head));
  int total = RefTotal(head);
  ASSERT_EQ(TotalColumns(head), total);
  int count = RefCount(head);
  ASSERT_EQ(CountElements(head), count);
  for (int i = -1; i <= count + 1; ++i) ASSERT_EQ(NthNode(head, i), RefNth(head, i)) << i;
  for (ListNode* n = head; n; n = n->next) ASSERT_EQ(FirstColumnOfLine(head, n), RefFirst(head, n));
  ASSERT_EQ(FirstColumnOfLine(head, nullptr), 0);
  ASSERT_EQ(FirstColumnOfLine(head, stranger), 0);
  ListNode local{nullptr, nullptr};
  ASSERT_EQ(FirstColumnOfLine(head, &local), 0);
  int step = everyColumn ? 1 : total / 97 + 1;
  for (int c = -2; c <= total + 2; c += (c > 2 && c < total - 2) ? step : 1) {
    int a = c, b = c;
    ASSERT_EQ(FindLineByColumn(head, a), RefFind(head, b)) << c;
    ASSERT_EQ(a, b) << c;
  }
  for (int c : {INT_MIN, INT_MAX}) {
    int a = c, b = c;
    ASSERT_EQ(FindLineByColumn(head, a), RefFind(head, b));
    ASSERT_EQ(a, b);
  }
}

// Appends as the view receives loaded lines: append, then count the new line.
void AppendLines(const ColumnLayout& layout, LineList* head, std::mt19937& rng, int lines) {
  for (int i = 0; i < lines; ++i) {
    ListNode* node = AppendNode(head, Record(RandomLine(rng)));
    ASSERT_NE(node, nullptr);
    RecountAllColumns(layout, head, node);
  }
}

TEST(LineIndexTest, RandomDocumentsAgreeWithTheWalk) {
  for (unsigned seed = 1; seed <= 40; ++seed) {
    SCOPED_TRACE(seed);
    std::mt19937 rng(seed);
    ColumnLayout layout = RandomLayout(rng);
    LineList* head = NewLineList();
    LineList* other = NewLineList(); // a second document alive at the same time
    AppendLines(layout, other, rng, 3);
    ExpectAgreement(head, other->next, true); // a list holding only its head
    for (int round = 0; round < 12; ++round) {
      switch (rng() % 5) {
      case 0: // a relayout of the whole list
        layout = RandomLayout(rng);
        RecountAllColumns(layout, head, head);
        break;
      case 1: // a recount from a line in the middle, as if only those counts changed
      {
        layout = RandomLayout(rng);
        int count = CountElements(head);
        ListNode* from = RefNth(head, 1 + static_cast<int>(rng() % (count + 1)));
        RecountAllColumns(layout, head, from); // past the end: null, nothing happens
        if (from) break;
        RecountAllColumns(layout, head, head);
        break;
      }
      case 2: // lines appended but not counted yet: their zero counts are what the walk sees
        for (int i = static_cast<int>(rng() % 4); i >= 0; --i)
          AppendNode(head, Record(RandomLine(rng)));
        ExpectAgreement(head, other->next, true);
        RecountAllColumns(layout, head, head);
        break;
      default:
        AppendLines(layout, head, rng, static_cast<int>(rng() % 30));
        break;
      }
      ExpectAgreement(head, other->next, true);
      ASSERT_TRUE(LineIndexCheck(other));
    }
    FreeLineList(other);
    ExpectAgreement(head, nullptr, true);
    FreeLineList(head);
  }
}

TEST(LineIndexTest, LongDocumentsAcrossManyChunks) {
  std::mt19937 rng(99);
  LineList* head = NewLineList();
  AppendLines(DefaultLayout(20), head, rng, 5000);
  ExpectAgreement(head, nullptr, false);
  const ColumnLayout layout = DefaultLayout(6, 2);
  RecountAllColumns(layout, head, NthNode(head, 1)); // the relayout of the view
  ExpectAgreement(head, nullptr, false);
  RecountAllColumns(layout, head, NthNode(head, 4000));
  AppendLines(layout, head, rng, 1500);
  ExpectAgreement(head, nullptr, false);
  FreeLineList(head);
}

TEST(LineIndexTest, CheckCatchesCountsChangedBehindItsBack) {
  LineList* head = NewLineList();
  std::mt19937 rng(5);
  // Sums are kept per group of 32 lines: line 20 lies in a full group, whose sum is kept.
  AppendLines(DefaultLayout(10), head, rng, 3000);
  ASSERT_EQ(TotalColumns(head), RefTotal(head));
  auto record = static_cast<LineRecord*>(NthNode(head, 20)->payload);
  record->columns += 3;
  EXPECT_FALSE(LineIndexCheck(head));
  LineIndexColumnsChanged(head, NthNode(head, 20));
  EXPECT_TRUE(LineIndexCheck(head));
  EXPECT_EQ(TotalColumns(head), RefTotal(head));
  // A link changed behind its back.
  ListNode* saved = NthNode(head, 30)->next;
  NthNode(head, 30)->next = nullptr;
  EXPECT_FALSE(LineIndexCheck(head));
  NthNode(head, 30)->next = saved;
  EXPECT_TRUE(LineIndexCheck(head));
  FreeLineList(head);
}

TEST(LineIndexTest, HostileCountsStillMatchTheWalk) {
  const ColumnLayout layout = DefaultLayout(10);
  LineList* head = NewLineList();
  std::mt19937 rng(6);
  AppendLines(layout, head, rng, 1100); // line 10 lies in a full chunk, whose sum is kept
  for (int32_t bad : {-5, 0, -1}) {
    auto record = static_cast<LineRecord*>(NthNode(head, 10)->payload);
    record->columns = bad;
    LineIndexColumnsChanged(head, NthNode(head, 10));
    ExpectAgreement(head, nullptr, true);
  }
  RecountAllColumns(layout, head, NthNode(head, 10));
  ExpectAgreement(head, nullptr, true);
  // A record count large enough to overflow an int sum: the index clamps instead.
  static_cast<LineRecord*>(NthNode(head, 3)->payload)->columns = INT_MAX;
  LineIndexColumnsChanged(head, NthNode(head, 3));
  EXPECT_EQ(TotalColumns(head), INT_MAX);
  int n = INT_MAX;
  EXPECT_EQ(FindLineByColumn(head, n), NthNode(head, 3));
  EXPECT_EQ(n, FirstColumnOfLine(head, NthNode(head, 3)) - 1);
  FreeLineList(head);
}

// A node of another document, handed to a list's recount or mapping, changes and finds nothing.
TEST(LineIndexTest, ANodeOfAnotherListLeavesTheIndexAlone) {
  const ColumnLayout layout = DefaultLayout(10);
  LineList* head = NewLineList();
  LineList* other = NewLineList();
  std::mt19937 rng(7);
  AppendLines(layout, head, rng, 1100); // line 4 lies in a full chunk, whose sum is kept
  AppendLines(layout, other, rng, 10);
  const int before = TotalColumns(head);
  ASSERT_EQ(TotalColumns(head), RefTotal(head)); // the sums are filled
  static_cast<LineRecord*>(NthNode(head, 4)->payload)->columns += 7;
  LineIndexColumnsChanged(other, NthNode(head, 4));
  EXPECT_EQ(TotalColumns(other), RefTotal(other));
  EXPECT_EQ(TotalColumns(head), before); // not told: the stale sum stands, and Check sees it
  EXPECT_FALSE(LineIndexCheck(head));
  LineIndexColumnsChanged(head, NthNode(head, 4));
  EXPECT_TRUE(LineIndexCheck(head));
  const int counted = static_cast<const LineRecord*>(head->next->payload)->columns;
  RecountAllColumns(DefaultLayout(4), other, head->next); // counts nothing
  EXPECT_EQ(static_cast<const LineRecord*>(head->next->payload)->columns, counted);
  EXPECT_TRUE(LineIndexCheck(head));
  EXPECT_TRUE(LineIndexCheck(other));
  EXPECT_EQ(FirstColumnOfLine(head, other->next), 0);
  EXPECT_EQ(FirstColumnOfLine(other, head->next), 0);
  FreeLineList(other);
  FreeLineList(head);
}

} // namespace
