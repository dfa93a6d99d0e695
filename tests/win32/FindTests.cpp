// The search dialog in-process, with the real frame, view, loader and settings file: a hit
// becomes the selection and the top column, the buttons and F3/Shift+F3 step with and without
// wrapping, the case box rebuilds, the history goes through Sendara.ini, an empty text finds
// nothing, and a document replaced while the dialog is open leaves no match behind.
#include <windows.h>

#include <string>
#include <vector>

#include "app/Open.h"
#include "interaction/FindDialog.h"
#include "core/layout/ColumnMap.h"
#include "OpenTestSupport.h"
#include "render/Geometry.h"
#include "core/search/Matches.h"

using namespace opentest;

namespace {

class FindTest : public ::testing::Test {
public:
  void TearDown() override {
    if (HWND d = FindDialogWindow()) DestroyWindow(d);
  }

  // Opens a document of these lines (CR LF) and waits for the whole of it.
  void Open(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& l : lines) text += l + "\r\n";
    const std::string path = dir_ / ("doc" + std::to_string(++files_) + ".txt");
    ASSERT_TRUE(WriteText(path, text));
    OpenDocument(app_.view, path.c_str());
    ASSERT_TRUE(app_.WaitLoaded());
  }

  HWND Dialog() {
    if (!FindDialogWindow()) SendMessageA(app_.frame, WM_COMMAND, ID_FIND, 0);
    return FindDialogWindow();
  }

  void Press(int id) {
    HWND d = Dialog();
    SendMessageA(GetDlgItem(d, id), BM_CLICK, 0, 0);
  }

  // Types the text into the dialog's edit field and presses a search button.
  void Search(const std::string& text, int button = IDC_FIND_NEXT) {
    SetDlgItemTextA(Dialog(), IDC_FIND_TEXT, text.c_str());
    Press(button);
  }

  void Key(UINT id) { SendMessageA(app_.frame, WM_COMMAND, id, 0); }

  std::vector<std::string> History() {
    std::vector<std::string> items;
    HWND combo = GetDlgItem(Dialog(), IDC_FIND_TEXT);
    int n = static_cast<int>(SendMessageA(combo, CB_GETCOUNT, 0, 0));
    for (int i = 0; i < n; ++i) {
      char text[1024] = "";
      SendMessageA(combo, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(text));
      items.push_back(text);
    }
    return items;
  }

  std::string EditText() {
    char text[600] = "";
    GetDlgItemTextA(Dialog(), IDC_FIND_TEXT, text, sizeof text);
    return text;
  }

  // The selection as (1-based line, byte offset of the anchor, byte offset of the end); the
  // line is 0 when nothing is selected.
  struct Selected {
    int line;
    int anchor;
    int end;
    bool operator==(const Selected& o) const {
      return line == o.line && anchor == o.anchor && end == o.end;
    }
  };
  Selected Selection() {
    const ::Selection& s = app_.state().SelectionRange;
    if (!s.anchor.line || !s.anchor.character) return {0, 0, 0};
    const char* text = static_cast<const LineRecord*>(s.anchor.line->payload)->text;
    const int line = IndexOfPayload(app_.state().Lines, s.anchor.line->payload);
    EXPECT_EQ(s.anchor.line, s.end.line);
    return {line, static_cast<int>(s.anchor.character - text),
            static_cast<int>(s.end.character - text)};
  }

  static constexpr const char* kNotFound = "文字列が見つかりません。";

  TestApp app_;
  TempDir dir_;
  int files_ = 0;
};

std::ostream& operator<<(std::ostream& out, const FindTest::Selected& s) {
  return out << "{line " << s.line << ", " << s.anchor << ".." << s.end << "}";
}

TEST_F(FindTest, TheHitBecomesTheSelectionAndTheTopColumn) {
  std::vector<std::string> lines(40, "前置きの行です。");
  lines.push_back("さて｜漢字《かんじ》です。");
  Open(lines);
  Search("漢字で");
  // The hit starts at 漢 after さて｜ (6 bytes) and ends at the last byte of で, the annotation
  // inside it included.
  EXPECT_EQ(Selection(), (Selected{41, 6, 6 + 16 - 1}));
  const int column =
      FirstColumnOfLine(app_.state().Lines, app_.state().Columns, NthNode(app_.state().Lines, 41));
  EXPECT_EQ(app_.state().SelectionRange.anchor.column, column);
  EXPECT_EQ(TopColumn(app_.view) + 1, column);
  EXPECT_EQ(app_.Status(0), "");
  EXPECT_EQ(app_.Status(1), std::to_string(column) + "行");
  EXPECT_TRUE(app_.MenuEnabled(ID_COPY));
  EXPECT_TRUE(IsWindow(FindDialogWindow())); // the dialog stays open
}

// A new search starts at the top column: forwards at the first hit at or after it, backwards at
// the last hit before it; F3 then steps from there.
TEST_F(FindTest, ANewSearchStartsAtTheReadingPosition) {
  std::vector<std::string> lines(60, "前置きの行です。");
  lines[1] = lines[29] = lines[49] = "猫がいる。";
  Open(lines);
  auto jump = [&](int line) {
    ListNode* node = NthNode(app_.state().Lines, line);
    JumpToPosition(app_.Ctx(), node, LineRecordOf(node)->text);
  };
  jump(20);
  Search("猫");
  EXPECT_EQ(Selection(), (Selected{30, 0, 1}));
  Key(ID_FIND_NEXT);
  EXPECT_EQ(Selection(), (Selected{50, 0, 1}));

  jump(30);                                            // the hit in the top column counts
  Search("猫が", IDC_FIND_PREV);                       // a new text: backwards from line 30
  EXPECT_EQ(Selection(), (Selected{2, 0, 3}));
  Search("猫が");                                      // the same text steps on
  EXPECT_EQ(Selection(), (Selected{30, 0, 3}));
}

// After any outcome, a hit or "not found", the next step in either direction starts from the
// reading position: the nearest hit that way is never skipped. F3 and Shift+F3 in the dialog
// search for its text as its buttons do.
TEST_F(FindTest, StepsAfterAnyOutcomeStartFromTheReadingPosition) {
  std::vector<std::string> lines(320, "前置きの行です。");
  lines[49] = lines[149] = lines[249] = "猫がいる。";
  Open(lines);
  struct Step {
    int how;  // IDC_FIND_NEXT / IDC_FIND_PREV (the buttons), ID_FIND_NEXT / ID_FIND_PREV (the
              // keys), or VK_F3 / -VK_F3 (F3 and Shift+F3 in the dialog)
    int line; // the hit's line; 0: "not found"
  };
  struct Case {
    int top; // the line at the top column when the search starts
    std::vector<Step> steps;
  } cases[] = {
      {300, {{IDC_FIND_NEXT, 0}, {IDC_FIND_PREV, 250}, {ID_FIND_PREV, 150}}},
      {10, {{IDC_FIND_PREV, 0}, {IDC_FIND_NEXT, 50}, {ID_FIND_NEXT, 150}}},
      {300, {{IDC_FIND_NEXT, 0}, {ID_FIND_PREV, 250}, {ID_FIND_NEXT, 0}, {ID_FIND_PREV, 150}}},
      {10, {{ID_FIND_PREV, 0}, {ID_FIND_NEXT, 50}}},
      {120, {{VK_F3, 150}, {VK_F3, 250}, {-VK_F3, 150}, {-VK_F3, 50}, {-VK_F3, 0}, {VK_F3, 150}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.top);
    if (FindDialogWindow()) DestroyWindow(FindDialogWindow()); // a new opening starts over
    ClearSelection(app_.Ctx());
    ListNode* node = NthNode(app_.state().Lines, c.top);
    JumpToPosition(app_.Ctx(), node, LineRecordOf(node)->text);
    SetDlgItemTextA(Dialog(), IDC_FIND_TEXT, "猫");
    int expectedLine = 0;
    for (const Step& s : c.steps) {
      SCOPED_TRACE(s.how);
      SetStatusText(StatusBarWindow(), 0, "x");
      if (s.how == VK_F3 || s.how == -VK_F3) {
        BYTE keys[256] = {};
        GetKeyboardState(keys);
        keys[VK_SHIFT] = s.how < 0 ? 0x80 : 0;
        SetKeyboardState(keys);
        MSG key = {GetDlgItem(Dialog(), IDC_FIND_TEXT), WM_KEYDOWN, VK_F3, 0, 0, {0, 0}};
        EXPECT_TRUE(RouteFindDialogMessage(&key));
        keys[VK_SHIFT] = 0;
        SetKeyboardState(keys);
      } else if (s.how == ID_FIND_NEXT || s.how == ID_FIND_PREV) {
        Key(static_cast<UINT>(s.how));
      } else {
        Press(s.how);
      }
      if (s.line) expectedLine = s.line;
      EXPECT_EQ(Selection().line, expectedLine);
      EXPECT_EQ(app_.Status(0), s.line ? "" : kNotFound);
    }
  }
}

// Three hits; the buttons and the keys step through one list.
TEST_F(FindTest, SteppingWithAndWithoutWrap) {
  Open({"一つ目の猫", "二つ目の猫", "三つ目の猫"});
  struct Step {
    UINT key; // ID_FIND_NEXT, ID_FIND_PREV, or a dialog button
    int line; // the selected hit's line; 0: "not found" and the selection unchanged
  };
  struct Case {
    const char* name;
    int wrap;
    std::vector<Step> steps;
  } cases[] = {
      {"no wrap",
       0,
       {{IDC_FIND_NEXT, 1},
        {ID_FIND_NEXT, 2},
        {IDC_FIND_NEXT, 3},
        {ID_FIND_NEXT, 0},
        {ID_FIND_PREV, 2},
        {IDC_FIND_PREV, 1},
        {ID_FIND_PREV, 0}}},
      {"wrap", 1, {{IDC_FIND_PREV, 3}, {ID_FIND_NEXT, 1}, {ID_FIND_PREV, 3}, {IDC_FIND_NEXT, 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (FindDialogWindow()) DestroyWindow(FindDialogWindow()); // a new opening starts over
    if ((IsDlgButtonChecked(Dialog(), IDC_FIND_WRAP) == BST_CHECKED) != (c.wrap == 1))
      Press(IDC_FIND_WRAP);
    EXPECT_EQ(app_.state().Search.FindReturn, c.wrap);
    SetDlgItemTextA(Dialog(), IDC_FIND_TEXT, "猫");
    int expectedLine = 0;
    for (const Step& s : c.steps) {
      SCOPED_TRACE(s.key);
      SetStatusText(StatusBarWindow(), 0, "x");
      if (s.key == ID_FIND_NEXT || s.key == ID_FIND_PREV)
        Key(s.key);
      else
        Press(static_cast<int>(s.key));
      if (s.line) expectedLine = s.line;
      EXPECT_EQ(Selection().line, expectedLine);
      EXPECT_EQ(app_.Status(0), s.line ? "" : kNotFound);
    }
  }
}

TEST_F(FindTest, TheCaseBoxRebuildsWithTheSameText) {
  Open({"AB", "ab"});
  ASSERT_EQ(IsDlgButtonChecked(Dialog(), IDC_FIND_CASE), BST_UNCHECKED);
  Search("ab");
  EXPECT_EQ(Selection().line, 1); // AB folds to ab
  Press(IDC_FIND_CASE);
  EXPECT_EQ(app_.state().Search.FindLower, 1);
  Press(IDC_FIND_NEXT); // the same text, rebuilt: only ab, and again from the first hit
  EXPECT_EQ(Selection().line, 2);
  EXPECT_EQ(MatchCount(app_.state().Search), 1);
  EXPECT_EQ(History(), (std::vector<std::string>{"ab", "ab"}));
  Press(IDC_FIND_NEXT);
  EXPECT_EQ(app_.Status(0), kNotFound);
}

TEST_F(FindTest, AnEmptyTextFindsNothingAndStaysOutOfTheHistory) {
  Open({"abc abc"});
  Search("abc");
  ASSERT_EQ(Selection(), (Selected{1, 0, 2}));
  ListNode* list = app_.state().Search.matches;
  Search("");
  EXPECT_EQ(app_.Status(0), kNotFound);
  EXPECT_EQ(History(), std::vector<std::string>{"abc"});
  EXPECT_EQ(app_.state().Search.matches, list);
  EXPECT_EQ(Selection(), (Selected{1, 0, 2}));
  Search("abc"); // the text searched last: steps on
  EXPECT_EQ(Selection(), (Selected{1, 4, 6}));
  EXPECT_EQ(History(), std::vector<std::string>{"abc"});
}

TEST_F(FindTest, StepsBeforeAnySearchFindNothing) {
  Open({"abc"});
  Key(ID_FIND_NEXT);
  EXPECT_EQ(app_.Status(0), kNotFound);
  Key(ID_FIND_PREV);
  EXPECT_EQ(app_.Status(0), kNotFound);
  EXPECT_EQ(Selection().line, 0);
}

TEST_F(FindTest, WithoutADocumentNothingOpens) {
  EXPECT_FALSE(app_.MenuEnabled(ID_FIND));
  Key(ID_FIND);
  EXPECT_EQ(FindDialogWindow(), nullptr);
  Key(ID_FIND_NEXT);
  EXPECT_EQ(app_.Status(0), "");
}

// The history of the settings file: 25 entries show; 20 are saved, and keys from 20 on keep
// what the file holds. A search puts its text on top.
TEST_F(FindTest, HistoryThroughTheSettingsFile) {
  Open({"項目3 の行"});
  std::string ini = "[file]\r\n";
  for (int i = 0; i < 25; ++i)
    ini += "FindHist" + std::to_string(i) + "=項目" + std::to_string(i) + "\r\n";
  ini += "FindHist27=離れた項目\r\n"; // after the first empty entry: never read
  WriteText(app_.IniPath(), ini);
  app_.ForgetIniCache();

  std::vector<std::string> expected;
  for (int i = 0; i < 25; ++i) expected.push_back("項目" + std::to_string(i));
  EXPECT_EQ(History(), expected);
  EXPECT_EQ(EditText(), "項目0");

  Search("項目3");
  EXPECT_EQ(Selection(), (Selected{1, 0, 4}));
  Press(IDCANCEL);
  EXPECT_EQ(FindDialogWindow(), nullptr);
  EXPECT_EQ(GetFocus(), app_.view); // the keys, F3 among them, reach the view again

  app_.ForgetIniCache();
  char value[512];
  auto entry = [&](int i) {
    GetPrivateProfileStringA("file", ("FindHist" + std::to_string(i)).c_str(), "<none>", value,
                             sizeof value, app_.IniPath().c_str());
    return std::string(value);
  };
  EXPECT_EQ(entry(0), "項目3");
  for (int i = 1; i < 20; ++i) EXPECT_EQ(entry(i), "項目" + std::to_string(i - 1)) << i;
  for (int i = 20; i < 25; ++i) EXPECT_EQ(entry(i), "項目" + std::to_string(i)) << i;
  EXPECT_EQ(entry(25), "<none>");

  // The next opening reads what was saved, and the same text builds and enters again.
  expected.insert(expected.begin(), "項目3");
  expected.erase(expected.begin() + 20);
  EXPECT_EQ(History(), expected);
  Search("項目3");
  EXPECT_EQ(History().size(), expected.size() + 1);
  EXPECT_EQ(app_.state().Search.current, 1);
}

TEST_F(FindTest, AnEmptyHistoryLeavesTheFieldEmpty) {
  Open({"x"});
  EXPECT_TRUE(History().empty());
  EXPECT_EQ(EditText(), "");
  Press(IDCANCEL);
  app_.ForgetIniCache();
  char value[16];
  GetPrivateProfileStringA("file", "FindHist0", "<none>", value, sizeof value,
                           app_.IniPath().c_str());
  EXPECT_STREQ(value, "<none>");
}

// A document replaced while the dialog is open takes its matches with it; the next search of
// the same text builds anew over the new lines.
TEST_F(FindTest, AResetDuringTheDialogLeavesNoMatch) {
  Open({"猫と犬", "猫"});
  Search("猫");
  Search("猫");
  ASSERT_EQ(Selection().line, 2);
  Open({"犬", "犬と猫"});
  EXPECT_EQ(app_.state().Search.matches, nullptr);
  EXPECT_EQ(Selection().line, 0);
  Key(ID_FIND_NEXT);
  EXPECT_EQ(app_.Status(0), kNotFound);
  Search("猫");
  EXPECT_EQ(Selection(), (Selected{2, 4, 5}));
  const SearchMatch* m =
      static_cast<const SearchMatch*>(app_.state().Search.matches->next->payload);
  EXPECT_EQ(m->line, NthNode(app_.state().Lines, 2));
  EXPECT_TRUE(MatchListCheck(app_.state().Search));
}

// A search while the file still loads covers the lines received so far.
TEST_F(FindTest, ASearchDuringALoadCoversTheLinesSoFar) {
  // Long enough that the load is still running once the test stops pumping: the loader then holds
  // back after a few batches.
  const int lines = 300000;
  std::string text;
  for (int i = 0; i < lines; ++i) text += "吾輩は猫である。名前はまだ無い。\r\n";
  const std::string path = dir_ / "long.txt";
  ASSERT_TRUE(WriteText(path, text));
  OpenDocument(app_.view, path.c_str());
  ASSERT_TRUE(PumpUntil([&] { return CountElements(app_.state().Lines) >= 100; }));
  SetDlgItemTextA(Dialog(), IDC_FIND_TEXT, "猫");
  const int32_t linesAtBuild = CountElements(app_.state().Lines);
  const bool stillLoading = app_.MenuEnabled(ID_LOAD_STOP);
  Press(IDC_FIND_NEXT);
  EXPECT_EQ(MatchCount(app_.state().Search), linesAtBuild);
  ASSERT_TRUE(app_.WaitLoaded());
  EXPECT_EQ(MatchCount(app_.state().Search), linesAtBuild); // later lines are not in the list
  if (stillLoading) {
    EXPECT_LT(linesAtBuild, lines);
  }
  EXPECT_TRUE(MatchListCheck(app_.state().Search));
}

// Ctrl+F while the dialog is open brings the same dialog forward: no second one, and the text
// searched last still steps on.
TEST_F(FindTest, CtrlFAgainKeepsTheOpenDialog) {
  Open({"ab ab"});
  Search("ab");
  HWND first = FindDialogWindow();
  SetActiveWindow(app_.frame);
  Key(ID_FIND);
  EXPECT_EQ(FindDialogWindow(), first);
  EXPECT_EQ(GetActiveWindow(), first);
  Press(IDC_FIND_NEXT);
  EXPECT_EQ(Selection(), (Selected{1, 3, 4}));
  EXPECT_EQ(History(), std::vector<std::string>{"ab"});
}

// While a modal dialog holds the frame, the search dialog is disabled with it.
TEST_F(FindTest, FollowsTheFramesEnabledState) {
  Open({"x"});
  HWND d = Dialog();
  ASSERT_TRUE(IsWindowEnabled(d));
  EnableWindow(app_.frame, FALSE);
  EXPECT_FALSE(IsWindowEnabled(d));
  EnableWindow(app_.frame, TRUE);
  EXPECT_TRUE(IsWindowEnabled(d));
}

} // namespace
