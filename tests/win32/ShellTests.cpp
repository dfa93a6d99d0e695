// In-process tests of the application shell: the frame built from its real class, its menus and
// accelerators, the status bar layout, the closing order, the clipboard-viewer chain, the view
// state's attachment and reset, and the command dispatch.
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/Commands.h"
#include "app/Frame.h"
#include "app/StatusBar.h"
#include "app/View.h"
#include "system/Instance.h"
#include "core/text/Encoding.h"
#include "core/layout/ColumnMap.h"
#include "core/document/List.h"
#include "loading/Loader.h"
#include "resources/resource.h"
#include "settings/Settings.h"
#include "tests/win32/DialogScript.h"
#include "tests/win32/FrameSupport.h"
#include "tests/win32/IniGuard.h"

namespace {

// Filled by RecordCommand, which the tests hand to SetCommandTrace. It lives at file scope because
// a plain function pointer has nowhere to keep a vector, so it outlasts a single test and SetUp
// has to clear it.
std::vector<UINT> s_trace;
void RecordCommand(UINT id) { s_trace.push_back(id); }

// Handles every queued message; returns true when a quit message came by, with its code.
bool Pump(int* quitCode = nullptr) {
  bool quit = false;
  MSG m;
  // The null window handle takes messages for every window of the thread and also messages posted
  // to the thread itself, which is how WM_QUIT arrives.
  while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
    if (m.message == WM_QUIT) {
      quit = true;
      if (quitCode) *quitCode = static_cast<int>(m.wParam);
      // The quit message is consumed but does not end the loop. Whatever is queued behind it is
      // still handled, so nothing is left over for the next frame or test, and a later Pump no
      // longer sees this quit.
      continue;
    }
    TranslateMessage(&m);
    DispatchMessageA(&m);
  }
  return quit;
}

// The condition is tested before the first wait, so one that already holds returns true without
// handling a message. Otherwise messages are pumped between tests until the time runs out, and
// false then means a timeout. Each Pump here is called without a pointer, so a quit code that
// arrives during the wait is not kept.
template <class Done> bool PumpUntil(Done done, DWORD milliseconds = 3000) {
  DWORD start = GetTickCount();
  while (!done()) {
    // The subtraction is unsigned, so it survives the tick counter wrapping: from 0xFFFFFFF0 to
    // 0x10 it still gives 32 milliseconds.
    if (GetTickCount() - start > milliseconds) return false;
    // With no handles to wait for, this is a sleep that arriving input ends early. The 20 ms cap
    // makes sure the condition is looked at again even when no message comes, which the purely
    // time-based conditions below depend on.
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
    Pump();
  }
  return true;
}

// `flag` decides whether `item` is a command id or a position. The buffer starts zeroed, so an
// item that does not exist yields an empty string. Returning std::string makes the comparisons
// with literals compare characters, not pointers.
std::string MenuText(HMENU menu, UINT item, UINT flag) {
  char text[512] = {};
  GetMenuStringA(menu, item, text, sizeof text, flag);
  return text;
}

// False for an id the menu does not have (GetMenuState answers -1, all bits set).
bool IsGrayedIn(HMENU menu, UINT id) {
  UINT state = GetMenuState(menu, id, MF_BYCOMMAND);
  return state != static_cast<UINT>(-1) && (state & MF_GRAYED) != 0;
}

// Looking up by command from the menu bar also searches the pop-ups below it, so callers need not
// know which pop-up holds the item.
bool IsGrayed(HWND frame, UINT id) { return IsGrayedIn(GetMenu(frame), id); }

// Gives each test its own settings file state and, on request, a real frame. SetUp does not open
// the frame, so a test can write settings first. The order is fixed: take the settings file, open
// the frame, close it, restore the file.
class ShellTest : public ::testing::Test {
protected:
  void SetUp() override {
    // The A functions return menu and status texts in the process's ANSI code page, so the
    // comparisons with Japanese literals only hold under 932.
    ASSERT_EQ(932u, GetACP()) << "the tests need code page 932: run Wine with LANG=ja_JP.UTF-8";
    ini_.Take();
    s_trace.clear();
    // Drops messages an earlier test left behind, including a quit message that would otherwise be
    // taken for this test's own.
    Pump();
  }

  void TearDown() override {
    // Removing the trace first keeps commands that run during closing out of s_trace. The IsWindow
    // check covers tests that have already destroyed the frame.
    if (frame_ && IsWindow(frame_)) SetCommandTrace(frame_, nullptr);
    // Destroying the frame writes the settings file, so closing has to come before the restore;
    // the other way round, the frame would write over the restored file.
    CloseFrame();
    ini_.Restore();
  }

  // Creates the frame from whatever the settings file holds at this moment. A failed ASSERT
  // returns from this helper only, not from the test that called it, and leaves the later handles
  // null.
  void OpenFrame() {
    HINSTANCE instance = GetModuleHandleA(nullptr);
    ASSERT_TRUE(EnsureFrameClass());
    WINDOWPLACEMENT placement = {};
    // Settings fill the global view state and the placement together, before any window exists,
    // because the placement is an argument of the frame's creation.
    LoadSettings(TheViewState(), placement);
    frame_ = CreateFrameWindow(instance, SW_SHOWNORMAL, kFrameClassName, "Sendara", &placement);
    ASSERT_NE(nullptr, frame_);
    view_ = ViewWindow(frame_);
    ASSERT_NE(nullptr, view_);
    accelerators_ = LoadAcceleratorsA(instance, MAKEINTRESOURCEA(IDA_FRAME));
    ASSERT_NE(nullptr, accelerators_);
    Pump();
  }

  // Returns the quit code, or -1 when no quit message was queued. It may be called repeatedly:
  // without a live frame it sends nothing, but it still drains the queue and frees the accelerator
  // table. That is why tests which destroy the frame themselves only have to set frame_ to null.
  int CloseFrame() {
    int code = -1;
    if (frame_ && IsWindow(frame_)) SendMessageA(frame_, WM_CLOSE, 0, 0);
    // WM_CLOSE was sent, not posted, so the closing has been handled by now and its quit message,
    // if any, is already in the queue.
    Pump(&code);
    frame_ = nullptr;
    view_ = nullptr;
    if (accelerators_) DestroyAcceleratorTable(accelerators_);
    accelerators_ = nullptr;
    return code;
  }

  // Presses one key with the given modifiers down, as the message loop would offer it.
  bool PressKey(UINT vk, bool ctrl, bool shift, bool alt) {
    BYTE keys[256] = {};
    // The high bit marks a key as down. Accelerator matching reads the thread's keyboard state,
    // not the message, so the modifiers must be set here; the generic and the left-hand key are
    // set together, as a real key press would do.
    if (ctrl) keys[VK_CONTROL] = keys[VK_LCONTROL] = 0x80;
    if (shift) keys[VK_SHIFT] = keys[VK_LSHIFT] = 0x80;
    if (alt) keys[VK_MENU] = keys[VK_LMENU] = 0x80;
    SetKeyboardState(keys);
    MSG m = {};
    m.hwnd = view_;
    m.message = alt ? WM_SYSKEYDOWN : WM_KEYDOWN;
    m.wParam = vk;
    // The low word is the repeat count, 1, and bit 29 is the context code that says Alt is held.
    // With Alt the value is 0x20000001, without it 1.
    m.lParam = 1 | (alt ? (1 << 29) : 0);
    // A match sends the command to the frame and returns only when it has been handled, so the
    // trace can be read as soon as PressKey returns. A command that opens a modal dialog therefore
    // blocks here until the dialog closes.
    bool translated = TranslateAcceleratorA(frame_, accelerators_, &m) != 0;
    BYTE none[256] = {};
    // Releases the modifiers again; a Ctrl left down would turn the next plain key into a
    // different accelerator.
    SetKeyboardState(none);
    return translated;
  }

  IniGuard ini_;
  // Null while no frame is open. A test that destroys the frame itself resets this, so that the
  // teardown does not use a dead handle.
  HWND frame_ = nullptr;
  HWND view_ = nullptr;
  HACCEL accelerators_ = nullptr;
};

// --- the frame and its menus -----------------------------------------------------------------

TEST_F(ShellTest, MenuBarHasTheFourPopUpsInOrder) {
  OpenFrame();
  HMENU bar = GetMenu(frame_);
  ASSERT_EQ(4, GetMenuItemCount(bar));
  const char* titles[] = {"ファイル(&F)", "編集(&E)", "ツール(&T)", "ヘルプ(&H)"};
  for (UINT i = 0; i < 4; ++i) EXPECT_EQ(titles[i], MenuText(bar, i, MF_BYPOSITION)) << i;
}

TEST_F(ShellTest, MenuItemsCarryTheirTextsAndStartingStates) {
  OpenFrame();
  struct Item {
    int popup;
    int position;
    UINT id; // 0: separator
    const char* text;
    bool grayed;
  };
  // Positions 0/7, 2/0 and 2/1 are left out because they are nested pop-ups without a command id.
  // The first two are checked further down, and the encoding pop-up has its own test. The item
  // counts below catch an item added without a row here.
  const Item items[] = {
      {0, 0, ID_FILE_OPEN, "開く(&O)\tCtrl+O", false},
      {0, 1, ID_OPEN_CLIPBOARD, "クリップボードから開く", false},
      {0, 2, ID_RELOAD, "読み直し(&R)\tF5", true},
      {0, 3, 0, nullptr, false},
      {0, 4, ID_BOOKMARK_LOAD, "栞の読み込み", false},
      {0, 5, ID_BOOKMARK_SAVE, "栞の保存", false},
      {0, 6, 0, nullptr, false},
      {0, 8, 0, nullptr, false},
      {0, 9, ID_FILE_EXIT, "終了(&X)\tAlt+F4", false},
      {1, 0, ID_COPY, "コピー(&C)\tCtrl+C", true},
      {1, 1, 0, nullptr, false},
      {1, 2, ID_SELECT_ALL, "全て選択(&A)\tCtrl+A", true},
      {1, 3, 0, nullptr, false},
      {1, 4, ID_FIND, "検索(&S)\tCtrl+F", true},
      {1, 5, 0, nullptr, false},
      {1, 6, ID_GO_TO_LINE, "移動(&G)\tCtrl+G", true},
      {1, 7, ID_HEADINGS, "見出し一覧(&H)\tCtrl+H", true},
      {1, 8, ID_LOAD_STOP, "読み込み中止\tCtrl+Q", true},
      {2, 2, ID_AOZORA_NOTES, "注記を反映(&N)", false},
      {2, 3, 0, nullptr, false},
      {2, 4, ID_SETTINGS, "設定(&C)\tCtrl+K", false},
      {2, 5, 0, nullptr, false},
      {2, 6, ID_FULL_SCREEN, "全画面表示(&U)\tF11", false},
      {2, 7, ID_ZOOM_IN, "文字を大きく(&L)\tCtrl++", false},
      {2, 8, ID_ZOOM_OUT, "文字を小さく(&S)\tCtrl+-", false},
      {3, 0, ID_HELP, "ヘルプ&&バージョン情報(&A)...", false},
  };
  HMENU bar = GetMenu(frame_);
  const int counts[] = {10, 9, 9, 1};
  for (int p = 0; p < 4; ++p) EXPECT_EQ(counts[p], GetMenuItemCount(GetSubMenu(bar, p))) << p;
  for (const Item& item : items) {
    HMENU popup = GetSubMenu(bar, item.popup);
    UINT state = GetMenuState(popup, static_cast<UINT>(item.position), MF_BYPOSITION);
    if (item.id == 0) {
      EXPECT_TRUE(state & MF_SEPARATOR) << item.popup << "/" << item.position;
      continue;
    }
    EXPECT_EQ(item.id, GetMenuItemID(popup, item.position)) << item.text;
    EXPECT_EQ(item.text, MenuText(popup, static_cast<UINT>(item.position), MF_BYPOSITION));
    // "Open from clipboard" follows the clipboard from the frame's first moment; its starting
    // state is the resource's, checked below.
    if (item.id != ID_OPEN_CLIPBOARD) {
      EXPECT_EQ(item.grayed, (state & MF_GRAYED) != 0) << item.text;
    }
  }
  // The starting states are the command table's, not the resource's: the menu shows what the
  // dispatch would do.
  for (const Item& item : items) {
    if (item.id != 0) {
      // The expected value is computed, not read from the `grayed` column, so the row for
      // ID_OPEN_CLIPBOARD holds whatever the clipboard contains when the test runs.
      EXPECT_EQ(!CommandAvailable(view_, item.id), IsGrayed(frame_, item.id)) << item.text;
    }
  }
  // 注記を反映 carries its setting as a check, on by default; its command turns both off.
  EXPECT_TRUE(GetMenuState(GetMenu(frame_), ID_AOZORA_NOTES, MF_BYCOMMAND) & MF_CHECKED);
  // The command is sent, so the setting and the check mark can be read right after it. Sending it
  // twice brings the setting back to its default of 1.
  SendMessageA(view_, WM_COMMAND, ID_AOZORA_NOTES, 0);
  EXPECT_EQ(0, TheViewState().AozoraNotes);
  EXPECT_FALSE(GetMenuState(GetMenu(frame_), ID_AOZORA_NOTES, MF_BYCOMMAND) & MF_CHECKED);
  SendMessageA(view_, WM_COMMAND, ID_AOZORA_NOTES, 0);
  EXPECT_EQ(1, TheViewState().AozoraNotes);
  EXPECT_TRUE(GetMenuState(GetMenu(frame_), ID_AOZORA_NOTES, MF_BYCOMMAND) & MF_CHECKED);

  HMENU file = GetSubMenu(bar, 0);
  EXPECT_EQ("最近使ったファイル(&F)", MenuText(file, 7, MF_BYPOSITION));
  HMENU recent = GetSubMenu(file, 7);
  ASSERT_NE(nullptr, recent);
  ASSERT_EQ(1, GetMenuItemCount(recent));
  // The pop-up is not empty here: a single grayed placeholder stands where the file entries would
  // go.
  EXPECT_EQ(static_cast<UINT>(ID_RECENT_NONE), GetMenuItemID(recent, 0));
  EXPECT_EQ("なし", MenuText(recent, 0, MF_BYPOSITION));
  EXPECT_TRUE(GetMenuState(recent, 0, MF_BYPOSITION) & MF_GRAYED);

  HMENU tools = GetSubMenu(bar, 2);
  EXPECT_EQ("栞(&B)", MenuText(tools, 0, MF_BYPOSITION));
  HMENU bookmarks = GetSubMenu(tools, 0);
  ASSERT_NE(nullptr, bookmarks);
  ASSERT_EQ(2, GetMenuItemCount(bookmarks));
  EXPECT_EQ("栞の一覧(&M)\tCtrl+E", MenuText(bookmarks, ID_BOOKMARK_LIST, MF_BYCOMMAND));
  EXPECT_EQ("栞の追加(&B)\tCtrl+Ins", MenuText(bookmarks, ID_BOOKMARK_ADD, MF_BYCOMMAND));
  EXPECT_FALSE(IsGrayed(frame_, ID_BOOKMARK_LIST));
  EXPECT_FALSE(IsGrayed(frame_, ID_BOOKMARK_ADD));
}

// ツール > 文字コード: 自動判別 checked from the start; a choice moves the check, which the
// menu states' updates keep, and the status bar's part 2 names it while it is not 自動判別.
TEST_F(ShellTest, TheEncodingMenuShowsAndNamesTheChoice) {
  OpenFrame();
  HMENU tools = GetSubMenu(GetMenu(frame_), 2);
  ASSERT_EQ("文字コード(&E)", MenuText(tools, 1, MF_BYPOSITION));
  HMENU encodings = GetSubMenu(tools, 1);
  ASSERT_NE(nullptr, encodings);
  struct Item {
    UINT id; // 0: separator
    const char* text;
    int encoding;
  } items[] = {
      {ID_ENCODING_AUTO, "自動判別", ENCODING_DETECT},
      {0, nullptr, 0},
      {ID_ENCODING_SHIFT_JIS, "Shift_JIS", ENCODING_SHIFT_JIS},
      {ID_ENCODING_EUC_JP, "EUC-JP", ENCODING_EUC_JP},
      {ID_ENCODING_ISO2022JP, "ISO-2022-JP", ENCODING_ISO2022JP},
      {ID_ENCODING_UTF8, "UTF-8", ENCODING_UTF8},
      {ID_ENCODING_UTF16LE, "UTF-16LE", ENCODING_UTF16LE},
      {ID_ENCODING_UTF16BE, "UTF-16BE", ENCODING_UTF16BE},
  };
  // The loop below indexes `items` by menu position, so the table must keep the menu's order and
  // length. The ASSERT stops the test if the counts differ.
  ASSERT_EQ(8, GetMenuItemCount(encodings));
  HWND status = StatusBarWindow();
  // Collects all checked ids, not just the expected one, so a choice that left the previous check
  // in place would show up as two ids.
  auto checked = [&]() {
    std::vector<UINT> ids;
    for (const Item& item : items)
      if (item.id && (GetMenuState(encodings, item.id, MF_BYCOMMAND) & MF_CHECKED))
        ids.push_back(item.id);
    return ids;
  };
  EXPECT_EQ(std::vector<UINT>{ID_ENCODING_AUTO}, checked());
  EXPECT_EQ(2, SendMessageA(status, SB_GETPARTS, 0, 0));
  // The second round repeats every choice after a return to ID_ENCODING_AUTO, so it catches
  // anything the first round left behind. Within a round the part count goes from 2 for automatic
  // detection to 3 for each named encoding, then back to 2.
  for (int round = 0; round < 2; ++round) {
    for (UINT position = 0; position < 8; ++position) {
      const Item& item = items[position];
      if (!item.id) {
        EXPECT_TRUE(GetMenuState(encodings, position, MF_BYPOSITION) & MF_SEPARATOR);
        continue;
      }
      SCOPED_TRACE(item.text);
      EXPECT_EQ(item.text, MenuText(encodings, position, MF_BYPOSITION));
      EXPECT_EQ(item.encoding, EncodingOfCommand(item.id));
      DispatchCommand(view_, item.id, 0, 0);
      EXPECT_EQ(item.encoding, LoaderEncoding());
      // The menu states are written again after every command; the check stays.
      ApplyCommandStates(frame_, CurrentCommandContext(view_));
      EXPECT_EQ(std::vector<UINT>{item.id}, checked());
      char text[64] = {};
      if (item.id == ID_ENCODING_AUTO) {
        EXPECT_EQ(2, SendMessageA(status, SB_GETPARTS, 0, 0));
      } else {
        // An ASSERT, because the text of part 2 is read next and that part exists only while the
        // count is 3.
        ASSERT_EQ(3, SendMessageA(status, SB_GETPARTS, 0, 0));
        SendMessageA(status, SB_GETTEXTA, 2, reinterpret_cast<LPARAM>(text));
        EXPECT_STREQ(item.text, text);
        // A resize keeps the part.
        RECT client;
        GetClientRect(frame_, &client);
        // Only the message carries the smaller width, say 790 for a client width of 800; the
        // window itself is not resized. That is enough to make the frame lay out its status bar
        // again.
        SendMessageA(frame_, WM_SIZE, SIZE_RESTORED, MAKELPARAM(client.right - 10, client.bottom));
        EXPECT_EQ(3, SendMessageA(status, SB_GETPARTS, 0, 0));
      }
    }
    // Ends each round where it began, so that the next round, and the loader after this test,
    // start from automatic detection.
    DispatchCommand(view_, ID_ENCODING_AUTO, 0, 0);
  }
  EXPECT_EQ(ENCODING_DETECT, LoaderEncoding());
}

TEST_F(ShellTest, EnableMenuCommandReachesItemsInNestedPopUps) {
  OpenFrame();
  // This item sits in a pop-up inside the ツール pop-up, two levels below the bar, while ID_RELOAD
  // further down sits directly in a top pop-up. Both depths have to be reachable by id alone.
  EnableMenuCommand(frame_, ID_BOOKMARK_ADD, FALSE);
  EXPECT_TRUE(IsGrayed(frame_, ID_BOOKMARK_ADD));
  EnableMenuCommand(frame_, ID_BOOKMARK_ADD, TRUE);
  EXPECT_FALSE(IsGrayed(frame_, ID_BOOKMARK_ADD));
  EnableMenuCommand(frame_, ID_RELOAD, TRUE);
  EXPECT_FALSE(IsGrayed(frame_, ID_RELOAD));
}

TEST_F(ShellTest, FrameViewAndStatusBarHaveTheirClassesStylesAndIds) {
  OpenFrame();
  char text[64];
  GetWindowTextA(frame_, text, sizeof text);
  EXPECT_STREQ("Sendara", text);
  GetClassNameA(frame_, text, sizeof text);
  EXPECT_STREQ("Sendara", text);
  // Only the required bits are compared, because a live window carries further style bits such as
  // WS_VISIBLE. The class styles below are compared whole, so an extra class style bit fails the
  // test.
  LONG frameStyle = GetWindowLongA(frame_, GWL_STYLE);
  EXPECT_EQ(static_cast<LONG>(WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN),
            frameStyle & static_cast<LONG>(WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN));
  EXPECT_EQ(static_cast<DWORD>(CS_HREDRAW | CS_VREDRAW), GetClassLongA(frame_, GCL_STYLE));
  EXPECT_NE(0u, GetClassLongPtrA(frame_, GCLP_HICON));
  EXPECT_NE(0u, GetClassLongPtrA(frame_, GCLP_HICONSM));

  GetClassNameA(view_, text, sizeof text);
  EXPECT_STREQ("view", text);
  GetWindowTextA(view_, text, sizeof text);
  EXPECT_STREQ("txtview", text);
  EXPECT_EQ(IDC_VIEW, GetDlgCtrlID(view_));
  EXPECT_EQ(frame_, GetParent(view_));
  EXPECT_TRUE(GetWindowLongA(view_, GWL_EXSTYLE) & WS_EX_CLIENTEDGE);
  LONG viewStyle = GetWindowLongA(view_, GWL_STYLE);
  EXPECT_EQ(static_cast<LONG>(WS_CHILD | WS_VISIBLE | WS_HSCROLL),
            viewStyle & static_cast<LONG>(WS_CHILD | WS_VISIBLE | WS_HSCROLL));
  EXPECT_EQ(static_cast<DWORD>(CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW),
            GetClassLongA(view_, GCL_STYLE));
  // The view's cursor is the application's own resource 113, not a system cursor.
  EXPECT_NE(0u, GetClassLongPtrA(view_, GCLP_HCURSOR));
  EXPECT_NE(reinterpret_cast<ULONG_PTR>(LoadCursorA(nullptr, MAKEINTRESOURCEA(32512))),
            GetClassLongPtrA(view_, GCLP_HCURSOR));

  HWND status = StatusBarWindow();
  ASSERT_NE(nullptr, status);
  GetClassNameA(status, text, sizeof text);
  EXPECT_STREQ(STATUSCLASSNAMEA, text);
  EXPECT_EQ(IDC_STATUS, GetDlgCtrlID(status));
  EXPECT_TRUE(GetWindowLongA(status, GWL_STYLE) & SBARS_SIZEGRIP);
  EXPECT_EQ(2, SendMessageA(status, SB_GETPARTS, 0, 0));
}

TEST_F(ShellTest, WithoutSettingsTheFrameOpensAtTheOriginWithTheSystemSize) {
  OpenFrame();
  RECT r;
  GetWindowRect(frame_, &r);
  EXPECT_EQ(0, r.left);
  EXPECT_EQ(0, r.top);
  // CW_USEDEFAULT: a size the system chose, neither collapsed nor the marker value itself.
  EXPECT_GT(r.right - r.left, 200);
  EXPECT_GT(r.bottom - r.top, 150);
  EXPECT_LT(r.right - r.left, 5000);
  EXPECT_TRUE(IsWindowVisible(frame_));
}

TEST_F(ShellTest, StoredPlacementPlacesTheFrame) {
  // WindowWidth and WindowHeight hold the right and bottom edges, not a size. With the position at
  // 30, 40 the values 530 and 440 describe a frame 500 wide and 400 high, and the checks below
  // expect exactly these edges. The file has to be written before OpenFrame, which reads it.
  ini_.Write("[window]\r\nWindowState=1\r\nWindowFlags=0\r\nWindowPosX=30\r\nWindowPosY=40\r\n"
             "WindowWidth=530\r\nWindowHeight=440\r\n");
  OpenFrame();
  WINDOWPLACEMENT p = {};
  p.length = sizeof p;
  ASSERT_TRUE(GetWindowPlacement(frame_, &p));
  EXPECT_EQ(30, p.rcNormalPosition.left);
  EXPECT_EQ(40, p.rcNormalPosition.top);
  EXPECT_EQ(530, p.rcNormalPosition.right);
  EXPECT_EQ(440, p.rcNormalPosition.bottom);
}

TEST_F(ShellTest, HiddenOrUnknownShowStatesStillShowTheFrame) {
  // 0 is SW_HIDE, 99 lies beyond the known show states and -5 is negative. Taken literally, the
  // first would leave the program running without a visible window.
  for (const char* state : {"0", "99", "-5"}) {
    ini_.Write(std::string("[window]\r\nWindowState=") + state + "\r\n");
    OpenFrame();
    EXPECT_TRUE(IsWindowVisible(frame_)) << "WindowState=" << state;
    // Every value needs a fresh frame, since the setting is read only on opening. Closing rewrites
    // the settings file, which the next round replaces with its own text.
    CloseFrame();
  }
}

// --- status bar and layout -------------------------------------------------------------------

TEST_F(ShellTest, StatusPartOneIsTheRightmostHundredPixelsAtEveryWidth) {
  OpenFrame();
  HWND status = StatusBarWindow();
  for (int width : {300, 480, 640, 777, 1000}) {
    MoveWindow(frame_, 0, 0, width, 420, TRUE);
    Pump();
    RECT client;
    GetClientRect(frame_, &client);
    int edges[2] = {};
    // The message fills in the right edge of each part and returns the number of parts. For a
    // client width of 632 the edges are 532 and 632. The values follow the client area, not the
    // outer width given to MoveWindow.
    ASSERT_EQ(2, SendMessageA(status, SB_GETPARTS, 2, reinterpret_cast<LPARAM>(edges)));
    EXPECT_EQ(client.right - 100, edges[0]) << width;
    EXPECT_EQ(client.right, edges[1]) << width;
    RECT part0, part1;
    ASSERT_TRUE(SendMessageA(status, SB_GETRECT, 0, reinterpret_cast<LPARAM>(&part0)));
    ASSERT_TRUE(SendMessageA(status, SB_GETRECT, 1, reinterpret_cast<LPARAM>(&part1)));
    // Part 1 spans from part 0's right edge to the bar's right end; the control draws its
    // rectangle inside the border it keeps between parts.
    int borders[3] = {};
    // The third value is the gap between parts. With a gap of 2 and part 0 ending at 532, part 1's
    // rectangle starts at 534. This is why the 100 pixels are measured between the two right edges
    // and not across part 1's own rectangle.
    SendMessageA(status, SB_GETBORDERS, 0, reinterpret_cast<LPARAM>(borders));
    EXPECT_EQ(100, part1.right - part0.right) << width;
    EXPECT_EQ(client.right, part1.right) << width;
    EXPECT_EQ(part0.right + borders[2], part1.left) << width;

    // The status bar spans the bottom; the view fills what is left above it.
    RECT bar, view;
    GetWindowRect(status, &bar);
    GetWindowRect(view_, &view);
    // A null source window means screen coordinates. The count of 2 treats the rectangle as its
    // two corner points, so both land in the frame's client coordinates and can be compared with
    // `client`.
    MapWindowPoints(nullptr, frame_, reinterpret_cast<POINT*>(&bar), 2);
    MapWindowPoints(nullptr, frame_, reinterpret_cast<POINT*>(&view), 2);
    EXPECT_EQ(client.bottom, bar.bottom) << width;
    EXPECT_EQ(client.right, bar.right - bar.left) << width;
    EXPECT_EQ(0, view.left) << width;
    EXPECT_EQ(0, view.top) << width;
    EXPECT_EQ(client.right, view.right) << width;
    // The view must end exactly where the bar begins: a gap would show the frame's background and
    // an overlap would hide text under the bar.
    EXPECT_EQ(bar.top, view.bottom) << width;
  }
}

TEST_F(ShellTest, StatusStringsComeFromTheStringTable) {
  OpenFrame();
  HWND status = StatusBarWindow();
  ShowStatusString(status, IDS_LOADING);
  char text[512] = {};
  SendMessageA(status, SB_GETTEXTA, 0, reinterpret_cast<LPARAM>(text));
  EXPECT_STREQ("ファイルを読み込んでいます。", text);
  SetStatusText(StatusBarWindow(), 1, "12行");
  SendMessageA(status, SB_GETTEXTA, 1, reinterpret_cast<LPARAM>(text));
  EXPECT_STREQ("12行", text);
  // `text` still holds "12行" at this point, so the check for an empty string passes only if the
  // control really answers with empty text.
  SetStatusText(StatusBarWindow(), 0, "");
  SendMessageA(status, SB_GETTEXTA, 0, reinterpret_cast<LPARAM>(text));
  EXPECT_STREQ("", text);
}

// --- closing ---------------------------------------------------------------------------------

std::vector<HWND> s_destroyed;
// Must be filled before the hook is installed. The hook procedure gets no argument of the test's
// own, so the windows to watch and the recorded order are passed through these two variables.
std::vector<HWND> s_watched;

// This kind of hook sees a sent message before the window procedure does, so the handles are
// recorded in the order in which destruction reaches them. Every call is passed on to the next
// hook, whether it was recorded or not.
LRESULT CALLBACK RecordDestroy(int code, WPARAM wParam, LPARAM lParam) {
  if (code == HC_ACTION) {
    const CWPSTRUCT* call = reinterpret_cast<const CWPSTRUCT*>(lParam);
    // Only the three windows of the program: the system destroys helper windows of its own too.
    if (call->message == WM_DESTROY) {
      for (HWND w : s_watched)
        if (w == call->hwnd) s_destroyed.push_back(w);
    }
  }
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

TEST_F(ShellTest, ClosingDestroysViewThenStatusBarThenFrameAndQuitsWithZero) {
  OpenFrame();
  HWND status = StatusBarWindow();
  s_destroyed.clear();
  s_watched = {view_, status, frame_};
  // The hook is limited to this thread and its procedure lives in this program, so no module
  // handle is needed.
  HHOOK hook = SetWindowsHookExA(WH_CALLWNDPROC, RecordDestroy, nullptr, GetCurrentThreadId());
  ASSERT_NE(nullptr, hook);
  SendMessageA(frame_, WM_CLOSE, 0, 0);
  UnhookWindowsHookEx(hook);
  // Left to itself, DestroyWindow sends WM_DESTROY to the parent before its children. Seeing the
  // frame last therefore means that the view and the status bar were destroyed explicitly while
  // the frame still existed.
  std::vector<HWND> expected = {view_, status, frame_};
  EXPECT_EQ(expected, s_destroyed);
  EXPECT_EQ(nullptr, StatusBarWindow());
  EXPECT_EQ(nullptr, GetViewState(view_));
  int code = -1;
  EXPECT_TRUE(Pump(&code));
  EXPECT_EQ(0, code);
  // The frame's destruction wrote the settings file.
  EXPECT_NE(std::string::npos, ini_.Read().find("[window]"));
  // Keeps the teardown from sending WM_CLOSE to a handle that no longer belongs to this test. The
  // accelerator table is still freed there.
  frame_ = nullptr;
}

TEST_F(ShellTest, ExitCommandClosesTheFrame) {
  OpenFrame();
  SendMessageA(frame_, WM_COMMAND, ID_FILE_EXIT, 0);
  int code = -1;
  // Waits instead of checking at once, so the test holds whether the command closes the frame
  // directly or through a posted message.
  EXPECT_TRUE(PumpUntil([&] { return !IsWindow(frame_); }));
  Pump(&code);
  EXPECT_FALSE(IsWindow(view_));
  frame_ = nullptr;
}

// --- clipboard ---------------------------------------------------------------------------------

void PutOnClipboard(HWND owner, UINT format, const char* data) {
  // OpenClipboard fails while another window has the clipboard open, so it is retried while
  // messages keep flowing.
  ASSERT_TRUE(PumpUntil([&] { return OpenClipboard(owner) != 0; }));
  EmptyClipboard();
  if (data) {
    size_t n = std::strlen(data) + 1;
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, n);
    std::memcpy(GlobalLock(block), data, n);
    GlobalUnlock(block);
    // Once this succeeds the system owns the block, which is why it is not freed here. The block
    // has to be movable memory, and it is unlocked before being handed over.
    SetClipboardData(format, block);
  }
  CloseClipboard();
}

TEST_F(ShellTest, OpenFromClipboardFollowsWhetherTheClipboardHoldsText) {
  OpenFrame();
  // Empty, text, then a private format: each later step expects the opposite of the state before
  // it, so an outdated menu state cannot satisfy the wait. The last step shows that a clipboard
  // with contents is not enough; it must hold text.
  PutOnClipboard(frame_, CF_TEXT, nullptr);
  EXPECT_TRUE(PumpUntil([&] { return IsGrayed(frame_, ID_OPEN_CLIPBOARD); })) << "empty clipboard";
  PutOnClipboard(frame_, CF_TEXT, "縦書きのテキスト");
  EXPECT_TRUE(PumpUntil([&] { return !IsGrayed(frame_, ID_OPEN_CLIPBOARD); })) << "text";
  PutOnClipboard(frame_, RegisterClipboardFormatA("SendaraTestNotText"), "x");
  EXPECT_TRUE(PumpUntil([&] { return IsGrayed(frame_, ID_OPEN_CLIPBOARD); })) << "no text format";
}

// A second clipboard viewer that joined before the frame: the frame passes notifications on to it
// and lets it leave the chain.
int s_forwarded;
// The viewer after the test's own, as returned by SetClipboardViewer; null when it is the last one
// in the chain.
HWND s_otherNext;

LRESULT CALLBACK OtherViewerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
  // The system notifies only the first viewer, and each viewer is responsible for passing the
  // message to the one after it. The counter therefore rises only if the frame in front of this
  // window passes it on.
  case WM_DRAWCLIPBOARD:
    ++s_forwarded;
    if (s_otherNext) SendMessageA(s_otherNext, message, wParam, lParam);
    return 0;
  case WM_CHANGECBCHAIN:
    // When the window that leaves is the next one, the link is moved to its successor, which
    // arrives in lParam. Any other departure concerns a viewer further down, so the message is
    // passed along.
    if (reinterpret_cast<HWND>(wParam) == s_otherNext)
      s_otherNext = reinterpret_cast<HWND>(lParam);
    else if (s_otherNext)
      SendMessageA(s_otherNext, message, wParam, lParam);
    return 0;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

TEST_F(ShellTest, ClipboardNotificationsReachTheNextViewerUntilItLeaves) {
  WNDCLASSA wc = {};
  wc.lpfnWndProc = OtherViewerProc;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.lpszClassName = "SendaraTestViewer";
  RegisterClassA(&wc);
  HWND other = CreateWindowA("SendaraTestViewer", "", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr,
                             wc.hInstance, nullptr);
  ASSERT_NE(nullptr, other);
  s_otherNext = SetClipboardViewer(other);
  OpenFrame(); // joins after `other`, so `other` is the frame's next viewer
  Pump();
  // Joining the chain already triggers a notification, so the count starts only after both windows
  // have joined.
  s_forwarded = 0;
  PutOnClipboard(frame_, CF_TEXT, "一");
  EXPECT_TRUE(PumpUntil([&] { return s_forwarded > 0; }))
      << "the frame did not pass the notification on";

  // The system tells the first viewer, here the frame, about the departure. The frame has to
  // replace its link to `other` with s_otherNext, or it would go on sending to a window that has
  // left.
  ChangeClipboardChain(other, s_otherNext);
  Pump();
  s_forwarded = 0;
  PutOnClipboard(frame_, CF_TEXT, "二");
  EXPECT_TRUE(PumpUntil([&] { return !IsGrayed(frame_, ID_OPEN_CLIPBOARD); }));
  // The condition never holds, so this simply pumps for 200 ms. That a notification does not come
  // cannot be waited for; it can only be given time to show up.
  PumpUntil([] { return false; }, 200);
  EXPECT_EQ(0, s_forwarded) << "a viewer that left the chain still got notifications";
  DestroyWindow(other);
}

// --- accelerators ------------------------------------------------------------------------------

// Cancels the dialog that a key's command opens (the file dialog, the settings sheet; go-to-line
// once a document is open): checked from a thread timer inside its modal loop.
bool s_dialogCancelled;

BOOL CALLBACK CancelDialog(HWND window, LPARAM) {
  char name[16] = {};
  GetClassNameA(window, name, sizeof name);
  // "#32770" is the window class the system uses for dialog boxes. The visibility check skips
  // dialogs that are still being set up; a later tick of the timer finds them.
  if (std::strcmp(name, "#32770") == 0 && IsWindowVisible(window)) {
    // Posted, so the dialog's own modal loop handles the cancel after the enumeration is over, and
    // the dialog is not ended in the middle of it.
    PostMessageA(window, WM_COMMAND, IDCANCEL, 0);
    s_dialogCancelled = true;
  }
  return TRUE;
}

VOID CALLBACK CancelDialogsTimer(HWND, UINT, UINT_PTR, DWORD) {
  EnumThreadWindows(GetCurrentThreadId(), CancelDialog, 0);
}

// One key press and the command it must produce. The key and modifier fields go to PressKey
// unchanged; `keys` only names the case in failure messages.
struct KeyCase {
  const char* keys;
  UINT vk;
  bool ctrl, shift, alt;
  UINT id;
};

// One row for each entry of the accelerator resource; the count check in the next test fails when
// a key is added without a row. Several keys may share a command: ID_ZOOM_IN has three here,
// ID_ZOOM_OUT, ID_PAGE_NEXT and ID_PAGE_PREV two each.
const KeyCase kAccelerators[] = {
    {"Ctrl+A", 'A', true, false, false, ID_SELECT_ALL},
    {"Ctrl+C", 'C', true, false, false, ID_COPY},
    {"Ctrl+Alt+D", 'D', true, false, true, ID_DEBUG_NONE},
    {"Ctrl+E", 'E', true, false, false, ID_BOOKMARK_LIST},
    {"Ctrl+F", 'F', true, false, false, ID_FIND},
    {"Ctrl+G", 'G', true, false, false, ID_GO_TO_LINE},
    {"Ctrl+H", 'H', true, false, false, ID_HEADINGS},
    {"Ctrl+K", 'K', true, false, false, ID_SETTINGS},
    {"Ctrl+O", 'O', true, false, false, ID_FILE_OPEN},
    {"Ctrl+Q", 'Q', true, false, false, ID_LOAD_STOP},
    {"Ctrl+Break", VK_CANCEL, true, false, false, ID_BREAK_NONE},
    {"Ctrl+End", VK_END, true, false, false, ID_GO_END},
    {"F3", VK_F3, false, false, false, ID_FIND_NEXT},
    {"Shift+F3", VK_F3, false, true, false, ID_FIND_PREV},
    {"F5", VK_F5, false, false, false, ID_RELOAD},
    {"Ctrl+Home", VK_HOME, true, false, false, ID_GO_START},
    {"Ctrl+Insert", VK_INSERT, true, false, false, ID_BOOKMARK_ADD},
    {"Left", VK_LEFT, false, false, false, ID_COLUMN_NEXT},
    {"PageDown", VK_NEXT, false, false, false, ID_PAGE_NEXT},
    {"PageUp", VK_PRIOR, false, false, false, ID_PAGE_PREV},
    {"Right", VK_RIGHT, false, false, false, ID_COLUMN_PREV},
    {"Space", VK_SPACE, false, false, false, ID_PAGE_NEXT},
    {"Shift+Space", VK_SPACE, false, true, false, ID_PAGE_PREV},
    {"F11", VK_F11, false, false, false, ID_FULL_SCREEN},
    {"Esc", VK_ESCAPE, false, false, false, ID_LEAVE_FULL_SCREEN},
    {"Ctrl++", VK_OEM_PLUS, true, false, false, ID_ZOOM_IN},
    {"Ctrl+-", VK_OEM_MINUS, true, false, false, ID_ZOOM_OUT},
    {"Ctrl+Shift++", VK_OEM_PLUS, true, true, false, ID_ZOOM_IN},
    {"Ctrl+numpad -", VK_SUBTRACT, true, false, false, ID_ZOOM_OUT},
    {"Ctrl+numpad +", VK_ADD, true, false, false, ID_ZOOM_IN},
};

TEST_F(ShellTest, EveryAcceleratorReachesTheDispatchWithItsCommand) {
  OpenFrame();
  // With a null destination the call copies nothing and returns the number of entries in the
  // table.
  ASSERT_EQ(static_cast<int>(sizeof kAccelerators / sizeof kAccelerators[0]),
            CopyAcceleratorTableA(accelerators_, nullptr, 0));
  // The key of a grayed item sends no command, so these items, which start grayed without a
  // document, are enabled first. This changes the menu only; the commands still run without a
  // document.
  for (UINT id : {ID_COPY, ID_SELECT_ALL, ID_FIND, ID_GO_TO_LINE, ID_HEADINGS, ID_RELOAD})
    EnableMenuCommand(frame_, id, TRUE);
  SetCommandTrace(frame_, RecordCommand);
  for (const KeyCase& k : kAccelerators) {
    // Ctrl+Q's command grays its own item when it runs: enable it again before every key.
    EnableMenuCommand(frame_, ID_LOAD_STOP, TRUE);
    s_trace.clear();
    // A key whose command opens a modal dialog returns once the timer has cancelled it.
    s_dialogCancelled = false;
    // The timer has no window, so it fires in whichever message loop the thread is running,
    // including a dialog's. It repeats every 100 ms until it is stopped with the id returned here,
    // which gives a dialog that appears late further chances to be cancelled.
    const UINT_PTR timer = SetTimer(nullptr, 0, 100, CancelDialogsTimer);
    EXPECT_TRUE(PressKey(k.vk, k.ctrl, k.shift, k.alt)) << k.keys;
    KillTimer(nullptr, timer);
    if (k.id == ID_FILE_OPEN || k.id == ID_SETTINGS) {
      EXPECT_TRUE(s_dialogCancelled) << k.keys << " showed no dialog";
    }
    // The whole vector is compared, so a key that sends its command twice or sends a second
    // command fails too.
    EXPECT_EQ(std::vector<UINT>{k.id}, s_trace) << k.keys;
    Pump();
  }
}

TEST_F(ShellTest, KeysWithoutAHandlerChangeNothing) {
  OpenFrame();
  SetCommandTrace(frame_, RecordCommand);
  for (const KeyCase& k : {KeyCase{"Ctrl+Alt+D", 'D', true, false, true, ID_DEBUG_NONE},
                           KeyCase{"Ctrl+Break", VK_CANCEL, true, false, false, ID_BREAK_NONE}}) {
    const CommandEntry* entry = FindCommand(k.id);
    ASSERT_NE(nullptr, entry) << k.keys;
    EXPECT_EQ(nullptr, entry->handler) << k.keys;
    ViewState before;
    // Comparing raw bytes catches a change in any field without naming the fields. Data behind the
    // pointers is not covered.
    std::memcpy(&before, &TheViewState(), sizeof before);
    char title[64];
    s_trace.clear();
    PressKey(k.vk, k.ctrl, k.shift, k.alt);
    Pump();
    EXPECT_EQ(std::vector<UINT>{k.id}, s_trace) << k.keys;
    EXPECT_EQ(0, std::memcmp(&before, &TheViewState(), sizeof before)) << k.keys;
    GetWindowTextA(frame_, title, sizeof title);
    EXPECT_STREQ("Sendara", title) << k.keys;
    EXPECT_TRUE(IsWindow(frame_)) << k.keys;
  }
}

TEST_F(ShellTest, KeysOfGrayedItemsSendNothing) {
  OpenFrame();
  SetCommandTrace(frame_, RecordCommand);
  for (const KeyCase& k : kAccelerators) {
    // The rows are chosen by the menu's state at run time. Commands without a menu item, such as
    // ID_PAGE_NEXT, do not count as grayed and are skipped.
    if (!IsGrayed(frame_, k.id)) continue;
    s_trace.clear();
    PressKey(k.vk, k.ctrl, k.shift, k.alt);
    Pump();
    EXPECT_TRUE(s_trace.empty()) << k.keys << " reached the dispatch while its item is grayed";
  }
  // The same keys work once the items are enabled, so the check above is not vacuous.
  EnableMenuCommand(frame_, ID_RELOAD, TRUE);
  s_trace.clear();
  PressKey(VK_F5, false, false, false);
  EXPECT_EQ(std::vector<UINT>{ID_RELOAD}, s_trace);
}

// --- the view state and the dispatch ---------------------------------------------------------

LineRecord* NewRecord(const char* text) {
  auto* r = static_cast<LineRecord*>(AllocBlock(sizeof(LineRecord)));
  size_t n = std::strlen(text) + 1;
  r->text = static_cast<char*>(AllocBlock(n));
  std::memcpy(r->text, text, n);
  return r;
}

TEST_F(ShellTest, AttachingTheStateStartsWithoutDocumentAndWithFonts) {
  OpenFrame();
  ViewState* state = GetViewState(view_);
  ASSERT_EQ(&TheViewState(), state);
  EXPECT_EQ(nullptr, state->Lines);
  EXPECT_EQ(nullptr, state->Search.matches);
  EXPECT_EQ(0, state->Search.current);
  // An empty bookmark list is a head node without a successor, not a null pointer, so code can
  // walk or append to it without a special case.
  ASSERT_NE(nullptr, state->Bookmarks);
  EXPECT_EQ(nullptr, state->Bookmarks->next);
  EXPECT_NE(nullptr, state->TextFont.rotated);
  EXPECT_NE(nullptr, state->RubyFont.rotated);
}

TEST_F(ShellTest, ResetDocumentReleasesLinesMatchesAndSelectionButKeepsBookmarks) {
  OpenFrame();
  ViewState& state = TheViewState();
  // The document is assembled by hand instead of going through the loader, so the test knows
  // exactly what there is to release. The word searched for below occurs once, in the first line;
  // the second line is empty.
  state.Lines = NewLineList();
  ListNode* first = AppendNode(state.Lines, NewRecord("一行目"));
  AppendNode(state.Lines, NewRecord(""));
  ASSERT_TRUE(BuildMatchList(state.Lines, state.Search, "行"));
  ASSERT_EQ(1, MatchCount(state.Search));
  state.Search.current = 1;
  state.SelectionRange.anchor =
      TextPosition{1, first, static_cast<LineRecord*>(first->payload)->text};
  state.SelectionRange.end = state.SelectionRange.anchor;
  state.RowsPerColumn = 30;
  ListNode* bookmarks = state.Bookmarks;

  ResetDocument(&state);
  EXPECT_EQ(nullptr, state.Lines);
  EXPECT_EQ(nullptr, state.Search.matches);
  // After a reset the current match is -1, while a freshly attached state starts with 0, as the
  // test above checks.
  EXPECT_EQ(-1, state.Search.current);
  EXPECT_EQ(-1, state.RowsPerColumn);
  Selection zero{};
  EXPECT_EQ(0, std::memcmp(&zero, &state.SelectionRange, sizeof zero));
  EXPECT_EQ(bookmarks, state.Bookmarks);

  ResetDocument(&state); // a second reset finds nothing to release
  EXPECT_EQ(nullptr, state.Lines);
}

TEST_F(ShellTest, DetachingClearsTheViewsStateAndKeepsTheBookmarkList) {
  OpenFrame();
  ViewState& state = TheViewState();
  ListNode* bookmarks = state.Bookmarks;
  // Gives the detaching a document to release, so the null check below is not met by a state that
  // was empty all along.
  state.Lines = NewLineList();
  AppendNode(state.Lines, NewRecord("abc"));
  DetachViewState(view_);
  EXPECT_EQ(nullptr, GetViewState(view_));
  EXPECT_EQ(nullptr, state.Lines);
  EXPECT_EQ(bookmarks, state.Bookmarks);
  DetachViewState(view_); // nothing attached: nothing happens
  // The frame is still open and the teardown closes it, so the view gets its state back first.
  AttachViewState(view_, &state);
  EXPECT_EQ(&state, GetViewState(view_));
}

TEST(ShellOrderSelection, ComparesByColumnThenByCharacter) {
  ViewState state{};
  state.Lines = NewLineList();
  ListNode* one = AppendNode(state.Lines, NewRecord("あいうえお"));
  ListNode* two = AppendNode(state.Lines, NewRecord("かきくけこ"));
  const char* t1 = static_cast<LineRecord*>(one->payload)->text;
  const char* t2 = static_cast<LineRecord*>(two->payload)->text;
  // Line one takes three columns and line two takes two. Columns count from 1, so line one covers
  // 1 to 3 and line two starts at 1 + 3 = 4, the values expected below.
  const int32_t columns[] = {3, 2};
  state.Columns = NewColumnMap();
  ASSERT_TRUE(AppendColumns(state.Columns, columns, 2));
  // The offsets are in bytes. These characters take two bytes each in code page 932, so t1 + 2 is
  // the second character and t1 + 4 the third. In the same-line cases both ends get the same
  // column, and only the character position can decide the order.
  struct Case {
    ListNode* anchorLine;
    const char* anchorChar;
    ListNode* endLine;
    const char* endChar;
    bool endFirst;
  } cases[] = {
      {two, t2 + 2, one, t1, true},      // end on an earlier line
      {one, t1, two, t2 + 4, false},     // end on a later line
      {one, t1 + 4, one, t1 + 2, true},  // same line, end before the anchor
      {one, t1 + 2, one, t1 + 4, false}, // same line, end after
      {two, t2, two, t2, false},         // the same character
  };
  for (const Case& c : cases) {
    // The columns 99 and -5 fit no line. They show that the order is worked out from the line and
    // the character, and that stale column values are overwritten.
    state.SelectionRange.anchor = TextPosition{99, c.anchorLine, c.anchorChar};
    state.SelectionRange.end = TextPosition{-5, c.endLine, c.endChar};
    // The call only reports that the end comes first and does not swap the ends: in the first case
    // the anchor stays on line two with column 4.
    EXPECT_EQ(c.endFirst, OrderSelection(state.Lines, state.Columns, state.SelectionRange));
    // Both column fields now hold their lines' first columns: line one starts at 1, line two at 4.
    EXPECT_EQ(c.anchorLine == one ? 1 : 4, state.SelectionRange.anchor.column);
    EXPECT_EQ(c.endLine == one ? 1 : 4, state.SelectionRange.end.column);
  }
  FreeLineList(state.Lines);
  FreeColumnMap(state.Columns);
}

TEST(ShellCommandTable, IsOrderedAndFindsEveryEntryByItsId) {
  int count = 0;
  const CommandEntry* table = CommandTable(&count);
  ASSERT_GT(count, 0);
  for (int i = 0; i < count; ++i) {
    if (i > 0) {
      // Strictly less, so this also rules out two rows with the same id. Together with the lookup
      // below, each id leads back to exactly its own row.
      EXPECT_LT(table[i - 1].id, table[i].id) << table[i].name;
    }
    EXPECT_EQ(&table[i], FindCommand(table[i].id)) << table[i].name;
  }
  EXPECT_EQ(nullptr, FindCommand(0));
  EXPECT_EQ(nullptr, FindCommand(40036));
  EXPECT_EQ(nullptr, FindCommand(0xFFFF));
  const CommandEntry* reload = FindCommand(ID_RELOAD);
  ASSERT_NE(nullptr, reload);
  EXPECT_TRUE(reload->needsDocument);
  EXPECT_STREQ("ID_RELOAD", reload->name);
  EXPECT_STREQ("ID_RECENT_9", FindCommand(ID_RECENT_9)->name);
  // Every command id of the menus, keys and loader has its row, built or not.
  for (UINT id = ID_FILE_EXIT; id <= ID_BREAK_NONE; ++id) {
    // Spells out the gaps in the id range: everything strictly between ID_SETTINGS and ID_FIND,
    // everything strictly between ID_BOOKMARK_LOAD and ID_BOOKMARK_DELETE, and three single ids.
    // Giving a command an id inside a gap means changing this expression as well.
    const bool known = (id <= ID_SETTINGS || id >= ID_FIND) && id != 40029 && id != 40030 &&
                       id != 40036 && (id <= ID_BOOKMARK_LOAD || id >= ID_BOOKMARK_DELETE);
    EXPECT_EQ(known, FindCommand(id) != nullptr) << id;
  }
}

// Before a document exists the bookmark commands open no dialog and change nothing, while
// their menu items stay enabled.
bool s_dialogSeen;
void CALLBACK CancelAnyDialog(HWND, UINT, UINT_PTR, DWORD) {
  for (HWND d : win32_test::VisibleDialogs()) {
    s_dialogSeen = true;
    PostMessageA(d, WM_COMMAND, IDCANCEL, 0);
  }
}

TEST_F(ShellTest, BookmarkCommandsWithoutADocumentDoNothing) {
  OpenFrame();
  ViewState& state = TheViewState();
  // At 50 ms per tick the timer gets several chances within each command's 200 ms wait to notice a
  // dialog and cancel it.
  const UINT_PTR timer = SetTimer(nullptr, 0, 50, CancelAnyDialog);
  for (UINT id : {ID_BOOKMARK_LIST, ID_BOOKMARK_ADD, ID_BOOKMARK_SAVE, ID_BOOKMARK_LOAD}) {
    s_dialogSeen = false;
    ViewState before;
    std::memcpy(&before, &state, sizeof before);
    SendMessageA(view_, WM_COMMAND, id, 0);
    const DWORD start = GetTickCount();
    PumpUntil([&] { return GetTickCount() - start > 200; });
    EXPECT_FALSE(s_dialogSeen) << id;
    EXPECT_EQ(0, std::memcmp(&before, &state, sizeof before)) << id;
    // The byte comparison sees only the pointer to the bookmark list, so the list's contents are
    // counted separately.
    EXPECT_EQ(0, CountElements(state.Bookmarks)) << id;
    EXPECT_FALSE(IsGrayed(frame_, id)) << id;
  }
  KillTimer(nullptr, timer);
  CloseFrame();
}

TEST_F(ShellTest, ReloadNeedsADocumentAndNoPendingRestore) {
  OpenFrame();
  ViewState& state = TheViewState();
  SetCommandTrace(frame_, RecordCommand);

  ViewState before;
  std::memcpy(&before, &state, sizeof before);
  SendMessageA(view_, WM_COMMAND, ID_RELOAD, 0); // no document
  EXPECT_EQ(0, std::memcmp(&before, &state, sizeof before));

  state.Lines = NewLineList();
  AppendNode(state.Lines, NewRecord("古い行"));
  ListNode* oldLines = state.Lines;
  // Now there is a document, so the pending restore alone must keep the reload from doing
  // anything.
  state.RestorePending = 1;
  std::memcpy(&before, &state, sizeof before);
  SendMessageA(view_, WM_COMMAND, ID_RELOAD, 0); // restore still pending
  EXPECT_EQ(0, std::memcmp(&before, &state, sizeof before));
  EXPECT_EQ(oldLines, state.Lines);
  // Both refused reloads are in the trace: the dispatch received them, and they were turned down
  // only after that point.
  EXPECT_EQ((std::vector<UINT>{ID_RELOAD, ID_RELOAD}), s_trace);

  // With a document and nothing pending the same file loads again and a restore is pending.
  char path[MAX_PATH];
  GetTempPathA(sizeof path, path);
  std::strcat(path, "sendara-shell-reload.txt");
  // Binary mode writes the line break exactly as given, and the temporary stream closes at the end
  // of the statement, so the file is complete before it is loaded. The last line has no line break
  // and must still count as a line.
  std::ofstream(path, std::ios::binary) << "一行目\r\n二行目";
  std::strcpy(state.FilePath, path);
  state.RestorePending = 0;
  SendMessageA(view_, WM_COMMAND, ID_RELOAD, 0);
  EXPECT_EQ(1, state.RestorePending);
  EXPECT_NE(nullptr, state.Lines);
  EXPECT_STREQ(path, state.FilePath);
  char title[MAX_PATH];
  GetWindowTextA(frame_, title, sizeof title);
  EXPECT_STREQ(path, title);
  // When the command returns, the new list exists but need not be full yet; the lines may still
  // arrive while messages are pumped.
  EXPECT_TRUE(PumpUntil([&] { return CountElements(state.Lines) == 2; }));
  CloseFrame();
  DeleteFileA(path);
}

TEST_F(ShellTest, UnknownCommandsAreTracedAndIgnored) {
  OpenFrame();
  SetCommandTrace(frame_, RecordCommand);
  ViewState before;
  std::memcpy(&before, &TheViewState(), sizeof before);
  // FindCommand has no row for 0, 40036 or 65535, as the table test shows. All four ids must reach
  // the trace and then leave the state untouched.
  for (UINT id : {0u, 40036u, 40055u, 65535u}) SendMessageA(view_, WM_COMMAND, id, 0);
  EXPECT_EQ((std::vector<UINT>{0u, 40036u, 40055u, 65535u}), s_trace);
  EXPECT_EQ(0, std::memcmp(&before, &TheViewState(), sizeof before));
}

TEST_F(ShellTest, FrameForwardsCommandsToTheView) {
  OpenFrame();
  SetCommandTrace(frame_, RecordCommand);
  // The high word is 0 for a menu choice and 1 for an accelerator. Both forms must come through,
  // and the trace must hold the bare id from the low word.
  SendMessageA(frame_, WM_COMMAND, MAKEWPARAM(ID_MENU_CANCEL, 0), 0);
  SendMessageA(frame_, WM_COMMAND, MAKEWPARAM(ID_RECENT_NONE, 1), 0);
  EXPECT_EQ((std::vector<UINT>{ID_MENU_CANCEL, ID_RECENT_NONE}), s_trace);
}

TEST(ShellModuleDirectory, IsTheExecutablesPathWithoutItsFileName) {
  char full[MAX_PATH];
  ASSERT_GT(GetModuleFileNameA(nullptr, full, sizeof full), 0u);
  char directory[260];
  GetModuleDirectory(directory);
  size_t n = std::strlen(directory);
  ASSERT_GT(n, 0u);
  EXPECT_EQ(0, std::strncmp(full, directory, n));
  // The directory comes without a trailing separator, so the character right after it in the full
  // path must be one. The next check makes sure that only the file name follows, meaning no deeper
  // folder was cut off.
  EXPECT_TRUE(full[n] == '\\' || full[n] == '/');
  EXPECT_EQ(nullptr, std::strchr(full + n + 1, '\\'));
  // This is the name of the test program itself, so renaming the build target means changing this
  // line.
  EXPECT_STREQ("win32_tests.exe", full + n + 1);
}

} // namespace
