// The bookmark list's entry texts: which records get one, the column label, the 510-byte limit
// that never splits a double-byte character, and the line walk that goes on from one record to
// the next giving the same columns as a fresh walk.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "LayoutFixture.h"
#include "TextLines.h"
#include "core/layout/ColumnMap.h"
#include "core/layout/PositionMap.h"
#include "core/storage/BookmarkEntry.h"
#include "core/text/SjisChar.h"

namespace {

// A line list of the given lines, counted under 5 rows per column (10 units).
class Document {
public:
  explicit Document(const std::vector<std::string>& lines) : head(NewLineList()) {
    for (const std::string& l : lines) AppendNode(head, Record(l));
    if (head->next) RecountAllColumns(layout, head, map, head->next);
  }
  ~Document() {
    FreeLineList(head);
    FreeColumnMap(map);
  }
  ListNode* Line(int n) { return NthNode(head, n); }
  const ColumnLayout layout = DefaultLayout(10);
  LineList* head;
  ColumnMap* map = NewColumnMap();
};

BookmarkRecord Resolved(ListNode* line, int offset, int kind = BOOKMARK_KIND_USER) {
  BookmarkRecord r{};
  r.lineNode = line;
  r.charPtr = TextOf(line) + offset;
  r.lineNumber = 1;
  r.byteOffset = offset;
  r.kind = kind;
  return r;
}

std::string Format(BookmarkEntryFormatter& f, const BookmarkRecord* r, int* kind = nullptr) {
  char out[kBookmarkEntryMax + 1];
  std::memset(out, 'X', sizeof out);
  int k = FormatBookmarkEntry(f, r, out);
  if (kind) *kind = k;
  return out;
}

// True when every character of s is whole: no lead byte stands at the end without its trail.
bool WholeCharacters(const std::string& s) {
  const char* p = s.c_str();
  while (*p) {
    const char* next = NextChar(p);
    if (next == p + 1 && IsLeadByte(static_cast<unsigned char>(*p))) return false;
    p = next;
  }
  return true;
}

TEST(BookmarkEntry, EntriesByRecord) {
  Document doc({Sjis("あいうえおかきくけこさしすせそ"), Sjis("いろは"), "",
                Sjis("｜吾輩《わがはい》は猫《ねこ》である《未完")});
  const std::string format = Sjis("%d行");
  struct Case {
    const char* what;
    BookmarkRecord record;
    int kind;
    std::string text;
  };
  BookmarkRecord unresolved{};
  unresolved.lineNumber = 9;
  unresolved.byteOffset = 0;
  BookmarkRecord lineOnly = Resolved(doc.Line(2), 0);
  lineOnly.charPtr = nullptr; // a line without a character is not resolved
  const Case cases[] = {
      {"line start", Resolved(doc.Line(1), 0), BOOKMARK_ENTRY_LISTED,
       Sjis("1行 : あいうえおかきくけこさしすせそ")},
      // Five characters a column: か (byte 10) opens column 2, さ (byte 20) column 3.
      {"second column", Resolved(doc.Line(1), 10), BOOKMARK_ENTRY_LISTED,
       Sjis("2行 : かきくけこさしすせそ")},
      {"third column", Resolved(doc.Line(1), 22), BOOKMARK_ENTRY_LISTED, Sjis("3行 : しすせそ")},
      {"next line", Resolved(doc.Line(2), 2), BOOKMARK_ENTRY_LISTED, Sjis("4行 : ろは")},
      {"end of a line", Resolved(doc.Line(2), 6), BOOKMARK_ENTRY_LISTED, Sjis("4行 : ")},
      {"empty line", Resolved(doc.Line(3), 0), BOOKMARK_ENTRY_LISTED, Sjis("5行 : ")},
      {"last read", Resolved(doc.Line(1), 0, BOOKMARK_KIND_LAST_READ), BOOKMARK_ENTRY_SKIPPED, ""},
      {"other kind listed like a user's", Resolved(doc.Line(2), 0, 7), BOOKMARK_ENTRY_LISTED,
       Sjis("4行 : いろは")},
      // As drawn: markers, annotations and an annotation left open to the line's end go.
      {"ruby", Resolved(doc.Line(4), 0), BOOKMARK_ENTRY_LISTED, Sjis("6行 : 吾輩は猫である")},
      {"after a ruby", Resolved(doc.Line(4), 20), BOOKMARK_ENTRY_LISTED, Sjis("6行 : 猫である")},
      {"unresolved", unresolved, BOOKMARK_ENTRY_UNRESOLVED, "----"},
      {"no character", lineOnly, BOOKMARK_ENTRY_UNRESOLVED, "----"},
  };
  for (const Case& c : cases) {
    BookmarkEntryFormatter f;
    StartBookmarkEntries(f, doc.layout, doc.head, doc.map, format.c_str());
    int kind = -1;
    EXPECT_EQ(Format(f, &c.record, &kind), c.text) << c.what;
    EXPECT_EQ(kind, c.kind) << c.what;
  }
  BookmarkEntryFormatter f;
  StartBookmarkEntries(f, doc.layout, doc.head, doc.map, format.c_str());
  int kind = -1;
  EXPECT_EQ(Format(f, nullptr, &kind), "") << "the head carries no record";
  EXPECT_EQ(kind, BOOKMARK_ENTRY_SKIPPED);
}

// With notes on, an entry leaves the notes out as the view does and shows a gaiji and a small
// picture as 〓 (a figure not at all); with them off it shows the line as written, but for the
// ruby markup.
TEST(BookmarkEntry, NotesAreLeftOutWhenTheyShapeTheLayout) {
  const std::string line =
      Sjis("［＃３字下げ］吾輩《わがはい》は※［＃「木＋靈」、第3水準1-86-29］猫［＃「猫」に傍点］である"
           "、木の［＃「凹」の上下反転（fig_07.png、横32×縦29）入る］形［＃挿絵（f.png、横400×縦600）入る］");
  const std::string format = Sjis("%d行");
  for (bool notes : {true, false}) {
    LineList* head = NewLineList();
    ColumnMap* map = NewColumnMap();
    AppendNode(head, Record(line));
    LayoutParams params{40, 4, DefaultStartSet().c_str(), DefaultEndSet().c_str()};
    params.notes = notes;
    const ColumnLayout layout = MakeLayout(params);
    RecountAllColumns(layout, head, map, head->next);
    BookmarkEntryFormatter f;
    StartBookmarkEntries(f, layout, head, map, format.c_str());
    const BookmarkRecord r = Resolved(head->next, 0);
    EXPECT_EQ(Format(f, &r),
              notes ? Sjis("1行 : 吾輩は〓猫である、木の〓形")
                    : Sjis("1行 : ［＃３字下げ］吾輩は※［＃「木＋靈」、第3水準1-86-29］猫［＃「猫」に傍点］である"
                           "、木の［＃「凹」の上下反転（fig_07.png、横32×縦29）入る］形［＃挿絵（f.png、横400×縦600）入る］"))
        << notes;
    FreeLineList(head);
    FreeColumnMap(map);
  }
}

TEST(BookmarkEntry, LabelFormatIsTextNotAPrintfFormat) {
  Document doc({"abc"});
  const BookmarkRecord r = Resolved(doc.Line(1), 1);
  const struct {
    const char* format;
    const char* text;
  } cases[] = {
      {"%d", "1 : bc"},
      {"%s%n%d%d", "%s%n1%d : bc"}, // only the first %d is a number; nothing else is read
      {"100%% %d", "100% 1 : bc"},
      {"", " : bc"},
      {nullptr, " : bc"},
  };
  for (const auto& c : cases) {
    BookmarkEntryFormatter f;
    StartBookmarkEntries(f, doc.layout, doc.head, doc.map, c.format);
    EXPECT_EQ(Format(f, &r), c.text) << (c.format ? c.format : "(null)");
  }
}

// Long lines: the entry is at most 510 bytes, ends at a whole character and holds as much of the
// line as fits. Line 1's label "1行 : " is 6 bytes, so its two-byte characters fill 510 exactly;
// line 3 starts at an odd byte, so its entry must stop at 509.
TEST(BookmarkEntry, LongLinesAreCutAtAWholeCharacterWithin510Bytes) {
  const std::string kanji = Sjis("漢");
  std::string doubles;
  for (int i = 0; i < 400; ++i) doubles += kanji;
  const std::string singles(1000, 'a');
  const std::string mixed = "a" + doubles; // the double-byte characters start at an odd byte
  // "表" ends in 0x5C, the backslash code: a walk by bytes would take its second byte for one.
  std::string backslashes;
  for (int i = 0; i < 300; ++i) backslashes += Sjis("表");
  Document doc({doubles, singles, mixed, backslashes});
  const std::string format = Sjis("%d行");
  for (int line = 1; line <= 4; ++line) {
    BookmarkEntryFormatter f;
    StartBookmarkEntries(f, doc.layout, doc.head, doc.map, format.c_str());
    const BookmarkRecord r = Resolved(doc.Line(line), 0);
    const std::string entry = Format(f, &r);
    const ColumnRow at =
        LocateInColumns(doc.layout, doc.head, doc.map, doc.Line(line), TextOf(doc.Line(line)));
    const std::string label = std::to_string(at.column) + Sjis("行 : ");
    ASSERT_EQ(entry.compare(0, label.size(), label), 0) << entry.substr(0, 16);
    EXPECT_LE(entry.size(), kBookmarkEntryMax) << "line " << line;
    EXPECT_TRUE(WholeCharacters(entry)) << "line " << line;
    const std::string rest = entry.substr(label.size());
    EXPECT_EQ(rest, std::string(TextOf(doc.Line(line))).substr(0, rest.size())) << "line " << line;
    // Nothing more fits: the next character of the line would pass 510 bytes.
    const char* next = TextOf(doc.Line(line)) + rest.size();
    EXPECT_GT(entry.size() + static_cast<size_t>(NextChar(next) - next), kBookmarkEntryMax)
        << "line " << line << " was cut early";
  }
}

// Going on along a line gives what LocateInColumns gives from the line's start, for every
// character of lines with ruby, tabs and kinsoku, and a place before the last starts over.
TEST(BookmarkEntry, ColumnsAgreeWithAFreshWalkForEveryPlace) {
  Document doc(
      {Sjis("吾輩は｜猫《ねこ》である。名前はまだ無い。「どこで生れたか」とんと見当がつかぬ。"),
       Sjis("\tタブの後、\t二つ目、そして）閉じ括弧。"), Sjis("短い")});
  const std::string format = "%d";
  BookmarkEntryFormatter f;
  StartBookmarkEntries(f, doc.layout, doc.head, doc.map, format.c_str());
  std::vector<std::pair<ListNode*, const char*>> places;
  for (int line = 1; line <= 3; ++line) {
    for (const char* p = TextOf(doc.Line(line));; p = NextChar(p)) {
      places.push_back({doc.Line(line), p});
      if (!*p) break;
    }
    // Back to the line's second character: the walk must start over.
    places.push_back({doc.Line(line), NextChar(TextOf(doc.Line(line)))});
  }
  for (const auto& place : places) {
    BookmarkRecord r{};
    r.lineNode = place.first;
    r.charPtr = place.second;
    const std::string entry = Format(f, &r);
    const int expected =
        LocateInColumns(doc.layout, doc.head, doc.map, place.first, place.second).column;
    EXPECT_EQ(std::stoi(entry), expected)
        << "byte " << (place.second - TextOf(place.first)) << " of " << TextOf(place.first);
  }
}

} // namespace
