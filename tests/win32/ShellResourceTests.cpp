// In-process tests of the program's resources as the system loads them: the string table, the
// accelerator flags, the two context menus and the dialogs with their controls.
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "resources/resource.h"

namespace {

// A null name gives the module of the running executable, so the resources under test have to be
// linked into the test program itself. The handle is not reference counted and needs no release.
HINSTANCE Instance() { return GetModuleHandleA(nullptr); }

TEST(ShellResources, StringTableHoldsEntriesOneToTwentyOne) {
  // The A functions convert the UTF-16 resources to the process's ANSI code page, and the checks
  // below compare bytes with narrow literals. Under another code page the Japanese texts would
  // come out as different bytes, so the test ends here instead of failing once per string.
  ASSERT_EQ(932u, GetACP()) << "the tests need code page 932: run Wine with LANG=ja_JP.UTF-8";
  const char* expected[] = {
      "Sendara",
      "栞ファイル",
      "siori",
      "すべてのファイル",
      "*",
      "栞ファイルを選択してください",
      "名前をつけて保存",
      "テキストファイル",
      "txt",
      "ファイルを選択してください",
      "ファイルを読み込んでいます。",
      "栞を読み込んでいます。",
      "栞を保存しています。",
      "%d行",
      "栞を保存しました。",
      " 行情報を構築...",
      "なし（高速）",
      "低品質（中速）",
      "高品質（低速）",
      "環境設定",
      "文字列が見つかりません。",
  };
  // Ids start at 1 and the array at 0: id 14 is compared with expected[13], "%d行", which
  // LoadStringA returns with its placeholder unexpanded. The upper bound must equal the number of
  // entries in the array.
  for (UINT id = 1; id <= 21; ++id) {
    char text[512] = {};
    // LoadStringA returns 0 for an id that does not exist. The buffer is zeroed for each id, so a
    // missing string then compares as empty text, not as the one before it.
    EXPECT_GT(LoadStringA(Instance(), id, text, sizeof text), 0) << id;
    EXPECT_STREQ(expected[id - 1], text) << id;
  }
  // The loop covers only the unbroken run of ids, so this string is checked by its own name.
  char text[512] = {};
  EXPECT_GT(LoadStringA(Instance(), IDS_NO_HEADINGS, text, sizeof text), 0);
  EXPECT_STREQ("見出しがありません。", text);
}

TEST(ShellResources, EveryAcceleratorIsAVirtualKeyWithoutMenuHighlight) {
  HACCEL table = LoadAcceleratorsA(Instance(), MAKEINTRESOURCEA(IDA_FRAME));
  ASSERT_NE(nullptr, table);
  ACCEL entries[64];
  int n = CopyAcceleratorTableA(table, entries, 64);
  // Which keys there are is the accelerator test's table; here only that all were read.
  ASSERT_GT(n, 0);
  // CopyAcceleratorTableA stops at the size of the buffer, so a result of 64 could mean a
  // truncated table. Only a count below 64 proves that every entry was read.
  ASSERT_LT(n, 64);
  for (int i = 0; i < n; ++i) {
    // Both bits must be set, while the modifier bits are masked away. A Ctrl shortcut with
    // FVIRTKEY (1), FNOINVERT (2) and FCONTROL (8) has 11, and 11 & 3 is 3, so it passes.
    EXPECT_EQ(FVIRTKEY | FNOINVERT, entries[i].fVirt & (FVIRTKEY | FNOINVERT)) << entries[i].cmd;
  }
  DestroyAcceleratorTable(table);
}

// Returns the text as stored, with the & mark and the tab before the shortcut. Because the result
// is a std::string, comparing it with a const char* compares characters and not pointers.
std::string ItemText(HMENU menu, UINT position) {
  char text[512] = {};
  GetMenuStringA(menu, position, text, sizeof text, MF_BYPOSITION);
  return text;
}

TEST(ShellResources, ContextMenusHoldTheirItems) {
  struct Item {
    UINT id; // 0: separator
    const char* text;
  };
  const Item view[] = {{ID_COPY, "コピー(&C)\tCtrl+C"},
                       {ID_BOOKMARK_LIST, "栞の一覧(&M)\tCtrl+E"},
                       {ID_BOOKMARK_ADD, "栞の追加(&B)\tCtrl+Ins"},
                       {0, nullptr},
                       {ID_MENU_CANCEL, "キャンセル"}};
  const Item bookmarks[] = {{IDOK, "選択\tEnter"},
                            {ID_BOOKMARK_DELETE, "削除"},
                            {0, nullptr},
                            {ID_MENU_CANCEL, "キャンセル"}};
  // Each count is written by hand and must match its array, since the loop below indexes items up
  // to it.
  struct MenuCase {
    UINT resource;
    const Item* items;
    int count;
  } menus[] = {{IDM_VIEW_CONTEXT, view, 5}, {IDM_BOOKMARK_CONTEXT, bookmarks, 4}};
  for (const MenuCase& m : menus) {
    HMENU menu = LoadMenuA(Instance(), MAKEINTRESOURCEA(m.resource));
    ASSERT_NE(nullptr, menu) << m.resource;
    // TrackPopupMenu-style menus are stored as a bar with a single entry, and the items proper sit
    // in the popup under it.
    ASSERT_EQ(1, GetMenuItemCount(menu)) << m.resource;
    HMENU popup = GetSubMenu(menu, 0);
    ASSERT_NE(nullptr, popup);
    ASSERT_EQ(m.count, GetMenuItemCount(popup)) << m.resource;
    for (int i = 0; i < m.count; ++i) {
      UINT state = GetMenuState(popup, static_cast<UINT>(i), MF_BYPOSITION);
      // Separators are recognized by id 0 and must leave the loop early: their text is null, which
      // cannot be compared with a std::string.
      if (m.items[i].id == 0) {
        EXPECT_TRUE(state & MF_SEPARATOR) << m.resource << "/" << i;
        continue;
      }
      EXPECT_EQ(m.items[i].id, GetMenuItemID(popup, i)) << m.resource << "/" << i;
      EXPECT_EQ(m.items[i].text, ItemText(popup, static_cast<UINT>(i))) << m.resource << "/" << i;
      EXPECT_FALSE(state & MF_GRAYED) << m.resource << "/" << i;
    }
    // Destroying the bar destroys its popup too, so popup gets no call of its own.
    DestroyMenu(menu);
  }
}

// Stands in for the program's dialog procedures, so the controls are seen as the template makes
// them. TRUE for WM_INITDIALOG lets the dialog manager set the default focus; FALSE for the rest
// leaves the message to default handling.
INT_PTR CALLBACK QuietDialog(HWND, UINT message, WPARAM, LPARAM) {
  return message == WM_INITDIALOG;
}

struct Control {
  // The value -1 is shared by labels and the group box, so such a row needs a text, and one that
  // no earlier child of the dialog has.
  int id;
  const char* className; // compared without regard to case
  const char* text;      // null: not compared
  DWORD styleOn;         // bits that must be set
  DWORD styleOff;        // bits that must be clear
  int x, y, w, h;        // dialog units; w 0: not compared
};

struct DialogCase {
  UINT resource;
  const char* caption;
  // This is the client area, without caption and frame.
  int width, height; // dialog units
  // WS_CHILD here also makes the test create a parent window for the dialog.
  DWORD styleOn;
  DWORD exStyleOn;
  std::vector<Control> controls;
};

// Finds the control by id or, for labels (-1), by its text.
HWND FindControl(HWND dialog, const Control& c) {
  if (c.id != -1) return GetDlgItem(dialog, c.id);
  // Visits the direct children in z-order and returns the first match.
  for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    char text[256] = {};
    GetWindowTextA(child, text, sizeof text);
    if (c.text && text == std::string(c.text)) return child;
  }
  return nullptr;
}

// UDS_AUTOBUDDY picks the window just before the spin button in z-order, which makes the order of
// controls in the template matter. UDS_SETBUDDYINT writes the position into that window.
const DWORD kSpin = UDS_SETBUDDYINT | UDS_AUTOBUDDY | UDS_ARROWKEYS;

TEST(ShellResources, DialogsCarryTheirControlsTextsAndStyles) {
  ASSERT_EQ(932u, GetACP());
  // The up-down class must be registered before the dialogs are made, because creating a dialog
  // fails when a control's class is unknown.
  INITCOMMONCONTROLSEX icc = {sizeof icc, ICC_WIN95_CLASSES};
  InitCommonControlsEx(&icc);
  // Control ids are unique only within one dialog: 1014 is an edit on the settings page and a
  // combo box in the find dialog. Rows ending in four zeros leave position and size unchecked.
  const DialogCase dialogs[] = {
      {IDD_SETTINGS_PAGE,
       "",
       206,
       173,
       WS_CHILD,
       0,
       {
           {1002, "Button", "ウインドウのサイズを保存", BS_AUTOCHECKBOX, 0, 7, 7, 125, 10},
           {1004, "Button", "組文字", BS_AUTOCHECKBOX, 0, 7, 23, 124, 10},
           {1020, "Button", "栞の自動保存", BS_AUTOCHECKBOX, 0, 7, 42, 107, 9},
           {1021, "Button", "最後に読んだ位置を記憶", BS_AUTOCHECKBOX, 0, 18, 61, 107, 9},
           {1001, "Button", "文字", 0, 0, 7, 87, 20, 14},
           {1000, "Button", "ルビ", 0, 0, 7, 105, 20, 14},
           {-1, "Static", "タブ幅(&T)", 0, 0, 35, 93, 30, 8},
           {1003, "Edit", nullptr, ES_NUMBER | ES_AUTOHSCROLL, 0, 35, 107, 20, 14},
           {1005, UPDOWN_CLASSA, nullptr, kSpin | UDS_NOTHOUSANDS, 0, 57, 107, 9, 14},
           {-1, "Static", "桁", 0, 0, 69, 111, 9, 8},
           {1024, "Button", "背景色", 0, 0, 93, 87, 34, 14},
           {1025, "Button", "選択色", 0, 0, 93, 105, 34, 14},
           {-1, "Button", "余白（文字幅）", BS_GROUPBOX, 0, 138, 7, 61, 85},
           {-1, "Static", "左：", SS_RIGHT, 0, 146, 20, 11, 14},
           {1018, "Edit", nullptr, ES_NUMBER | ES_AUTOHSCROLL, 0, 161, 20, 20, 14},
           {1019, UPDOWN_CLASSA, nullptr, kSpin | UDS_NOTHOUSANDS, 0, 183, 20, 9, 14},
           {-1, "Static", "右：", SS_RIGHT, 0, 146, 36, 11, 14},
           {1016, "Edit", nullptr, ES_NUMBER | ES_AUTOHSCROLL, 0, 161, 36, 20, 14},
           {1017, UPDOWN_CLASSA, nullptr, kSpin | UDS_NOTHOUSANDS, 0, 183, 36, 9, 14},
           {-1, "Static", "上：", SS_RIGHT, 0, 146, 52, 11, 14},
           {1010, "Edit", nullptr, ES_NUMBER | ES_AUTOHSCROLL, 0, 161, 52, 20, 14},
           {1011, UPDOWN_CLASSA, nullptr, kSpin | UDS_NOTHOUSANDS, 0, 183, 52, 9, 14},
           {-1, "Static", "下：", SS_RIGHT, 0, 146, 69, 11, 14},
           {1014, "Edit", nullptr, ES_NUMBER | ES_AUTOHSCROLL, 0, 161, 69, 20, 14},
           {1015, UPDOWN_CLASSA, nullptr, kSpin | UDS_NOTHOUSANDS, 0, 183, 69, 9, 14},
           {-1, "Static", "行頭禁則文字：", 0, 0, 7, 137, 50, 8},
           {1022, "Edit", nullptr, ES_AUTOHSCROLL, ES_NUMBER, 65, 135, 134, 12},
           {-1, "Static", "行末禁則文字：", 0, 0, 7, 157, 50, 8},
           {1023, "Edit", nullptr, ES_AUTOHSCROLL, ES_NUMBER, 65, 155, 134, 12},
       }},
      {IDD_CHARACTER,
       "文字設定",
       153,
       85,
       DS_MODALFRAME | WS_CAPTION | WS_SYSMENU,
       0,
       {
           {-1, "Static", "フォント名", 0, 0, 7, 7, 32, 8},
           {1008, "Edit", nullptr, 0, 0, 7, 18, 111, 12},
           {1012, "Button", "参照...", 0, 0, 121, 18, 25, 14},
           {-1, "Static", "アンチエイリアス", 0, 0, 7, 35, 52, 8},
           {1009, "ComboBox", nullptr, CBS_DROPDOWNLIST, 0, 7, 46, 100, 0},
           {-1, "Static", "色", 0, 0, 114, 34, 9, 8},
           {1013, "Button", nullptr, BS_OWNERDRAW, 0, 114, 46, 13, 12},
           {IDCANCEL, "Button", "ｷｬﾝｾﾙ", 0, 0, 43, 64, 50, 14},
           {IDOK, "Button", "OK", BS_DEFPUSHBUTTON, 0, 96, 64, 50, 14},
       }},
      {IDD_FIND,
       "文字列の検索",
       221,
       63,
       WS_CAPTION,
       0,
       {
           {-1, "Static", "検索(&S)", SS_RIGHT, 0, 0, 0, 0, 0},
           {1014, "ComboBox", nullptr, CBS_DROPDOWN, CBS_SORT, 0, 0, 0, 0},
           {3, "Button", "上に検索(&P)", 0, 0, 0, 0, 0, 0},
           {1015, "Button", "下に検索(&N)", BS_DEFPUSHBUTTON, 0, 0, 0, 0, 0},
           {IDCANCEL, "Button", "ｷｬﾝｾﾙ", 0, 0, 0, 0, 0, 0},
           {1016, "Button", "大文字小文字を区別する(&C)", BS_AUTOCHECKBOX, 0, 0, 0, 0, 0},
           {1017, "Button", "見つからなければ戻って検索(&V)", BS_AUTOCHECKBOX, 0, 0, 0, 0, 0},
       }},
      {IDD_BOOKMARKS,
       "栞を選択してください。",
       187,
       93,
       WS_CAPTION | WS_SYSMENU | WS_THICKFRAME,
       WS_EX_TOOLWINDOW,
       {
           // Its border and scroll bar are checked by what they do, below: the list box turns
           // both style bits into its frame and its scroll state when it is made.
           {1019, "ListBox", nullptr, LBS_NOTIFY | LBS_NOINTEGRALHEIGHT | WS_TABSTOP, LBS_SORT, 4,
            2, 179, 88},
       }},
      {IDD_GO_TO_LINE,
       "指定行に移動",
       166,
       42,
       WS_CAPTION,
       0,
       {
           {-1, "Static", "行番号", SS_CENTER, 0, 0, 0, 0, 0},
           {1022, "Edit", nullptr, ES_AUTOHSCROLL, ES_NUMBER, 0, 0, 0, 0},
           {1025, UPDOWN_CLASSA, nullptr, kSpin | UDS_NOTHOUSANDS, 0, 0, 0, 0, 0},
           {IDOK, "Button", "移動(&G)", BS_DEFPUSHBUTTON, 0, 0, 0, 0, 0},
           {IDCANCEL, "Button", "ｷｬﾝｾﾙ", 0, 0, 0, 0, 0, 0},
       }},
  };
  for (const DialogCase& d : dialogs) {
    HWND parent = nullptr;
    // A child dialog cannot be created without a parent. The parent lacks WS_VISIBLE, so nothing
    // appears on the screen.
    if (d.styleOn & WS_CHILD) {
      parent = CreateWindowA("Static", "", WS_POPUP, 0, 0, 400, 400, nullptr, nullptr, Instance(),
                             nullptr);
    }
    // The modeless call returns as soon as the controls exist; a modal one would run its own
    // message loop and block the test.
    HWND dialog =
        CreateDialogParamA(Instance(), MAKEINTRESOURCEA(d.resource), parent, QuietDialog, 0);
    ASSERT_NE(nullptr, dialog) << d.resource;
    char caption[256] = {};
    GetWindowTextA(dialog, caption, sizeof caption);
    EXPECT_STREQ(d.caption, caption) << d.resource;
    EXPECT_EQ(d.styleOn, static_cast<DWORD>(GetWindowLongA(dialog, GWL_STYLE)) & d.styleOn)
        << d.resource;
    EXPECT_EQ(d.exStyleOn, static_cast<DWORD>(GetWindowLongA(dialog, GWL_EXSTYLE)) & d.exStyleOn)
        << d.resource;
    // With left and top at 0, right and bottom carry the width and height. MapDialogRect scales by
    // the dialog's own font: at a base width of 6 pixels, 206 units become 206 * 6 / 4 = 309.
    // Fixed pixel values would therefore break with another font.
    RECT size = {0, 0, d.width, d.height};
    MapDialogRect(dialog, &size);
    RECT client;
    GetClientRect(dialog, &client);
    EXPECT_EQ(size.right, client.right) << d.resource;
    EXPECT_EQ(size.bottom, client.bottom) << d.resource;
    for (const Control& c : d.controls) {
      HWND control = FindControl(dialog, c);
      ASSERT_NE(nullptr, control) << d.resource << " control " << c.id << " "
                                  << (c.text ? c.text : "");
      char name[64] = {};
      GetClassNameA(control, name, sizeof name);
      EXPECT_EQ(0, lstrcmpiA(c.className, name)) << d.resource << "/" << c.id << ": " << name;
      if (c.text) {
        char text[256] = {};
        GetWindowTextA(control, text, sizeof text);
        EXPECT_STREQ(c.text, text) << d.resource << "/" << c.id;
      }
      DWORD style = static_cast<DWORD>(GetWindowLongA(control, GWL_STYLE));
      // Button kinds are a number in the low four bits, not flags.
      if (!lstrcmpiA(name, "Button") && (c.styleOn & 0x0F)) {
        // The whole number has to be equal. A plain bit test would take a group box (7) for an
        // automatic check box (3), since 7 & 3 is 3.
        EXPECT_EQ(c.styleOn & 0x0F, style & 0x0F) << d.resource << "/" << c.id;
      } else if (!lstrcmpiA(name, "Static") && (c.styleOn & 0x0F)) {
        // Static kinds are a number too, but one of five bits. SS_ICON (3) would pass a bit test
        // for SS_RIGHT (2).
        EXPECT_EQ(c.styleOn & 0x0F, style & 0x1F) << d.resource << "/" << c.id;
      } else {
        // Here the styles are tested as bits, and others may be set as well. A row with styleOn 0
        // compares 0 with 0 and so asks nothing.
        EXPECT_EQ(c.styleOn, style & c.styleOn) << d.resource << "/" << c.id;
      }
      EXPECT_EQ(0u, style & c.styleOff) << d.resource << "/" << c.id;
      if (c.w) {
        // The dialog manager converts the position and the size each on its own; so does
        // MapDialogRect with every field of this record.
        RECT want = {c.x, c.y, c.w, c.h};
        MapDialogRect(dialog, &want);
        RECT got;
        GetWindowRect(control, &got);
        // Template positions are relative to the dialog's client area, while GetWindowRect gives
        // screen coordinates. A RECT is laid out as two points, hence the count of 2.
        MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&got), 2);
        EXPECT_EQ(want.left, got.left) << d.resource << "/" << c.id;
        EXPECT_EQ(want.top, got.top) << d.resource << "/" << c.id;
        EXPECT_EQ(want.right, got.right - got.left) << d.resource << "/" << c.id;
        // The drop-down list on the character dialog has height 0 in its row, because a combo box
        // works out its closed height itself.
        if (c.h) {
          EXPECT_EQ(want.bottom, got.bottom - got.top) << d.resource << "/" << c.id;
        }
      }
    }
    // The dialog goes first, as destroying the parent would take a child dialog with it and leave
    // this handle stale.
    DestroyWindow(dialog);
    if (parent) DestroyWindow(parent);
  }
}

TEST(ShellResources, BookmarkListHasABorderAndScrollsWhenFull) {
  HWND dialog =
      CreateDialogParamA(Instance(), MAKEINTRESOURCEA(IDD_BOOKMARKS), nullptr, QuietDialog, 0);
  ASSERT_NE(nullptr, dialog);
  // The same number is a spin button on the settings page.
  HWND list = GetDlgItem(dialog, 1019);
  ASSERT_NE(nullptr, list);
  RECT outer, inner;
  GetWindowRect(list, &outer);
  GetClientRect(list, &inner);
  // A client rectangle starts at 0, so inner.right is its width. This has to be measured while the
  // list is empty, because a scroll bar would narrow the client area as well and hide a missing
  // border.
  EXPECT_GT(outer.right - outer.left, inner.right) << "no border";
  // The list is 88 units high and a line of dialog text takes 8, so about 11 entries fit and 60
  // overflow it.
  for (int i = 0; i < 60; ++i)
    SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("項目"));
  EXPECT_TRUE(GetWindowLongA(list, GWL_STYLE) & WS_VSCROLL);
  // Unsorted: entries stay in the order they came.
  SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("あ"));
  // LB_GETTEXT takes no buffer size, so the buffer must be large enough for whatever entry it may
  // return. The 60 earlier entries hold indexes 0 to 59, which puts the new one at 60 if nothing
  // was sorted.
  char last[16] = {};
  SendMessageA(list, LB_GETTEXT, 60, reinterpret_cast<LPARAM>(last));
  EXPECT_STREQ("あ", last);
  DestroyWindow(dialog);
}

// The spin buttons of the settings page and the go-to-line dialog take the edit before them as
// their buddy.
TEST(ShellResources, SpinButtonsTakeTheEditBeforeThemAsBuddy) {
  // Repeated here because each test may be run alone.
  INITCOMMONCONTROLSEX icc = {sizeof icc, ICC_WIN95_CLASSES};
  InitCommonControlsEx(&icc);
  HWND parent =
      CreateWindowA("Static", "", WS_POPUP, 0, 0, 400, 400, nullptr, nullptr, Instance(), nullptr);
  HWND page =
      CreateDialogParamA(Instance(), MAKEINTRESOURCEA(IDD_SETTINGS_PAGE), parent, QuietDialog, 0);
  ASSERT_NE(nullptr, page);
  // Spin button first, then the edit it should belong to.
  const int pairs[][2] = {{1005, 1003}, {1019, 1018}, {1017, 1016}, {1011, 1010}, {1015, 1014}};
  for (const auto& p : pairs) {
    // The buddy was chosen when the spin button was created. Moving another control between an
    // edit and its spin button in the template would make that control the buddy, and the numbers
    // would go there.
    HWND buddy = reinterpret_cast<HWND>(SendMessageA(GetDlgItem(page, p[0]), UDM_GETBUDDY, 0, 0));
    EXPECT_EQ(GetDlgItem(page, p[1]), buddy) << p[0];
  }
  DestroyWindow(page);
  HWND go =
      CreateDialogParamA(Instance(), MAKEINTRESOURCEA(IDD_GO_TO_LINE), nullptr, QuietDialog, 0);
  ASSERT_NE(nullptr, go);
  EXPECT_EQ(GetDlgItem(go, 1022),
            reinterpret_cast<HWND>(SendMessageA(GetDlgItem(go, 1025), UDM_GETBUDDY, 0, 0)));
  DestroyWindow(go);
  DestroyWindow(parent);
}

} // namespace
