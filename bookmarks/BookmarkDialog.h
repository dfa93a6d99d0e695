// The bookmark list dialog: the user's bookmarks of the document as "152行 : …", deleting them
// (at once, not undone by cancelling) and choosing one to jump to.
#pragma once
#include <windows.h>

struct ColumnLayout;
struct ColumnMap;
struct LineList;
struct ListNode;

constexpr int IDC_BOOKMARK_LIST = 1019;

// Runs the modal dialog over the view; the list index (1 or more) of the chosen record, or -1.
// -1 at once without a bookmark list.
int ShowBookmarkDialog(HWND view, ListNode* bookmarks, const ColumnLayout& layout,
                       const LineList* lines, const ColumnMap* columns);
// Ends a running dialog with -1 before the list it shows is released (another document opens
// while it runs); nothing when none runs.
void EndBookmarkDialog();
INT_PTR CALLBACK BookmarkDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
// The list box's window procedure while the dialog runs.
LRESULT CALLBACK BookmarkListProc(HWND list, UINT message, WPARAM wParam, LPARAM lParam);
// One entry per listed record, in list order, each with its record as item data ("----" none).
void FillBookmarkList(HWND listBox, ListNode* bookmarks, const ColumnLayout& layout,
                      const LineList* lines, const ColumnMap* columns);
// Menu 117 with "選択" and "削除" grayed unless an entry of the list box is selected; the caller
// destroys it.
HMENU BuildBookmarkMenu(HWND listBox);
void ShowBookmarkMenu(HWND dialog);
