// Mouse selection and copy on the real view window: mouse messages sent as the system sends
// them, the clipboard read back, the invalidated bands measured; and the view's context menu.
#include "RenderViewFixture.h"

#include "app/Commands.h"
#include "interaction/Navigation.h"
#include "interaction/Selection.h"
#include "resources/resource.h"

using namespace render_test;

namespace {

class Selecting : public RenderView {
protected:
  // 650 x 480: T = 16, r = 8, P = 24; text rectangle (2, 16, 650, 464), 27 columns of 28 rows.
  void SetUp() override {
    RenderView::SetUp();
    Attach();
    SetClientSize(650, 480);
  }

  // The client point of the cell `units` half-cells down global column index `column`.
  POINT PointAt(int column, int units) {
    const RECT r = TextRect(Ctx());
    const int slot = column - TopColumn(view);
    return POINT{r.right - slot * 24 - 12, r.top + units * 8 + 4};
  }

  static LPARAM At(POINT p) {
    return MAKELPARAM(static_cast<WORD>(static_cast<short>(p.x)),
                      static_cast<WORD>(static_cast<short>(p.y)));
  }

  void Press(POINT p) { SendMessageA(view, WM_LBUTTONDOWN, MK_LBUTTON, At(p)); }
  void Move(POINT p, WPARAM keys = MK_LBUTTON) { SendMessageA(view, WM_MOUSEMOVE, keys, At(p)); }
  void Release(POINT p) { SendMessageA(view, WM_LBUTTONUP, 0, At(p)); }

  // Press at the first point, a move there, moves through the rest, release at the last.
  void Drag(std::initializer_list<POINT> points, WPARAM keys = MK_LBUTTON) {
    const POINT* p = points.begin();
    Press(*p);
    for (const POINT& q : points) Move(q, keys);
    Release(*(points.end() - 1));
  }

  // The clipboard's CF_TEXT, or "<none>".
  static std::string ClipboardText() {
    std::string text = "<none>";
    if (!OpenClipboard(nullptr)) return "<closed>";
    if (HANDLE data = GetClipboardData(CF_TEXT)) {
      if (const char* bytes = static_cast<const char*>(GlobalLock(data))) {
        text = bytes;
        GlobalUnlock(data);
      }
    }
    CloseClipboard();
    return text;
  }

  static std::wstring ClipboardUnicode() {
    std::wstring text = L"<none>";
    if (!OpenClipboard(nullptr)) return L"<closed>";
    if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
      if (const wchar_t* units = static_cast<const wchar_t*>(GlobalLock(data))) {
        text = units;
        GlobalUnlock(data);
      }
    }
    CloseClipboard();
    return text;
  }

  static void PutOnClipboard(const char* text) {
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, std::strlen(text) + 1);
    std::memcpy(GlobalLock(block), text, std::strlen(text) + 1);
    GlobalUnlock(block);
    SetClipboardData(CF_TEXT, block);
    CloseClipboard();
  }

  std::string Copied() {
    SendMessageA(view, WM_COMMAND, ID_COPY, 0);
    return ClipboardText();
  }

  const Selection& Sel() { return state.SelectionRange; }
};

// Two lines: あいうえお… over two columns of 28 rows and more, with ruby in the first column,
// then a short line.
std::vector<std::string> Lines() {
  std::string first = "｜漢字《かんじ》";
  const char* kana = "あいうえおかきくけこさしすせそたちつてとなにぬねのはひふへほ";
  first += kana; // 2 + 30 cells: the second column holds the last 4
  return {first, "次の行です"};
}

TEST_F(Selecting, DragAcrossColumnsCopiesThePlainTextForwardsAndBackwards) {
  SetDocument(Lines());
  // From 漢 (column 0, row 0) to the second cell of the third column (line 2's 次の).
  const POINT from = PointAt(0, 0);
  const POINT to = PointAt(2, 2);
  Drag({from, PointAt(0, 30), PointAt(1, 4), to});
  EXPECT_EQ(Sel().anchor.line, Line(1));
  EXPECT_EQ(Sel().end.line, Line(2));
  const std::string expected =
      std::string("漢字あいうえおかきくけこさしすせそたちつてとなにぬね") + "のはひふへほ\r\n次の";
  EXPECT_EQ(Copied(), expected);

  Drag({to, PointAt(1, 4), from});
  EXPECT_EQ(Sel().anchor.line, Line(2));
  EXPECT_EQ(Copied(), expected) << "dragged backwards";
}

TEST_F(Selecting, CopyPlacesTheJapaneseLocaleBesideTheText) {
  SetDocument(Lines());
  SendMessageA(view, WM_COMMAND, ID_SELECT_ALL, 0);
  SendMessageA(view, WM_COMMAND, ID_COPY, 0);
  ASSERT_TRUE(OpenClipboard(nullptr));
  HANDLE locale = GetClipboardData(CF_LOCALE);
  ASSERT_NE(locale, nullptr);
  EXPECT_EQ(*static_cast<const LCID*>(GlobalLock(locale)), 0x0411u);
  GlobalUnlock(locale);
  HANDLE text = GetClipboardData(CF_TEXT);
  ASSERT_NE(text, nullptr);
  const std::string all =
      "漢字あいうえおかきくけこさしすせそたちつてとなにぬねのはひふへほ\r\n次の行です";
  EXPECT_EQ(GlobalSize(text), all.size() + 1) << "exactly the text and its terminator";
  EXPECT_EQ(static_cast<const char*>(GlobalLock(text)), all);
  GlobalUnlock(text);
  CloseClipboard();
}

// Selecting all and clearing tell the host that the command states may have changed; clearing
// with nothing selected tells it nothing. The status bar is left alone.
TEST_F(Selecting, ChangesOfTheSelectionReachTheHost) {
  SetDocument(Lines());
  recorder.texts.clear();
  SelectAll(Ctx());
  EXPECT_EQ(recorder.commandStateChanges, 1);
  EXPECT_EQ(Sel().end.line, Line(2));
  ClearSelection(Ctx());
  EXPECT_EQ(recorder.commandStateChanges, 2);
  EXPECT_EQ(Sel().anchor.line, nullptr);
  ClearSelection(Ctx());
  EXPECT_EQ(recorder.commandStateChanges, 2) << "nothing was selected";
  EXPECT_TRUE(recorder.texts.empty());
}

TEST_F(Selecting, OnlyTheLeftButtonAloneSelects) {
  SetDocument(Lines());
  for (WPARAM keys : {WPARAM(MK_LBUTTON | MK_SHIFT), WPARAM(MK_LBUTTON | MK_CONTROL),
                      WPARAM(MK_LBUTTON | MK_RBUTTON), WPARAM(0)}) {
    Drag({PointAt(0, 0), PointAt(0, 10), PointAt(1, 2)}, keys);
    EXPECT_EQ(Sel().anchor.character, nullptr) << keys;
    EXPECT_EQ(Sel().end.line, nullptr) << keys;
  }
}

TEST_F(Selecting, BelowAColumnEndsAtItsLastByteAndBeyondTheDocumentAtTheLastLine) {
  // 28 rows per column: the first line's first column ends with は, its second column with ほ.
  SetDocument(Lines());
  const RECT r = TextRect(Ctx());
  const char* first = Text(1);
  Drag({PointAt(0, 0), PointAt(0, 0), POINT{PointAt(0, 0).x, r.bottom + 30}});
  EXPECT_EQ(Sel().end.character, std::strstr(first, "は")) << "the column's last character";
  EXPECT_EQ(Copied(), "漢字あいうえおかきくけこさしすせそたちつてとなにぬねのは");

  Drag({PointAt(0, 0), PointAt(0, 0), POINT{PointAt(1, 0).x, r.bottom + 30}});
  EXPECT_EQ(Sel().end.character, first + std::strlen(first) - 1) << "the last byte of the line";

  Drag({PointAt(0, 0), PointAt(0, 0), PointAt(5, 0)});
  EXPECT_EQ(Sel().end.line, Line(2));
  EXPECT_EQ(Sel().end.character, Text(2) + std::strlen(Text(2)) - 1);
  EXPECT_EQ(Copied(),
            "漢字あいうえおかきくけこさしすせそたちつてとなにぬねのはひふへほ\r\n次の行です");
}

TEST_F(Selecting, BeyondTheEdgesEachMoveScrollsOneColumn) {
  std::vector<std::string> lines(100, "あいう");
  SetDocument(lines);
  const RECT r = TextRect(Ctx());
  Press(PointAt(0, 0));
  Move(PointAt(0, 0));
  EXPECT_EQ(TopColumn(view), 0);
  for (int i = 1; i <= 3; ++i) {
    Move(POINT{r.left - i, 40});
    EXPECT_EQ(TopColumn(view), i) << "one column on towards the end per move";
    EXPECT_EQ(Status(1), std::to_string(i + 1) + "行");
  }
  for (int i = 1; i <= 2; ++i) {
    Move(POINT{r.right + i, 40});
    EXPECT_EQ(TopColumn(view), 3 - i) << "one column back per move";
  }
  Move(POINT{r.left + 30, r.top - 20}); // above the text: no scrolling
  Move(POINT{r.left + 30, r.bottom + 20});
  EXPECT_EQ(TopColumn(view), 1);
  Release(POINT{0, 0});
}

TEST_F(Selecting, TheFirstMoveDrawsNothingAndLaterMovesOnlyTheirBand) {
  std::vector<std::string> lines(60, "あいうえおかきくけこ");
  SetDocument(lines);
  Press(PointAt(3, 4));
  EXPECT_TRUE(UpdateRects([&] { Move(PointAt(3, 4)); }).empty());
  // Within one column: one rectangle of at most a column's width.
  std::vector<RECT> band = UpdateRects([&] { Move(PointAt(3, 12)); });
  ASSERT_FALSE(band.empty());
  for (const RECT& rc : band) EXPECT_LE(rc.right - rc.left, 24 + 3) << Describe(rc);
  // Over the columns 3 to 8: nothing right of column 3's slot or left of column 8's.
  const RECT r = TextRect(Ctx());
  band = UpdateRects([&] { Move(PointAt(8, 6)); });
  ASSERT_FALSE(band.empty());
  for (const RECT& rc : band) {
    EXPECT_LE(rc.right, r.right - 3 * 24 - 8 + 3) << Describe(rc);
    EXPECT_GE(rc.left, r.right - 9 * 24 - 8 - 1) << Describe(rc);
  }
  Release(PointAt(8, 6));
}

TEST_F(Selecting, SelectAllNeedsALineAndCopyWithoutTextEmptiesTheClipboard) {
  ResetDocument(&state);
  state.Lines = NewLineList();
  RelayoutView(Ctx());
  SendMessageA(view, WM_COMMAND, ID_SELECT_ALL, 0);
  EXPECT_EQ(Sel().anchor.line, nullptr) << "an empty document selects nothing";

  PutOnClipboard("marker");
  ASSERT_EQ(ClipboardText(), "marker");
  EXPECT_EQ(Copied(), "marker") << "the command is refused without a selection";
  CopySelection(Ctx());
  EXPECT_EQ(ClipboardText(), "<none>") << "the copy itself empties and places nothing";

  SetDocument({"《るび》", "｜"});
  SendMessageA(view, WM_COMMAND, ID_SELECT_ALL, 0);
  EXPECT_EQ(Copied(), "\r\n") << "the line end is text";
  SetDocument({"《るび》｜"});
  SendMessageA(view, WM_COMMAND, ID_SELECT_ALL, 0);
  PutOnClipboard("marker");
  EXPECT_EQ(Copied(), "<none>") << "markup alone places nothing";
}

// The Unicode text holds what code page 932 lacks; the code-page text holds 〓 for it.
// With the notes on; off, both texts hold the notation as written (without the ruby).
TEST_F(Selecting, CopyPlacesTheRealCharactersInTheUnicodeText) {
  state.AozoraNotes = 1;
  SetDocument({"木※［＃「木＋靈」、第3水準1-86-29］と※［＃U+20BB7］、｜漢《かん》", "いろいろ／＼"});
  SendMessageA(view, WM_COMMAND, ID_SELECT_ALL, 0);
  EXPECT_EQ(Copied(), "木〓と〓、漢\r\nいろいろ／＼");
  EXPECT_EQ(ClipboardUnicode(), L"木\u6B1Eと\U00020BB7、漢\r\nいろいろ\u3033\u3035");
  state.AozoraNotes = 0;
  SetDocument({"※［＃U+20BB7］、｜漢《かん》／＼"});
  SendMessageA(view, WM_COMMAND, ID_SELECT_ALL, 0);
  EXPECT_EQ(Copied(), "※［＃U+20BB7］、漢／＼");
  EXPECT_EQ(ClipboardUnicode(), L"※［＃U+20BB7］、漢／＼");
}

// ぱた〴〵と: the voiced mark ／″＼ takes two cells, so a drag to its second cell takes it whole
// and a drag to the cell after it takes と too.
TEST_F(Selecting, AVoicedRepeatMarkIsTwoCellsToTheMouse) {
  state.AozoraNotes = 1;
  SetDocument({"ぱた／″＼と"});
  Drag({PointAt(0, 0), PointAt(0, 6)});
  EXPECT_EQ(Copied(), "ぱた／″＼");
  EXPECT_EQ(ClipboardUnicode(), L"ぱた\u3034\u3035");
  Drag({PointAt(0, 0), PointAt(0, 8)});
  EXPECT_EQ(Copied(), "ぱた／″＼と");
  EXPECT_EQ(ClipboardUnicode(), L"ぱた\u3034\u3035と");
}

TEST_F(Selecting, APressClearsTheSelectionAndItsBand) {
  SetDocument(Lines());
  SendMessageA(view, WM_COMMAND, ID_SELECT_ALL, 0);
  ASSERT_NE(Sel().anchor.character, nullptr);
  const std::vector<RECT> band = UpdateRects([&] { Press(PointAt(0, 0)); });
  EXPECT_FALSE(band.empty()) << "the old selection is repainted";
  EXPECT_EQ(Sel().anchor.character, nullptr);
  EXPECT_EQ(GetCapture(), view);
  Release(PointAt(0, 0));
  EXPECT_NE(GetCapture(), view);
}

// The frame menu's Copy follows the selection: the host carries the frame's menu here.
TEST_F(Selecting, EditMenuCopyIsEnabledOnlyWithASelection) {
  HMENU frameMenu = LoadMenuA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDM_FRAME));
  ASSERT_NE(frameMenu, nullptr);
  SetMenu(host, frameMenu);
  SetDocument(Lines());
  UpdateCommandStates(view);
  auto copyGrayed = [&] {
    return (GetMenuState(frameMenu, ID_COPY, MF_BYCOMMAND) & MF_GRAYED) != 0;
  };
  EXPECT_TRUE(copyGrayed()) << "no selection yet";
  Drag({PointAt(0, 0), PointAt(0, 4), PointAt(0, 8)});
  EXPECT_FALSE(copyGrayed()) << "after a drag";
  Press(PointAt(1, 0));
  EXPECT_TRUE(copyGrayed()) << "the press cleared the selection";
  Release(PointAt(1, 0));
  SendMessageA(view, WM_COMMAND, ID_SELECT_ALL, 0);
  EXPECT_FALSE(copyGrayed()) << "after select-all";
  SetMenu(host, nullptr);
  DestroyMenu(frameMenu);
}

// The context menu as it is shown: its state read from the tracking menu, which then closes.
UINT s_menuCopyState = 0xFFFF;
void CALLBACK ReadTrackedMenu(HWND, UINT, UINT_PTR id, DWORD) {
  KillTimer(nullptr, id);
  HWND popup = FindWindowA("#32768", nullptr);
  HMENU menu = popup ? reinterpret_cast<HMENU>(SendMessageA(popup, MN_GETHMENU, 0, 0)) : nullptr;
  if (menu) s_menuCopyState = GetMenuState(menu, ID_COPY, MF_BYCOMMAND);
  EndMenu();
}

TEST_F(Selecting, ContextMenuCopyFollowsBothEndsOfTheSelection) {
  SetDocument(Lines());
  HINSTANCE instance = GetModuleHandleA(nullptr);
  struct Case {
    const char* name;
    bool select;
    bool expectEnabled;
  } cases[] = {{"no selection", false, false}, {"a dragged selection", true, true}};
  for (const Case& c : cases) {
    if (c.select) Drag({PointAt(0, 0), PointAt(0, 2), PointAt(0, 6)});
    HMENU menu = BuildViewMenu(instance, CurrentCommandContext(view));
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ((GetMenuState(menu, ID_COPY, MF_BYCOMMAND) & MF_GRAYED) == 0, c.expectEnabled)
        << c.name;
    for (UINT id : {ID_BOOKMARK_LIST, ID_BOOKMARK_ADD, ID_MENU_CANCEL})
      EXPECT_EQ(GetMenuState(menu, id, MF_BYCOMMAND) & MF_GRAYED, 0u) << c.name << " " << id;
    DestroyMenu(menu);

    s_menuCopyState = 0xFFFF;
    SetTimer(nullptr, 0, 100, ReadTrackedMenu);
    SendMessageA(view, WM_RBUTTONDOWN, MK_RBUTTON, At(PointAt(1, 1)));
    ASSERT_NE(s_menuCopyState, 0xFFFFu) << "the menu was shown";
    EXPECT_EQ((s_menuCopyState & MF_GRAYED) == 0, c.expectEnabled) << c.name;
  }
  // The end's line alone is not enough.
  state.SelectionRange.end.line = nullptr;
  HMENU menu = BuildViewMenu(instance, CurrentCommandContext(view));
  EXPECT_NE(GetMenuState(menu, ID_COPY, MF_BYCOMMAND) & MF_GRAYED, 0u);
  DestroyMenu(menu);
}

} // namespace
