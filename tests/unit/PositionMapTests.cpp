// Position mapping: column numbers to lines and back, and places inside a line.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "LayoutFixture.h"
#include "TextLines.h"
#include "core/layout/ColumnMap.h"
#include "core/document/LineIndex.h"
#include "core/layout/PositionMap.h"

namespace {

// あいうえおかき (2 columns at 5 rows) and いろは (1 column).
class TwoLines : public ::testing::Test {
protected:
  void SetUp() override {
    head = NewLineList();
    map = NewColumnMap();
    first = AppendNode(head, Record(Sjis("あいうえおかき")));
    second = AppendNode(head, Record(Sjis("いろは")));
    RecountAllColumns(layout, head, map, first);
  }
  void TearDown() override {
    EXPECT_TRUE(LineIndexCheck(head));
    FreeLineList(head);
    FreeColumnMap(map);
  }
  const ColumnLayout layout = DefaultLayout(10);
  LineList* head;
  ColumnMap* map;
  ListNode* first;
  ListNode* second;
};

TEST_F(TwoLines, ColumnNumbersOfLines) {
  EXPECT_EQ(TotalColumns(map), 3);
  EXPECT_EQ(FirstColumnOfLine(head, map, first), 1);
  EXPECT_EQ(FirstColumnOfLine(head, map, second), 3);
  EXPECT_EQ(FirstColumnOfLine(head, map, head), 1);
  ListNode stray{nullptr, nullptr};
  EXPECT_EQ(FirstColumnOfLine(head, map, &stray), 0);
  EXPECT_EQ(FirstColumnOfLine(head, map, nullptr), 0);

  struct Case {
    int n;
    ListNode* line;
    int after;
  } cases[] = {{1, first, 0},   {2, first, 0}, {3, second, 2},
               {4, nullptr, 4}, {0, head, 0},  {-1, head, 0}};
  for (const Case& c : cases) {
    int n = c.n;
    EXPECT_EQ(FindLineByColumn(head, map, n), c.line) << c.n;
    EXPECT_EQ(n, c.after) << c.n;
  }
}

TEST_F(TwoLines, LocateCharacters) {
  const char* text = TextOf(first);
  struct Case {
    int offset;
    int column, row;
  } cases[] = {{10, 2, 2}, {0, 1, 2}, {8, 1, 10}, {12, 2, 4}, {14, 2, 4}, {100, 2, 4}};
  for (const Case& c : cases) {
    ColumnRow at = LocateInColumns(layout, head, map, first, text + c.offset);
    EXPECT_EQ(at.column, c.column) << c.offset;
    EXPECT_EQ(at.row, c.row) << c.offset;
  }
  ColumnRow at = LocateInColumns(layout, head, map, second, TextOf(second) + 2);
  EXPECT_EQ(at.column, 3);
  EXPECT_EQ(at.row, 4);
  at = LocateInColumns(layout, head, map, nullptr, text);
  EXPECT_EQ(at.column, 0);
  EXPECT_EQ(at.row, 0);
  at = LocateInColumns(layout, head, map, head, text); // holds no record
  EXPECT_EQ(at.column, 0);
  EXPECT_EQ(at.row, 0);
}

TEST_F(TwoLines, FindPositions) {
  const char* text = TextOf(first);
  struct Case {
    int index, row;
    ListNode* line;
    const char* p;
  } cases[] = {
      {1, 0, first, text + 10}, // か
      {1, 3, first, text + 12}, // き
      {1, 4, first, nullptr},   // below the end of the line's last column
      {1, 40, first, nullptr},
      {0, 30, first, text + 8}, // the first column's last character, お
      {0, 0, first, text},
      {0, 1, first, text},
      {0, 2, first, text + 2},
      {0, -1, first, text},
      {2, 0, second, TextOf(second)},
      {2, 5, second, TextOf(second) + 4},
      {3, 0, nullptr, nullptr},
      {-1, 0, head, nullptr},
      {INT32_MAX, 0, nullptr, nullptr},
      {INT32_MIN, 0, head, nullptr},
  };
  for (const Case& c : cases) {
    const char* p = "sentinel";
    EXPECT_EQ(FindPosition(layout, head, map, c.index, c.row, p), c.line)
        << c.index << " " << c.row;
    EXPECT_EQ(p, c.p) << c.index << " " << c.row;
  }
}

TEST(PositionMapTest, EmptyLineIsOneColumn) {
  const ColumnLayout layout = DefaultLayout(10);
  LineList* head = NewLineList();
  ColumnMap* map = NewColumnMap();
  ListNode* empty = AppendNode(head, Record(""));
  RecountAllColumns(layout, head, map, head);
  EXPECT_EQ(TotalColumns(map), 1);
  for (int k = -1; k <= 1; ++k)
    for (int row = -1; row <= 3; ++row)
      EXPECT_EQ(FindCharInLine(layout, TextOf(empty), k, row), nullptr);
  ColumnRow at = LocateInColumns(layout, head, map, empty, TextOf(empty));
  EXPECT_EQ(at.column, 1);
  EXPECT_EQ(at.row, 0);
  FreeLineList(head);
  FreeColumnMap(map);
}

TEST(PositionMapTest, AnnotationsAndMarkersAreItemsWithoutRoom) {
  const ColumnLayout layout = DefaultLayout(10);
  const std::string line = Sjis("漢字《かんじ》です｜あ");
  const char* t = line.c_str();
  // Bytes: 漢 0, 字 2, 《かんじ》 4..13 (closer at 12), で 14, す 16, ｜ 18, あ 20.
  // Rows: 漢 0-2, 字 2-4, the annotation at 4, で 4-6, す 6-8, the marker at 8, あ 8-10.
  EXPECT_EQ(FindCharInLine(layout, t, 0, 3), t + 2);
  EXPECT_EQ(FindCharInLine(layout, t, 0, 4), t + 14); // で: the annotation takes no room
  EXPECT_EQ(FindCharInLine(layout, t, 0, -1), t);
  EXPECT_EQ(FindCharInLine(layout, t, 0, 8), t + 20); // あ after the marker
  EXPECT_EQ(FindCharInLine(layout, t, 0, 10), nullptr);
  EXPECT_EQ(FindCharInLine(layout, t, 1, 0), nullptr); // beyond the line's columns

  LineList* head = NewLineList();
  ColumnMap* map = NewColumnMap();
  ListNode* node = AppendNode(head, Record(line));
  RecountAllColumns(layout, head, map, node);
  const char* text = TextOf(node);
  ColumnRow at = LocateInColumns(layout, head, map, node, text + 6); // inside the ruby text
  EXPECT_EQ(at.column, 1);
  EXPECT_EQ(at.row, 4);                                // where the annotation stands
  at = LocateInColumns(layout, head, map, node, text + 18); // the marker
  EXPECT_EQ(at.row, 8);
  FreeLineList(head);
  FreeColumnMap(map);
}

TEST(PositionMapTest, LastItemOfAColumnEndedBeforeTheRow) {
  const ColumnLayout layout = DefaultLayout(10);
  // あいうえお fills column 0; 。 hangs to 12; column 1 is か.
  const std::string line = Sjis("あいうえお。か");
  const char* t = line.c_str();
  EXPECT_EQ(FindCharInLine(layout, t, 0, 11), t + 10);
  EXPECT_EQ(FindCharInLine(layout, t, 0, 12),
            t + 10); // the column ended before row 12: its last item
  EXPECT_EQ(FindCharInLine(layout, t, 1, 1), t + 12);
  EXPECT_EQ(FindCharInLine(layout, t, 1, 2), nullptr);
  const std::string ruby = Sjis("あいう漢字《かんじ》。");
  t = ruby.c_str();
  EXPECT_EQ(FindCharInLine(layout, t, 0, 20), t + 8);  // 字: the annotation begins column 1
  EXPECT_EQ(FindCharInLine(layout, t, 1, -1), t + 18); // the annotation as the column's first item
  EXPECT_EQ(FindCharInLine(layout, t, 1, 0), t + 20);
}

// Every character that takes room maps back to itself through the two directions.
TEST(PositionMapTest, LocateAndFindAreInverse) {
  const char* lines[] = {"あいうえおかきくけこさしすせそ", "彼は「ありがとう」と言った。それから、",
                         "漢字《かんじ》の｜読み《よみ》方\tと12タブ",
                         "aあいうえおabcdefghijklmnop", "（（（（（（あいうえおかきくけこ」」」」"};
  for (int rows : {2, 4, 10, 11, 40}) {
    const ColumnLayout layout = DefaultLayout(rows, 3);
    LineList* head = NewLineList();
    ColumnMap* map = NewColumnMap();
    for (const char* l : lines) AppendNode(head, Record(Sjis(l)));
    RecountAllColumns(layout, head, map, head);
    for (ListNode* node = head->next; node; node = node->next) {
      const char* text = TextOf(node);
      int first = FirstColumnOfLine(head, map, node);
      ColumnWalk w;
      StartColumnWalk(w, layout, text);
      int column = 0;
      while (StepColumnWalk(w)) {
        if (w.broke) ++column;
        if (!w.placed) continue;
        ColumnRow at = LocateInColumns(layout, head, map, node, w.item);
        ASSERT_EQ(at.column, first + column);
        ASSERT_EQ(at.row, w.row);
        // The row just above the character's end is inside it.
        const char* p = nullptr;
        ASSERT_EQ(FindPosition(layout, head, map, at.column - 1, at.row - 1, p), node);
        ASSERT_EQ(p, w.item) << rows << " " << (w.item - text);
      }
      ASSERT_EQ(column + 1, ColumnsOfLine(head, map, node));
    }
    FreeLineList(head);
    FreeColumnMap(map);
  }
}

} // namespace
