// The column walk with notes on: hidden markup, gaiji and 縦中横 cells, indents, foot alignment,
// headings, page-break padding, and the plain walk when notes are off.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "LayoutFixture.h"
#include "TextLines.h"
#include "core/layout/ColumnMap.h"
#include "core/document/LineIndex.h"
#include "core/layout/ColumnBreaker.h"
#include "core/layout/Headings.h"
#include "core/layout/PlainText.h"
#include "core/search/Matches.h"
#include "core/layout/PositionMap.h"
#include "core/text/SjisChar.h"

namespace {

ColumnLayout NotesLayout(bool on, int rowsInUnits = 10, int pageStep = 0) {
  LayoutParams p{rowsInUnits, 4, DefaultStartSet().c_str(), DefaultEndSet().c_str()};
  p.notes = on;
  p.pageStep = pageStep;
  return MakeLayout(p);
}

struct Column {
  std::string text; // the bytes from the item that began the column up to the next column
  int startRow;     // row where its first placed item begins
  int endRow;       // row position after its last item
  bool operator==(const Column& o) const {
    return text == o.text && startRow == o.startRow && endRow == o.endRow;
  }
};

std::ostream& operator<<(std::ostream& os, const Column& c) {
  return os << "{" << c.text.size() << " bytes, " << c.startRow << ".." << c.endRow << "}";
}

std::vector<Column> Layout(const ColumnLayout& layout, const std::string& line, uint32_t block,
                           std::string* bold = nullptr) {
  std::vector<Column> columns{{"", -1, 0}};
  ColumnWalk w;
  LineNotes notes;
  StartLineWalk(w, layout, line.c_str(), block, notes);
  for (;;) {
    const char* p = w.next;
    if (!StepColumnWalk(w)) break;
    if (w.broke) columns.push_back({"", -1, 0});
    Column& c = columns.back();
    c.text.append(p, w.next);
    if (w.placed && c.startRow < 0) c.startRow = w.at;
    c.endRow = w.row;
    if (bold && w.bold && w.placed) bold->append(p, w.next);
  }
  EXPECT_EQ(static_cast<int>(columns.size()), CountColumns(layout, line.c_str(), block));
  return columns;
}

// The line with ruby markup dropped, as the copy without notes gives it (this test's lines hold
// no 《 or ｜ outside ruby markup).
std::string LineWithoutRuby(const std::string& line) {
  std::string out;
  const std::string open = Sjis("《"), close = Sjis("》"), bar = Sjis("｜");
  for (size_t i = 0; i < line.size();) {
    const size_t n = NextChar(line.c_str() + i) - (line.c_str() + i);
    const std::string ch = line.substr(i, n);
    if (ch == open) {
      i = line.find(close, i);
      i = i == std::string::npos ? line.size() : i + close.size();
      continue;
    }
    if (ch != bar) out += ch;
    i += n;
  }
  return out;
}

uint32_t Block(uint8_t indent, uint8_t wrap, uint8_t raise = 0, uint8_t flags = 0) {
  return PackBlockState(BlockState{indent, wrap, raise, flags});
}

TEST(NotedWalkTest, ColumnsAtFiveRows) {
  const ColumnLayout layout = NotesLayout(true);
  struct Case {
    const char* line; // UTF-8
    uint32_t block;
    std::vector<Column> columns; // UTF-8 texts
  } cases[] = {
      // markup takes no cell; a broken note is text
      {"あ［＃注記］いう", 0, {{"あ［＃注記］いう", 0, 6}}},
      {"あ［＃傍点", 0, {{"あ［＃傍点", 0, 10}}},
      {"［＃傍点］い", 0, {{"［＃傍点］", 0, 10}, {"い", 0, 2}}},
      // 字下げ: a line note, 折り返して, 改行天付き, a block, a line note over the block
      {"［＃２字下げ］あいうえおか", 0, {{"［＃２字下げ］あいう", 4, 10}, {"えおか", 4, 10}}},
      {"［＃２字下げ、折り返して１字下げ］あいうえお",
       0,
       {{"［＃２字下げ、折り返して１字下げ］あいう", 4, 10}, {"えお", 2, 6}}},
      {"［＃改行天付き、折り返して１字下げ］あいうえおかき",
       0,
       {{"［＃改行天付き、折り返して１字下げ］あいうえお", 0, 10}, {"かき", 2, 6}}},
      {"あいうえ", Block(2, 2), {{"あいう", 4, 10}, {"え", 4, 6}}},
      {"［＃１字下げ］あいうえ", Block(3, 3), {{"［＃１字下げ］あいうえ", 2, 10}}},
      {"あ", Block(9, 9), {{"あ", 8, 10}}}, // one cell always remains
      // 地付き and 字上げ: the rest ends at the foot, or in the next column where it does not fit
      {"あ［＃地付き］いう", 0, {{"あ［＃地付き］いう", 0, 10}}},
      {"［＃地付き］いう", 0, {{"［＃地付き］いう", 6, 10}}},
      {"あ［＃地から１字上げ］い", 0, {{"あ［＃地から１字上げ］い", 0, 8}}},
      {"あいうえ［＃地から１字上げ］かき",
       0,
       {{"あいうえ［＃地から１字上げ］", 0, 8}, {"かき", 4, 8}}},
      {"いう", Block(0, 0, 0, kBlockFoot), {{"いう", 6, 10}}},
      {"いう", Block(0, 0, 2, kBlockFoot), {{"いう", 2, 6}}},
      // a rest longer than a column ends each of its columns at the raised foot
      {"［＃地から１字上げ］あいうえおかきくけ",
       0,
       {{"［＃地から１字上げ］あいうえ", 0, 8}, {"おかきく", 0, 8}, {"け", 6, 8}}},
      {"［＃地付き］あいうえおかき", 0, {{"［＃地付き］あいうえお", 0, 10}, {"かき", 6, 10}}},
      {"あ［＃地から１字上げ］いうえおかきくけこ",
       0,
       {{"あ［＃地から１字上げ］いうえ", 0, 8}, {"おかきく", 0, 8}, {"けこ", 4, 8}}},
      {"あいうえおかき", Block(0, 0, 1, kBlockFoot), {{"あいうえ", 0, 8}, {"おかき", 2, 8}}},
      // a gaiji is one cell; 縦中横 sets one to four half-width characters or two digits in one
      {"あ※［＃「木＋靈」、第3水準1-86-29］い",
       0,
       {{"あ※［＃「木＋靈」、第3水準1-86-29］い", 0, 6}}},
      {"12［＃「12」は縦中横］あ", 0, {{"12［＃「12」は縦中横］あ", 0, 4}}},
      {"1［＃「1」は縦中横］あ", 0, {{"1［＃「1」は縦中横］あ", 0, 4}}},
      {"１２［＃「１２」は縦中横］", 0, {{"１２［＃「１２」は縦中横］", 0, 2}}},
      {"12345［＃「12345」は縦中横］", 0, {{"12345［＃「12345」は縦中横］", 0, 5}}},
      {"１２３［＃「１２３」は縦中横］", 0, {{"１２３［＃「１２３」は縦中横］", 0, 6}}},
      {"［＃縦中横］!?［＃縦中横終わり］", 0, {{"［＃縦中横］!?［＃縦中横終わり］", 0, 2}}},
      // the repeat marks take two cells, the voiced one too, with or without notes in the line
      {"あ／＼い", 0, {{"あ／＼い", 0, 8}}},
      {"あいう／″＼え", 0, {{"あいう／″＼", 0, 10}, {"え", 0, 2}}},
      {"あいうえ／″＼", 0, {{"あいうえ", 0, 8}, {"／″＼", 0, 4}}}, // never split
      {"［＃２字下げ］あ／″＼［＃「あ」に傍点］",
       0,
       {{"［＃２字下げ］あ／″＼［＃「あ」に傍点］", 4, 10}}},
      {"あ／″＼", Block(1, 1), {{"あ／″＼", 2, 8}}},
      // no mark: ″ without ／, ／″ without ＼, and ″＼ after a ／ that is no character of the line
      // (the trail byte of 梶, 0x8A 0x81, then ^)
      {"あ″＼", 0, {{"あ″＼", 0, 6}}},
      {"あ／″い", 0, {{"あ／″い", 0, 8}}},
      {"梶^″＼", 0, {{"梶^″＼", 0, 7}}},
      // a base the library marks with ｜ is kept whole across a change of class
      {"あいうえ｜に着《につ》", 0, {{"あいうえ｜", 0, 8}, {"に着《につ》", 0, 4}}},
      {"あいうえ｜滔々《とうとう》", 0, {{"あいうえ｜", 0, 8}, {"滔々《とうとう》", 0, 4}}},
      {"あいうえ｜※［＃「勹＜夕」、第3水準1-14-76］々《じゅんじゅん》",
       0,
       {{"あいうえ｜", 0, 8}, {"※［＃「勹＜夕」、第3水準1-14-76］々《じゅんじゅん》", 0, 4}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    std::vector<Column> expected;
    for (const Column& e : c.columns) expected.push_back({Sjis(e.text), e.startRow, e.endRow});
    EXPECT_EQ(Layout(layout, Sjis(c.line), c.block), expected);
  }
}

TEST(NotedWalkTest, OffWalksAsBefore) {
  const ColumnLayout layout = NotesLayout(false);
  const std::string line = Sjis("［＃２字下げ］あ");
  ColumnWalk w;
  LineNotes notes;
  StartLineWalk(w, layout, line.c_str(), Block(2, 2), notes);
  EXPECT_EQ(w.notes, nullptr);
  EXPECT_EQ(CountColumns(layout, line.c_str(), Block(2, 2)), 2); // 8 cells of markup and text
  // ／″＼ is three characters again: 6 cells after あいう.
  EXPECT_EQ(CountColumns(layout, Sjis("あいう／″＼").c_str()), 2);
  // The plain markup rule: the base is the run of one class before the opener, whatever ｜.
  const std::vector<Column> plain{{Sjis("あいうえ｜に"), 0, 10}, {Sjis("着《につ》"), 0, 2}};
  EXPECT_EQ(Layout(layout, Sjis("あいうえ｜に着《につ》"), 0), plain);
}

TEST(NotedWalkTest, HeadingsAreBold) {
  const ColumnLayout layout = NotesLayout(true, 40);
  struct Case {
    const char* line;
    uint32_t block;
    const char* bold;
  } cases[] = {
      {"［＃８字下げ］［＃中見出し］大岡｜越前《えちぜん》［＃中見出し終わり］本文", 0, "大岡越前"},
      {"序の一［＃「序の一」は大見出し］本文", 0, "序の一"},
      {"上［＃「上」は同行小見出し］本文", 0, "上"},
      {"見出し", Block(0, 0, 0, 2 << kBlockHeadingShift), "見出し"},
      {"本文［＃中見出し］", 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    std::string bold;
    Layout(layout, Sjis(c.line), c.block, &bold);
    EXPECT_EQ(bold, Sjis(c.bold));
  }
}

TEST(NotedWalkTest, PageBreaksPadToThePageStep) {
  const ColumnLayout layout = NotesLayout(true, 10, 4);
  LineList* head = NewLineList();
  ColumnMap* map = NewColumnMap();
  for (const char* text : {"あ", "［＃改ページ］", "い", "［＃改丁］", "［＃改ページ］本文", "う"})
    AppendNode(head, Record(Sjis(text)));
  RecountAllColumns(layout, head, map, head);
  std::vector<int> first;
  for (ListNode* n = head->next; n; n = n->next) first.push_back(FirstColumnOfLine(head, map, n));
  // い at 6 = 2 + 4; the break after it at 7 pads to 10; a note before text is no page break
  EXPECT_EQ(first, (std::vector<int>{1, 2, 6, 7, 10, 11}));
  // Appending counts the new line alone, as the loader does.
  ListNode* last = AppendNode(head, Record(Sjis("［＃改見開き］")));
  RecountAllColumns(layout, head, map, last);
  ListNode* after = AppendNode(head, Record(Sjis("え")));
  RecountAllColumns(layout, head, map, after);
  EXPECT_EQ(FirstColumnOfLine(head, map, after), 14);
  EXPECT_TRUE(LineIndexCheck(head));
  RecountAllColumns(NotesLayout(false, 10, 4), head, map, head);
  EXPECT_EQ(FirstColumnOfLine(head, map, after), 11); // the markup as text: 1+2+1+1+2+1+2 before it
  FreeLineList(head);
  FreeColumnMap(map);
}

// The loader counts each line alone and the receiver pads the page breaks of each batch from
// where the batch stands: the columns come out as one recount of the whole list gives them.
TEST(NotedWalkTest, PaddingTheBreaksOfLinesCountedAloneAgreesWithTheRecount) {
  const std::vector<const char*> texts = {"あ",   "［＃改ページ］",    "い",         "［＃改丁］",
                                          "う",   "［＃改見開き］",    "［＃改段］", "えお",
                                          "かき", "［＃改ページ］本文"};
  for (bool notes : {true, false}) {
    SCOPED_TRACE(notes ? "notes on" : "notes off");
    const ColumnLayout layout = NotesLayout(notes, 2, 4);
    LineList* whole = NewLineList();
    ColumnMap* wholeMap = NewColumnMap();
    LineList* batched = NewLineList();
    ColumnMap* batchedMap = NewColumnMap();
    for (const char* text : texts) AppendNode(whole, Record(Sjis(text)));
    RecountAllColumns(layout, whole, wholeMap, whole);
    // Batches of three lines, then one, then the rest.
    const size_t ends[] = {3, 4, texts.size()};
    size_t i = 0;
    for (size_t end : ends) {
      ListNode* first = nullptr;
      for (; i < end; ++i) {
        LineRecord* r = Record(Sjis(texts[i]));
        const int32_t columns = CountColumns(layout, r->text, r->block);
        ASSERT_TRUE(AppendColumns(batchedMap, &columns, 1));
        ListNode* node = AppendNode(batched, r);
        if (!first) first = node;
      }
      PadPageBreaks(layout, batched, batchedMap, first);
    }
    for (ListNode *a = whole->next, *b = batched->next; a && b; a = a->next, b = b->next)
      EXPECT_EQ(ColumnsOfLine(whole, wholeMap, a), ColumnsOfLine(batched, batchedMap, b))
          << LineRecordOf(a)->text;
    EXPECT_EQ(TotalColumns(batchedMap), TotalColumns(wholeMap));
    EXPECT_TRUE(LineIndexCheck(batched));
    FreeLineList(whole);
    FreeColumnMap(wholeMap);
    FreeLineList(batched);
    FreeColumnMap(batchedMap);
  }
}

TEST(NotedWalkTest, BlockStateFollowsTheLines) {
  const ColumnLayout layout = NotesLayout(true);
  LineList* head = NotedLineList({Sjis("［＃ここから２字下げ］"), Sjis("あいうえ"),
                                  Sjis("［＃ここで字下げ終わり］"), Sjis("あいうえ")});
  ColumnMap* map = NewColumnMap();
  RecountAllColumns(layout, head, map, head);
  std::vector<int> columns;
  for (ListNode* n = head->next; n; n = n->next) columns.push_back(ColumnsOfLine(head, map, n));
  EXPECT_EQ(columns, (std::vector<int>{1, 2, 1, 1}));
  // The mapping walks as the count does: the second line's い sits in its first column.
  const char* text = LineRecordOf(head->next->next)->text;
  EXPECT_EQ(LocateInColumns(layout, head, map, head->next->next, text + 2).column, 2);
  EXPECT_EQ(LocateInColumns(layout, head, map, head->next->next, text + 6).column, 3);
  const char* p = nullptr;
  EXPECT_EQ(FindPosition(layout, head, map, 2, 4, p), head->next->next);
  EXPECT_EQ(p, text + 6); // え, after the indent of the second column
  FreeLineList(head);
  FreeColumnMap(map);
}

} // namespace

namespace {

// The copy and the search read a line as it is drawn: notes left out, a gaiji as 〓.
TEST(NotedTextTest, CopyAndSearchSeeTheTextAsDrawn) {
  struct Case {
    const char* line;    // UTF-8
    int from;            // the copy's start: characters of the line skipped
    const char* copy;    // with notes on (a gaiji as it stands, for the clipboard's conversions)
    const char* pattern; // found once with notes on
    int rawHits;         // and this often with them off
  } cases[] = {
      {"猫［＃「猫」に傍点］が※［＃「木＋靈」、第3水準1-86-29］いる", 0,
       "猫が※［＃「木＋靈」、第3水準1-86-29］いる", "猫が〓い", 0},
      {"［＃中見出し］大岡｜越前《えちぜん》［＃中見出し終わり］", 0, "大岡越前", "岡越", 1},
      {"吾輩は猫である［＃「吾輩」に傍点］", 3, "猫である", "である", 1},
      {"本文［＃傍点", 0, "本文［＃傍点", "文［＃傍", 1}, // broken: text (found either way)
      {"（［＃割り注］注記［＃割り注終わり］）", 0, "（注記）", "（注記）", 0},
      {"［＃ここで割り注終わり］）本文", 0, "）本文", "）本", 1}, // a 割り注 block's end
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const std::string line = Sjis(c.line);
    LineList* head = NewLineList();
    ColumnMap* map = NewColumnMap();
    ListNode* node = AppendNode(head, Record(line));
    const char* text = LineRecordOf(node)->text;
    const char* from = text;
    for (int i = 0; i < c.from; ++i) from = NextChar(from);
    char* copied = ExtractPlainText(node, from, node, nullptr, nullptr, true);
    ASSERT_NE(copied, nullptr);
    EXPECT_EQ(std::string(copied), Sjis(c.copy));
    FreeBlock(copied);
    char* raw = ExtractPlainText(node, text, node, nullptr, nullptr, false);
    EXPECT_EQ(std::string(raw), LineWithoutRuby(line));
    FreeBlock(raw);

    SearchState search{nullptr, -1, 0, 1};
    ASSERT_TRUE(BuildMatchList(head, search, Sjis(c.pattern).c_str(), AllocBlock, true));
    EXPECT_EQ(MatchCount(search), 1);
    EXPECT_TRUE(MatchListCheck(search));
    ASSERT_TRUE(BuildMatchList(head, search, Sjis(c.pattern).c_str(), AllocBlock, false));
    EXPECT_EQ(MatchCount(search), c.rawHits);
    ClearMatches(search);
    FreeLineList(head);
    FreeColumnMap(map);
  }
}

} // namespace

namespace {

bool CollectHeading(void* context, const Heading& h) {
  static_cast<std::vector<std::pair<std::string, std::string>>*>(context)->push_back(
      {h.text, h.at});
  return true;
}

// The table of contents: every heading in text order, as drawn, with where it begins.
// A block's end note with text after it: the text is drawn outside the block, not bold and not
// indented, and so are the lines after it.
TEST(NotedWalkTest, TheTextAfterABlockEndNoteIsOutsideTheBlock) {
  const ColumnLayout layout = NotesLayout(true, 20, 4);
  struct Case {
    BlockState opening;
    const char* line;
    int firstRow; // row where the first drawn character begins
    bool bold;
  } cases[] = {
      {{0, 0, 0, 2 << kBlockHeadingShift}, "［＃ここで窓中見出し終わり］　最後に", 0, false},
      {{0, 0, 0, 2 << kBlockHeadingShift}, "見出し", 0, true},
      {{3, 3, 0, 0}, "［＃ここで字下げ終わり］後の本文", 0, false},
      {{3, 3, 0, 0}, "　［＃ここで字下げ終わり］", 0, false},
      {{3, 3, 0, 0}, "本文", 6, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const std::string line = Sjis(c.line);
    ColumnWalk w;
    LineNotes notes;
    StartLineWalk(w, layout, line.c_str(), PackBlockState(c.opening), notes);
    while (StepColumnWalk(w) && !w.placed) {
    }
    ASSERT_TRUE(w.placed);
    EXPECT_EQ(w.at, c.firstRow);
    EXPECT_EQ(w.bold, c.bold);
  }
}

// The legend near a text's head, between the dashed rules around
// 【テキスト中に現れる記号について】, stands as written: counted, walked, copied (in both clipboard
// forms) and searched with every symbol, while the text after it is read as before. Without the
// rule before its title, or after a note, it is no legend.
TEST(NotedWalkTest, TheLegendStandsAsWritten) {
  const std::string rule = "-------------------------------------------------------";
  const std::string title = "【テキスト中に現れる記号について】";
  struct Case {
    std::vector<std::string> lines; // UTF-8
    std::vector<bool> legend;       // which lines open in the legend
  } cases[] = {
      {{"題名", "", rule, title, "", "《》：ルビ", "（例）吾輩《わがはい》", "［＃］：入力者注",
        "（例）※［＃「木＋靈」、第3水準1-86-29］", "／＼：二倍の踊り字", rule, "本文《ほんぶん》"},
       {false, false, false, false, true, true, true, true, true, true, true, false}},
      // no rule before the title; a note before the legend; a second legend after the first
      {{"題名", title, "《》：ルビ", rule}, {false, false, false, false}},
      {{"［＃３字下げ］題名", rule, title, "《》：ルビ", rule},
       {false, false, false, false, false}},
      {{rule, title, "a", rule, rule, title, "《》：ルビ"},
       {false, false, true, true, false, false, false}},
  };
  const ColumnLayout layout = NotesLayout(true, 40);
  for (const Case& c : cases) {
    LineList* head = NewLineList();
    ColumnMap* map = NewColumnMap();
    const LineRecord* previous = nullptr;
    std::string raw, drawn;
    for (size_t i = 0; i < c.lines.size(); ++i) {
      SCOPED_TRACE(c.lines[i]);
      LineRecord* r = Record(Sjis(c.lines[i]));
      r->block = OpeningBlockAfter(previous);
      AppendNode(head, r);
      previous = r;
      EXPECT_EQ((UnpackBlockState(r->block).flags & kBlockLegend) != 0, c.legend[i]);
      if (!c.legend[i]) continue;
      // Every character a cell: no ruby, note or repeat mark read.
      const std::string text = Sjis(c.lines[i]);
      int cells = 0;
      ColumnWalk w;
      LineNotes notes;
      StartLineWalk(w, layout, r->text, r->block, notes);
      while (StepColumnWalk(w)) cells += w.placed;
      EXPECT_EQ(cells, CountChars(text.c_str()));
    }
    RecountAllColumns(layout, head, map, head);
    size_t length = 0;
    unsigned char* written = nullptr;
    char* copy = ExtractPlainText(head->next, LineRecordOf(head->next)->text, LastNode(head),
                                  nullptr, &length, true, &written);
    ASSERT_NE(copy, nullptr);
    std::string expected;
    for (size_t i = 0; i < c.lines.size(); ++i) {
      const std::string text = Sjis(c.lines[i]);
      if (c.legend[i]) {
        expected += text;
      } else {
        std::vector<char> out(text.size() + 1);
        AppendDrawnText(out.data(), text.c_str(), text.c_str(), nullptr, true, false);
        expected += out.data();
      }
      if (i + 1 < c.lines.size()) expected += "\r\n";
    }
    EXPECT_EQ(std::string(copy, length), expected);
    // The Unicode form keeps the legend's gaiji note and repeat mark as they are written.
    std::vector<char16_t> wide(length + 1);
    CopiedTextToUtf16(copy, length, wide.data(), true, written);
    const std::u16string unicode(wide.data());
    const bool anyLegend = std::find(c.legend.begin(), c.legend.end(), true) != c.legend.end();
    if (anyLegend && c.lines.size() > 9) {
      EXPECT_NE(unicode.find(u"※［＃「木＋靈」、第3水準1-86-29］"), std::u16string::npos);
      EXPECT_NE(unicode.find(u"／＼"), std::u16string::npos);
    }
    FreeBlock(copy);
    FreeBlock(written);
    FreeLineList(head);
    FreeColumnMap(map);
  }
}

TEST(HeadingsTest, EveryFormInTextOrder) {
  LineList* head = NewLineList();
  ColumnMap* map = NewColumnMap();
  const LineRecord* previous = nullptr;
  for (const char* text :
       {"［＃８字下げ］第一回［＃「第一回」は中見出し］", "本文［＃「本文」に傍点］",
        "［＃中見出し］大岡｜越前《えちぜん》※［＃「木＋靈」、第3水準1-86-"
        "29］［＃中見出し終わり］本文",
        "［＃ここから小見出し］", "一の巻", "［＃ここで小見出し終わり］",
        "上［＃「上」は窓大見出し］本文［＃「下」は中見出し］",
        // a block of two lines is one heading; the text after its end note is none
        "［＃ここから中見出し］", "第二部", "　春の巻", "［＃ここで中見出し終わり］　最後に、",
        // accent runs, composed as the text shows them
        "［＃中見出し］〔Cafe'〕の話［＃中見出し終わり］", "〔Noe:l〕［＃「〔Noe:l〕」は小見出し］",
        "［＃ここから小見出し］", "〔Ame'lie〕", "［＃ここで小見出し終わり］"}) {
    LineRecord* r = Record(Sjis(text));
    r->block = OpeningBlockAfter(previous);
    AppendNode(head, r);
    previous = r;
  }
  std::vector<std::pair<std::string, std::string>> found;
  ForEachHeading(head, CollectHeading, &found);
  const std::vector<std::pair<std::string, std::string>> expected = {
      {Sjis("第一回"), Sjis("第一回［＃「第一回」は中見出し］")},
      {Sjis("大岡越前〓"),
       Sjis("大岡｜越前《えちぜん》※［＃「木＋靈」、第3水準1-86-29］［＃中見出し終わり］本文")},
      {Sjis("一の巻"), Sjis("一の巻")},
      {Sjis("上"), Sjis("上［＃「上」は窓大見出し］本文［＃「下」は中見出し］")},
      {Sjis("第二部　春の巻"), Sjis("第二部")},
      {Sjis("Caf〓の話"), Sjis("〔Cafe'〕の話［＃中見出し終わり］")},
      {Sjis("No〓l"), Sjis("〔Noe:l〕［＃「〔Noe:l〕」は小見出し］")},
      {Sjis("Am〓lie"), Sjis("〔Ame'lie〕")},
  };
  EXPECT_EQ(found, expected);
  // The wide text holds every character: the gaiji 欞 as itself, a block's lines joined.
  std::vector<std::u16string> wide;
  ForEachHeading(
      head,
      [](void* context, const Heading& h) {
        static_cast<std::vector<std::u16string>*>(context)->push_back(h.wide);
        return true;
      },
      &wide);
  ASSERT_EQ(wide.size(), expected.size());
  EXPECT_EQ(wide[1], u"大岡越前\u6B1E");
  EXPECT_EQ(wide[4], u"第二部　春の巻");
  EXPECT_EQ(wide[5], u"Caf\u00E9の話");
  EXPECT_EQ(wide[6], u"No\u00EBl");
  EXPECT_EQ(wide[7], u"Am\u00E9lie");
  FreeLineList(head);
  FreeColumnMap(map);
}

} // namespace
