// In-process tests of the bookmark list dialog: its entries and their records, the 7-pixel
// margin after a resize, the context menu's grey items, and what choosing, cancelling and
// deleting (by key, by menu command, by double click) return and leave in the bookmark list.
#include <windows.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bookmarks/BookmarkDialog.h"
#include "core/layout/ColumnMap.h"
#include "core/storage/BookmarkStore.h"
#include "core/document/List.h"
#include "core/layout/ColumnBreaker.h"
#include "resources/resource.h"
#include "tests/win32/DialogScript.h"
#include "tests/win32/ViewSetup.h"

namespace {

using win32_test::DialogScript;
using Step = DialogScript::Step;

// Run finds the dialog by this caption together with the dialog class. If the two differ, the
// first step never succeeds and the script runs until its tick limit cancels the dialog.
const char kTitle[] = "栞を選択してください。";

// Records compare by address, so a match proves that the list box's item data points at the list's
// own record and not at an equal one. The entry "----" carries null.
struct Entry {
  std::string text;
  const BookmarkRecord* record;
  bool operator==(const Entry& o) const { return text == o.text && record == o.record; }
};

std::ostream& operator<<(std::ostream& os, const Entry& e) {
  return os << "{" << e.text << ", " << e.record << "}";
}

std::vector<Entry> EntriesOf(HWND list) {
  std::vector<Entry> entries;
  const LRESULT count = SendMessageA(list, LB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < count; ++i) {
    // LB_GETTEXT takes no buffer size, so this array must be larger than the longest entry text
    // with its terminating null.
    char text[600] = {};
    SendMessageA(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
    entries.push_back({text, reinterpret_cast<const BookmarkRecord*>(
                                 SendMessageA(list, LB_GETITEMDATA, static_cast<WPARAM>(i), 0))});
  }
  return entries;
}

// An id absent from the menu also reads as grey, because GetMenuState then returns all bits set.
// The EXPECT_FALSE checks therefore also prove that the item exists.
bool Grayed(HMENU menu, UINT id) { return (GetMenuState(menu, id, MF_BYCOMMAND) & MF_GRAYED) != 0; }

// Each test hands Run a list of steps. ShowBookmarkDialog blocks in its modal loop while the
// script's timer plays them, and the test then checks the result and the list that the dialog
// changed in place. The step makers only build closures; nothing touches a window until the dialog
// is up.
class BookmarkDialogTest : public ::testing::Test {
protected:
  void SetUp() override {
    // Three short lines, one column each at 10 rows: column numbers equal line numbers.
    BuildColumnLayout(layout_, LayoutParams{20, 4, nullptr, nullptr});
    lines_ = render_test::LineListOf({"alpha", "beta", "gamma"});
    columns_ = NewColumnMap();
    // Counting begins at the node after the list's head, which is the first line.
    RecountAllColumns(layout_, lines_, columns_, lines_->next);
    owner_ = CreateWindowExA(0, "STATIC", "owner", WS_POPUP, 0, 0, 300, 200, nullptr, nullptr,
                             GetModuleHandleA(nullptr), nullptr);
    list_ = NewList();
    InsertBookmark(list_, 2, 1, BOOKMARK_KIND_LAST_READ);
    InsertBookmark(list_, 1, 2, BOOKMARK_KIND_USER);
    InsertBookmark(list_, 3, 0, BOOKMARK_KIND_USER);
    InsertBookmark(list_, 7, 0, BOOKMARK_KIND_USER); // beyond the lines: "----"
    ResolveBookmarks(lines_, list_);
  }
  void TearDown() override {
    // Checks the list after whatever the test deleted, before it is freed.
    EXPECT_TRUE(BookmarkListCheck(list_));
    FreeBookmarkList(list_);
    FreeLineList(lines_);
    FreeColumnMap(columns_);
    DestroyWindow(owner_);
  }
  // Indexes start at 1, as 0 is the head. The pointer belongs to the list and ends with its
  // record.
  const BookmarkRecord* Record(int index) {
    return static_cast<const BookmarkRecord*>(NthNode(list_, index)->payload);
  }
  // Runs the dialog with the steps; the steps find it first. Returns the dialog's result.
  int Run(std::vector<Step> steps) {
    // Returning false until the dialog is visible makes the script try again at the next tick. The
    // later steps read dialog_ and box_ through this when they run, since both are still unset, or
    // left from an earlier run, while the steps are being built.
    steps.insert(steps.begin(), [this] {
      dialog_ = FindWindowA("#32770", kTitle);
      box_ = dialog_ ? GetDlgItem(dialog_, IDC_BOOKMARK_LIST) : nullptr;
      return box_ != nullptr && IsWindowVisible(dialog_);
    });
    // The timer has to be set before the next call, which returns only when the dialog has closed.
    DialogScript script(std::move(steps));
    const int result = ShowBookmarkDialog(owner_, list_, layout_, lines_, columns_);
    EXPECT_TRUE(script.Finished()) << "the dialog ended before its script";
    return result;
  }
  // A failed check still counts as done, so the script goes on and can close the dialog. The void
  // signature also permits ASSERT macros, which leave only the check itself.
  Step Check(std::function<void()> check) {
    return [check] {
      check();
      return true;
    };
  }
  // The index is the list box's, from 0, and differs from the bookmark list's: entry 1 is record 3
  // in the fixture.
  Step Select(int index) {
    return [this, index] {
      SendMessageA(box_, LB_SETCURSEL, static_cast<WPARAM>(index), 0);
      return true;
    };
  }
  // A posted message is taken from the queue before the next WM_TIMER, so the following step
  // already sees its effect.
  Step Command(UINT id) {
    return [this, id] {
      PostMessageA(dialog_, WM_COMMAND, MAKEWPARAM(id, 0), 0);
      return true;
    };
  }
  Step ListMessage(UINT message, WPARAM wParam) {
    return [this, message, wParam] {
      PostMessageA(box_, message, wParam, MAKELPARAM(5, 5));
      return true;
    };
  }
  ColumnLayout layout_;
  LineList* lines_ = nullptr;
  ColumnMap* columns_ = nullptr;
  ListNode* list_ = nullptr;
  HWND owner_ = nullptr;
  // Set afresh by the first step of every Run; stale once that Run has returned.
  HWND dialog_ = nullptr;
  HWND box_ = nullptr;
};

TEST_F(BookmarkDialogTest, ListsUserRecordsInOrderAndChoosesBySelection) {
  const BookmarkRecord* third = Record(3);
  const int result = Run({
      Check([&] {
        EXPECT_EQ(EntriesOf(box_),
                  (std::vector<Entry>{
                      {"1行 : pha", Record(2)}, {"3行 : gamma", Record(3)}, {"----", nullptr}}));
        EXPECT_EQ(SendMessageA(box_, LB_GETCURSEL, 0, 0), LB_ERR) << "an entry starts selected";
        EXPECT_EQ(GetWindowLongPtrA(box_, GWLP_WNDPROC),
                  reinterpret_cast<LONG_PTR>(BookmarkListProc));
      }),
      Select(1),
      ListMessage(WM_LBUTTONDBLCLK, MK_LBUTTON),
  });
  // The double click lands at 5,5 near the top of the box, yet the result is that of the selected
  // entry 1.
  EXPECT_EQ(result, 3); // the head is 0, the last-read record 1
  EXPECT_EQ(Record(3), third);
  EXPECT_EQ(CountElements(list_), 4) << "choosing changed the list";
}

TEST_F(BookmarkDialogTest, ChoosingNothingOrDashesOrCancellingGivesMinusOne) {
  struct Case {
    const char* what;
    int select; // -1: none
    UINT command;
  };
  const Case cases[] = {
      {"Enter without a selection", -1, IDOK},
      {"Enter on ----", 2, IDOK},
      {"Esc on an entry", 0, IDCANCEL},
      {"the menu's cancel, then Esc", 0, ID_MENU_CANCEL},
  };
  // The cases share one list, so a deletion in one would also show in the counts of those after
  // it.
  for (const Case& c : cases) {
    std::vector<Step> steps;
    if (c.select >= 0) steps.push_back(Select(c.select));
    steps.push_back(Command(c.command));
    if (c.command == ID_MENU_CANCEL) {
      // Nothing happens: the dialog is still there on the next tick; Esc ends it.
      steps.push_back([this] { return IsWindow(dialog_) != FALSE; });
      steps.push_back(Command(IDCANCEL));
    }
    EXPECT_EQ(Run(steps), -1) << c.what;
    EXPECT_EQ(CountElements(list_), 4) << c.what;
  }
}

TEST_F(BookmarkDialogTest, DeletingRemovesEntryAndRecordAtOnceAndSelectsTheSuccessor) {
  // Kept from before the deletion to show that removing a neighbour leaves this record at its
  // address.
  const BookmarkRecord* kept = Record(3);
  const int result = Run({
      Select(0),
      // Delete key through the list box's replaced procedure.
      ListMessage(WM_KEYDOWN, VK_DELETE),
      Check([&] {
        EXPECT_EQ(EntriesOf(box_), (std::vector<Entry>{{"3行 : gamma", kept}, {"----", nullptr}}));
        EXPECT_EQ(SendMessageA(box_, LB_GETCURSEL, 0, 0), 0) << "the successor is not selected";
        EXPECT_EQ(CountElements(list_), 3);
      }),
      // "----" can be neither chosen nor deleted.
      Select(1),
      Command(ID_BOOKMARK_DELETE),
      Check([&] { EXPECT_EQ(EntriesOf(box_).size(), 2u); }),
      // The menu's delete: the entry now at the deleted one's place is selected.
      Select(0),
      Command(ID_BOOKMARK_DELETE),
      Check([&] {
        EXPECT_EQ(EntriesOf(box_), (std::vector<Entry>{{"----", nullptr}}));
        EXPECT_EQ(SendMessageA(box_, LB_GETCURSEL, 0, 0), 0);
      }),
      Command(IDCANCEL),
  });
  EXPECT_EQ(result, -1);
  // Cancelling kept the deletions: the last-read record and the one beyond the lines remain.
  ASSERT_EQ(CountElements(list_), 2);
  EXPECT_EQ(Record(1)->kind, BOOKMARK_KIND_LAST_READ);
  EXPECT_EQ(Record(2)->lineNumber, 7);
}

TEST_F(BookmarkDialogTest, DeletingTheLastEntryLeavesNoSelection) {
  // Only listed records: the last entry's deletion has no successor.
  RemoveBookmarkAt(list_, 4);
  Run({
      Select(1),
      ListMessage(WM_KEYDOWN, VK_DELETE),
      Check([&] {
        // Entry 1 was the last of two, so nothing moves up to its index.
        EXPECT_EQ(EntriesOf(box_).size(), 1u);
        EXPECT_EQ(SendMessageA(box_, LB_GETCURSEL, 0, 0), LB_ERR);
      }),
      Command(IDCANCEL),
  });
  EXPECT_EQ(CountElements(list_), 2);
}

TEST_F(BookmarkDialogTest, ResizingKeepsASevenPixelMarginAndTheMenuGraysWithoutSelection) {
  Run({
      [this] {
        // On the window's own thread the resize is handled before this call returns, so the box
        // can be measured at once.
        SetWindowPos(dialog_, nullptr, 0, 0, 420, 330, SWP_NOMOVE | SWP_NOZORDER);
        RECT client{}, box{};
        GetClientRect(dialog_, &client);
        GetWindowRect(box_, &box);
        // Converts both corners from screen to client coordinates, to compare with the client
        // area: at a client width of 400 the right edge must be 393.
        MapWindowPoints(nullptr, dialog_, reinterpret_cast<POINT*>(&box), 2);
        EXPECT_EQ(box.left, 7);
        EXPECT_EQ(box.top, 7);
        EXPECT_EQ(box.right, client.right - 7);
        EXPECT_EQ(box.bottom, client.bottom - 7);
        return true;
      },
      Check([this] {
        HMENU menu = BuildBookmarkMenu(box_);
        ASSERT_NE(menu, nullptr);
        EXPECT_TRUE(Grayed(menu, IDOK));
        EXPECT_TRUE(Grayed(menu, ID_BOOKMARK_DELETE));
        EXPECT_FALSE(Grayed(menu, ID_MENU_CANCEL));
        DestroyMenu(menu);
        SendMessageA(box_, LB_SETCURSEL, 2, 0); // even "----": an entry is selected
        // Built again because the first menu was made while nothing was selected.
        menu = BuildBookmarkMenu(box_);
        EXPECT_FALSE(Grayed(menu, IDOK));
        EXPECT_FALSE(Grayed(menu, ID_BOOKMARK_DELETE));
        DestroyMenu(menu);
      }),
      Command(IDCANCEL),
  });
}

TEST(BookmarkDialog, WithoutAListNoDialogRuns) {
  ColumnLayout layout;
  BuildColumnLayout(layout, LayoutParams{20, 4, nullptr, nullptr});
  // No script runs here, so a dialog that opened would block the test.
  EXPECT_EQ(ShowBookmarkDialog(nullptr, nullptr, layout, nullptr, nullptr), -1);
}

} // namespace
