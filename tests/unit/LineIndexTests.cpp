// The line list's index against plain walks of the list: random documents, relayouts and
// appends must give exactly what walking the links gives.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "LayoutFixture.h"
#include "document/LineIndex.h"
#include "layout/PositionMap.h"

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

void RandomLayout(std::mt19937& rng) {
  int rows = 2 + static_cast<int>(rng() % 30);
  int tab = 1 + static_cast<int>(rng() % 8);
  if (rng() % 4 == 0)
    SetLayoutParams(LayoutParams{rows, tab, nullptr, nullptr});
  else
    InstallLayout(rows, tab);
}

// Every answer of the index against the walk. `stranger` is a node of another list.
void ExpectAgreement(ListNode* head, const ListNode* stranger, bool everyColumn) {
  ASSERT_TRUE(LineIndexCheck(head));
  ASSERT_NE(FindLineIndex(head), nullptr);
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
void AppendLines(ListNode* head, std::mt19937& rng, int lines) {
  for (int i = 0; i < lines; ++i) {
    ListNode* node = AppendNode(head, Record(RandomLine(rng)));
    ASSERT_NE(node, nullptr);
    RecountAllColumns(node);
  }
}

TEST(LineIndexTest, RandomDocumentsAgreeWithTheWalk) {
  for (unsigned seed = 1; seed <= 40; ++seed) {
    SCOPED_TRACE(seed);
    std::mt19937 rng(seed);
    RandomLayout(rng);
    ListNode* head = NewLineList();
    ListNode* other = NewLineList(); // a second document alive at the same time
    AppendLines(other, rng, 3);
    ExpectAgreement(head, other->next, true); // a list holding only its head
    for (int round = 0; round < 12; ++round) {
      switch (rng() % 5) {
      case 0: // a relayout of the whole list
        RandomLayout(rng);
        RecountAllColumns(head);
        break;
      case 1: // a recount from a line in the middle, as if only those counts changed
      {
        RandomLayout(rng);
        int count = CountElements(head);
        ListNode* from = RefNth(head, 1 + static_cast<int>(rng() % (count + 1)));
        RecountAllColumns(from); // past the end: null, nothing happens
        if (from) break;
        RecountAllColumns(head);
        break;
      }
      case 2: // lines appended but not counted yet: their zero counts are what the walk sees
        for (int i = static_cast<int>(rng() % 4); i >= 0; --i)
          AppendNode(head, Record(RandomLine(rng)));
        ExpectAgreement(head, other->next, true);
        RecountAllColumns(head);
        break;
      default:
        AppendLines(head, rng, static_cast<int>(rng() % 30));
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
  InstallLayout(20);
  ListNode* head = NewLineList();
  AppendLines(head, rng, 5000);
  ExpectAgreement(head, nullptr, false);
  InstallLayout(6, 2);
  RecountAllColumns(NthNode(head, 1)); // the relayout of the view
  ExpectAgreement(head, nullptr, false);
  RecountAllColumns(NthNode(head, 4000));
  AppendLines(head, rng, 1500);
  ExpectAgreement(head, nullptr, false);
  FreeLineList(head);
}

TEST(LineIndexTest, CheckCatchesCountsChangedBehindItsBack) {
  InstallLayout(10);
  ListNode* head = NewLineList();
  std::mt19937 rng(5);
  AppendLines(head, rng, 50);
  ASSERT_EQ(TotalColumns(head), RefTotal(head));
  auto record = static_cast<LineRecord*>(NthNode(head, 20)->payload);
  record->columns += 3;
  EXPECT_FALSE(LineIndexCheck(head));
  LineIndexColumnsChanged(NthNode(head, 20));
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
  InstallLayout(10);
  ListNode* head = NewLineList();
  std::mt19937 rng(6);
  AppendLines(head, rng, 40);
  for (int32_t bad : {-5, 0, -1}) {
    auto record = static_cast<LineRecord*>(NthNode(head, 10)->payload);
    record->columns = bad;
    LineIndexColumnsChanged(NthNode(head, 10));
    ExpectAgreement(head, nullptr, true);
  }
  RecountAllColumns(NthNode(head, 10));
  ExpectAgreement(head, nullptr, true);
  // A record count large enough to overflow an int sum: the index clamps instead.
  static_cast<LineRecord*>(NthNode(head, 3)->payload)->columns = INT_MAX;
  LineIndexColumnsChanged(NthNode(head, 3));
  EXPECT_EQ(TotalColumns(head), INT_MAX);
  int n = INT_MAX;
  EXPECT_EQ(FindLineByColumn(head, n), NthNode(head, 3));
  EXPECT_EQ(n, FirstColumnOfLine(head, NthNode(head, 3)) - 1);
  FreeLineList(head);
}

TEST(LineIndexTest, RecountOfAnotherListLeavesTheIndexAlone) {
  InstallLayout(10);
  ListNode* head = NewLineList();
  ListNode* plain = NewList();
  std::mt19937 rng(7);
  AppendLines(head, rng, 10);
  AppendLines(plain, rng, 10);
  int before = TotalColumns(head);
  InstallLayout(4);
  RecountAllColumns(plain);
  EXPECT_EQ(TotalColumns(head), before);
  EXPECT_TRUE(LineIndexCheck(head));
  EXPECT_EQ(FindLineIndex(plain), nullptr);
  EXPECT_EQ(FirstColumnOfLine(head, plain->next), 0);
  EXPECT_EQ(FirstColumnOfLine(plain, head->next), 0);
  FreeLineList(plain);
  FreeLineList(head);
}

TEST(LineIndexTest, ATurnedOffIndexLeavesTheWalk) {
  InstallLayout(10);
  ListNode* head = NewLineList();
  std::mt19937 rng(8);
  AppendLines(head, rng, 20);
  ListNode* moved = UnlinkNode(head, NthNode(head, 5));
  ASSERT_NE(moved, nullptr);
  EXPECT_EQ(FindLineIndex(head), nullptr);
  InsertAfter(NthNode(head, 10), moved);
  AppendLines(head, rng, 5);
  EXPECT_EQ(CountElements(head), 25);
  EXPECT_EQ(TotalColumns(head), RefTotal(head));
  for (ListNode* n = head; n; n = n->next) ASSERT_EQ(FirstColumnOfLine(head, n), RefFirst(head, n));
  for (int c = -2; c <= RefTotal(head) + 2; ++c) {
    int a = c, b = c;
    ASSERT_EQ(FindLineByColumn(head, a), RefFind(head, b));
    ASSERT_EQ(a, b);
  }
  EXPECT_TRUE(LineIndexCheck(head));
  FreeLineList(head);
}

} // namespace
