// The bookmark list dialog. It works on the document's own bookmark list: a deletion removes the
// record at once, and the dialog releases nothing else.
#include "bookmarks/BookmarkDialog.h"

#include "core/document/List.h"
#include "core/storage/BookmarkEntry.h"
#include "core/storage/BookmarkStore.h"
#include "resources/resource.h"
#include "system/Instance.h"
#include "system/WindowRecord.h"

namespace {

constexpr int kMargin = 7; // pixels around the list box once the dialog is resized

// What a running dialog works on: handed over at WM_INITDIALOG and kept as a property of the
// dialog window, where the list box's procedure and EndBookmarkDialog find it.
struct BookmarkDialogRun {
  ListNode* bookmarks; // null once the list is about to go (EndBookmarkDialog)
  const ColumnLayout* layout;
  const LineList* lines;
  const ColumnMap* columns; // the view's counts of the lines
  WNDPROC listProc; // the list box's own procedure, put back when the dialog ends
};
constexpr char kRunProperty[] = "Sendara.BookmarkDialog";

BookmarkDialogRun* RunOf(HWND dialog) {
  return static_cast<BookmarkDialogRun*>(GetPropA(dialog, kRunProperty));
}

// The dialog this thread runs, or null: it is modal, so there is at most one.
HWND RunningDialog() { return ThreadWindowWith(kRunProperty); }

HWND ListBoxOf(HWND dialog) { return GetDlgItem(dialog, IDC_BOOKMARK_LIST); }

void RestoreListProc(HWND dialog) {
  BookmarkDialogRun* run = RunOf(dialog);
  HWND list = ListBoxOf(dialog);
  if (!run) return;
  if (list && run->listProc)
    SetWindowLongPtrA(list, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(run->listProc));
  run->listProc = nullptr;
}

// The record of the selected entry, or null (no selection, or "----").
BookmarkRecord* SelectedRecord(HWND list, LRESULT* index) {
  const LRESULT selected = SendMessageA(list, LB_GETCURSEL, 0, 0);
  if (index) *index = selected;
  if (selected == LB_ERR) return nullptr;
  const LRESULT data = SendMessageA(list, LB_GETITEMDATA, static_cast<WPARAM>(selected), 0);
  return data == LB_ERR ? nullptr : reinterpret_cast<BookmarkRecord*>(data);
}

void StartDialog(HWND dialog, BookmarkDialogRun* run) {
  SetPropA(dialog, kRunProperty, run);
  HWND list = ListBoxOf(dialog);
  FillBookmarkList(list, run->bookmarks, *run->layout, run->lines, run->columns);
  run->listProc = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrA(list, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(BookmarkListProc)));
}

void ResizeList(HWND dialog, int width, int height) {
  HWND list = ListBoxOf(dialog);
  if (!list || !IsWindowVisible(list)) return;
  const int w = width - 2 * kMargin, h = height - 2 * kMargin;
  MoveWindow(list, kMargin, kMargin, w > 0 ? w : 0, h > 0 ? h : 0, TRUE);
}

void Choose(HWND dialog) {
  const BookmarkDialogRun* run = RunOf(dialog);
  const BookmarkRecord* record = SelectedRecord(ListBoxOf(dialog), nullptr);
  const int index = record && run ? IndexOfPayload(run->bookmarks, record) : -1;
  RestoreListProc(dialog);
  EndDialog(dialog, index > 0 ? index : -1);
}

void Cancel(HWND dialog) {
  RestoreListProc(dialog);
  EndDialog(dialog, -1);
}

void DeleteSelected(HWND dialog) {
  HWND list = ListBoxOf(dialog);
  LRESULT selected = LB_ERR;
  const BookmarkRecord* record = SelectedRecord(list, &selected);
  const BookmarkDialogRun* run = RunOf(dialog);
  if (!record || !run) return;
  SendMessageA(list, LB_DELETESTRING, static_cast<WPARAM>(selected), 0);
  // Releases the record (nothing once EndBookmarkDialog has let go of the list).
  RemoveBookmarkAt(run->bookmarks, IndexOfPayload(run->bookmarks, record));
  if (selected < SendMessageA(list, LB_GETCOUNT, 0, 0))
    SendMessageA(list, LB_SETCURSEL, static_cast<WPARAM>(selected), 0);
}

} // namespace

void FillBookmarkList(HWND listBox, ListNode* bookmarks, const ColumnLayout& layout,
                      const LineList* lines, const ColumnMap* columns) {
  if (!listBox || !bookmarks) return;
  char format[64];
  if (LoadStringA(AppInstance(), IDS_COLUMN_FORMAT, format, sizeof format) <= 0)
    lstrcpyA(format, "%d");
  // Room for every entry at once, and no scroll bar update per entry: thousands of bookmarks
  // fill the box in one pass.
  const int32_t records = CountElements(bookmarks);
  const int32_t reserve = records < (1 << 20) ? records : (1 << 20);
  SendMessageA(listBox, LB_INITSTORAGE, static_cast<WPARAM>(reserve), reserve * 64);
  SendMessageA(listBox, WM_SETREDRAW, FALSE, 0);
  BookmarkEntryFormatter formatter;
  StartBookmarkEntries(formatter, layout, lines, columns, format);
  char text[kBookmarkEntryMax + 1];
  for (ListNode* n = bookmarks->next; n; n = n->next) {
    BookmarkRecord* record = static_cast<BookmarkRecord*>(n->payload);
    const int kind = FormatBookmarkEntry(formatter, record, text);
    if (kind == BOOKMARK_ENTRY_SKIPPED) continue;
    const LRESULT at = SendMessageA(listBox, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
    if (at < 0) break; // out of room: the box shows what it could take
    SendMessageA(listBox, LB_SETITEMDATA, static_cast<WPARAM>(at),
                 kind == BOOKMARK_ENTRY_LISTED ? reinterpret_cast<LPARAM>(record) : 0);
  }
  SendMessageA(listBox, WM_SETREDRAW, TRUE, 0);
  InvalidateRect(listBox, nullptr, TRUE);
}

int ShowBookmarkDialog(HWND view, ListNode* bookmarks, const ColumnLayout& layout,
                       const LineList* lines, const ColumnMap* columns) {
  if (!bookmarks || RunningDialog()) return -1;
  BookmarkDialogRun run = {bookmarks, &layout, lines, columns, nullptr};
  const INT_PTR result = DialogBoxParamA(AppInstance(), MAKEINTRESOURCEA(IDD_BOOKMARKS), view,
                                         BookmarkDialogProc, reinterpret_cast<LPARAM>(&run));
  return result > 0 ? static_cast<int>(result) : -1;
}

void EndBookmarkDialog() {
  HWND dialog = RunningDialog();
  if (!dialog) return;
  // What is still queued for the dialog finds no list: a deletion removes only the entry.
  BookmarkDialogRun* run = RunOf(dialog);
  run->bookmarks = nullptr;
  run->lines = nullptr;
  run->columns = nullptr;
  RestoreListProc(dialog);
  EndDialog(dialog, -1);
}

INT_PTR CALLBACK BookmarkDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
  case WM_INITDIALOG:
    StartDialog(dialog, reinterpret_cast<BookmarkDialogRun*>(lParam));
    return TRUE; // the list box takes the focus; no entry is selected
  case WM_DESTROY:
    RestoreListProc(dialog);
    RemovePropA(dialog, kRunProperty);
    return FALSE;
  case WM_SIZE:
    ResizeList(dialog, LOWORD(lParam), HIWORD(lParam));
    return TRUE;
  case WM_COMMAND:
    switch (LOWORD(wParam)) {
    case IDOK:
      Choose(dialog);
      return TRUE;
    case IDCANCEL:
      Cancel(dialog);
      return TRUE;
    case ID_BOOKMARK_DELETE:
      DeleteSelected(dialog);
      return TRUE;
    default:
      return TRUE; // "キャンセル" of the menu and anything else: nothing
    }
  default:
    return FALSE;
  }
}

LRESULT CALLBACK BookmarkListProc(HWND list, UINT message, WPARAM wParam, LPARAM lParam) {
  const BookmarkDialogRun* run = RunOf(GetParent(list));
  const WNDPROC own = run ? run->listProc : nullptr;
  switch (message) {
  case WM_KEYDOWN:
    if (wParam == VK_DELETE) {
      SendMessageA(GetParent(list), WM_COMMAND, MAKEWPARAM(ID_BOOKMARK_DELETE, 0), 0);
      return 0;
    }
    break;
  case WM_LBUTTONDBLCLK:
    // The first click of the pair has selected the entry already.
    SendMessageA(GetParent(list), WM_COMMAND, MAKEWPARAM(IDOK, 0), 0);
    return 0;
  case WM_RBUTTONUP:
    ShowBookmarkMenu(GetParent(list));
    return 0;
  default:
    break;
  }
  return own ? CallWindowProcA(own, list, message, wParam, lParam)
             : DefWindowProcA(list, message, wParam, lParam);
}

HMENU BuildBookmarkMenu(HWND listBox) {
  HMENU menu = LoadMenuA(AppInstance(), MAKEINTRESOURCEA(IDM_BOOKMARK_CONTEXT));
  if (!menu) return nullptr;
  const bool selected = SendMessageA(listBox, LB_GETCURSEL, 0, 0) != LB_ERR;
  const UINT state = MF_BYCOMMAND | (selected ? MF_ENABLED : MF_GRAYED);
  EnableMenuItem(menu, IDOK, state);
  EnableMenuItem(menu, ID_BOOKMARK_DELETE, state);
  return menu;
}

void ShowBookmarkMenu(HWND dialog) {
  HMENU menu = BuildBookmarkMenu(ListBoxOf(dialog));
  if (!menu) return;
  POINT at = {};
  GetCursorPos(&at);
  // Owned by the dialog: the chosen item arrives as one of its commands.
  TrackPopupMenu(GetSubMenu(menu, 0), TPM_RIGHTBUTTON, at.x, at.y, 0, dialog, nullptr);
  DestroyMenu(menu);
}
