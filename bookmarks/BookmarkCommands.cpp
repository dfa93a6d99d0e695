// The bookmark side of the view: adding a bookmark at the reader's position, replacing the list
// from a bookmark file, and the automatic save of a document's bookmarks (with its last-read
// position) when the document is left or the program closes.
#include "bookmarks/BookmarkCommands.h"

#include "app/PathText.h"
#include "app/StatusBar.h"
#include "app/View.h"
#include "bookmarks/BookmarkStore.h"
#include "layout/PositionMap.h"
#include "render/Geometry.h"
#include "resources/resource.h"

void AddBookmarkAtView(HWND view, int kind) {
  ViewState* state = GetViewState(view);
  if (!state || !state->Lines) return;
  TextPosition position = {};
  if (state->SelectionRange.anchor.line) {
    position = state->SelectionRange.anchor; // where the selection began
  } else {
    int top = TopColumn(view);
    if (top < 0) top = 0;
    const char* character = nullptr;
    position.line = FindPosition(state->Lines, top, 0, character);
    position.character = character;
  }
  AddBookmark(state->Lines, state->Bookmarks, position, kind);
}

namespace {

// A bookmark file that exists but could not be read whole (locked by another program, a read
// error, a directory of that name). Its records never reached the list, so the automatic save
// must not replace or delete it with the list it would otherwise write.
char unreadBookmarkFile[260];

} // namespace

void LoadBookmarks(HWND view, const char* path) {
  ViewState* state = GetViewState(view);
  if (!state || !state->Lines) return;
  // The path may be BookmarkPath itself.
  char copy[260];
  CopyPath(copy, path ? path : "");
  ShowStatusString(IDS_READING_BOOKMARKS);
  FreeBookmarkList(state->Bookmarks);
  ListNode* list = copy[0] ? ReadBookmarkFile(copy) : nullptr;
  const bool unreadable = copy[0] && !list && GetFileAttributesA(copy) != INVALID_FILE_ATTRIBUTES;
  CopyPath(unreadBookmarkFile, unreadable ? copy : "");
  CopyPath(state->BookmarkPath, copy);
  state->Bookmarks = list ? list : NewList();
  SetStatusText(0, "");
}

void SaveBookmarks(HWND view) {
  ViewState* state = GetViewState(view);
  if (!state || !state->SaveBookMark) return;
  // Without a document path (before the first file, or for clipboard text) the file would be a
  // bare ".siori" in the current directory; a path with no room for the suffix has no file.
  char path[260];
  CopyPath(path, state->FilePath);
  if (!path[0] || !AppendBookmarkSuffix(path)) return;
  if (unreadBookmarkFile[0] && lstrcmpiA(path, unreadBookmarkFile) == 0) return;

  ShowStatusString(IDS_SAVING_BOOKMARKS);
  if (state->SaveLastBookMark && TopColumn(view) > 0) {
    // The first character of the top column becomes the last-read record, replacing any
    // earlier one; at the very start of the document the list keeps what it has.
    ClearSelection(view);
    AddBookmarkAtView(view, BOOKMARK_KIND_LAST_READ);
  }
  WriteBookmarkFile(path, state->Bookmarks);
  SetStatusText(0, "");
}
