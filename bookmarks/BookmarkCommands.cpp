// The bookmark side of the view: adding a bookmark at the reader's position, replacing the list
// from a bookmark file, and the automatic save of a document's bookmarks (with its last-read
// position) when the document is left or the program closes.
#include "bookmarks/BookmarkCommands.h"

#include "bookmarks/BookmarkDialog.h"
#include "core/document/List.h"
#include "core/storage/BookmarkStore.h"
#include "core/layout/PositionMap.h"
#include "render/Geometry.h"
#include "render/Restore.h"
#include "resources/resource.h"
#include "core/text/PathText.h"
#include "system/FileDialogs.h"
#include "system/FileReplaceWin32.h"
#include "system/Instance.h"
#include "viewstate/ViewContext.h"

void AddBookmarkAtView(const ViewContext& v, int kind) {
  ViewState* state = v.state;
  if (!state || !state->Lines) return;
  TextPosition position = {};
  if (state->SelectionRange.anchor.line) {
    position = state->SelectionRange.anchor; // where the selection began
  } else {
    int top = TopColumn(v.view);
    if (top < 0) top = 0;
    const char* character = nullptr;
    position.line = FindPosition(state->Layout, state->Lines, state->Columns, top, 0, character);
    position.character = character;
  }
  const int before = CountElements(state->Bookmarks);
  AddBookmark(state->Lines, state->Bookmarks, position, kind);
  // The last-read record is the program's own; only the reader's bookmarks ask to be kept.
  if (kind == BOOKMARK_KIND_USER && CountElements(state->Bookmarks) != before)
    state->BookmarksChanged = 1;
}

namespace {

// Whether two paths name one existing file, whatever their spelling (case, short names, "..").
bool SameFile(const char* a, const char* b) {
  BY_HANDLE_FILE_INFORMATION info[2] = {};
  const char* paths[2] = {a, b};
  for (int i = 0; i < 2; ++i) {
    HANDLE file = CreateFileA(paths[i], 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    const BOOL known = GetFileInformationByHandle(file, &info[i]);
    CloseHandle(file);
    if (!known) return false;
  }
  return info[0].dwVolumeSerialNumber == info[1].dwVolumeSerialNumber &&
         info[0].nFileIndexHigh == info[1].nFileIndexHigh &&
         info[0].nFileIndexLow == info[1].nFileIndexLow;
}

// The save or the open dialog for a bookmark file, starting at BookmarkPath, with the bookmark
// file filter; true after OK with the chosen path in `name`.
bool AskBookmarkFile(HWND view, const ViewState& state, bool save, char (&name)[kPathBufferSize]) {
  char filter[512] = {};
  AddFileFilter(filter, IDS_BOOKMARK_FILES, IDS_BOOKMARK_EXT);
  AddFileFilter(filter, IDS_ALL_FILES, IDS_ALL_EXT);
  CopyPath(name, state.BookmarkPath); // novel.txt.siori for the open text
  return save ? AskSaveFileName(view, name, filter, IDS_SAVE_AS, TRUE) != 0
              : AskOpenFileName(view, name, filter, IDS_CHOOSE_BOOKMARK) != 0;
}

} // namespace

void LoadBookmarks(const ViewContext& v, const char* path) {
  ViewState* state = v.state;
  if (!state || !state->Lines) return;
  // The path may be BookmarkPath itself.
  char copy[kPathBufferSize];
  CopyPath(copy, path ? path : "");
  // Most texts have no bookmark file: the status bar tells of reading only one that is there.
  const bool exists = copy[0] && GetFileAttributesA(copy) != INVALID_FILE_ATTRIBUTES;
  if (exists) {
    ShowStatusString(v, IDS_READING_BOOKMARKS);
    v.host->PaintStatusNow(v.view);
  }
  EndBookmarkDialog(); // the list dialog must not outlive the list it shows
  FreeBookmarkList(state->Bookmarks);
  ListNode* list = exists ? ReadBookmarkFile(copy) : nullptr;
  const bool unreadable = exists && !list;
  CopyPath(state->UnreadBookmarkFile, unreadable ? copy : "");
  CopyPath(state->BookmarkPath, copy);
  state->Bookmarks = list ? list : NewList();
  state->BookmarksChanged = 0;
  state->BookmarksSettled = 0;
  if (exists) ShowRestingStatus(v);
}

namespace {

// Where the automatic save keeps the document's bookmarks: the text's path with ".siori". False
// without a document path (before the first file, or for clipboard text, the file would be a
// bare ".siori" in the current directory) or with no room for the suffix.
bool AutomaticBookmarkPath(const ViewState& state, char (&path)[kPathBufferSize]) {
  CopyPath(path, state.FilePath);
  return path[0] && AppendBookmarkSuffix(path);
}

// A bookmark file that was there but could not be read (locked by another program, a read
// error, a directory of that name): its records never reached the list, so the list must not
// replace or delete it.
bool IsUnreadBookmarkFile(const ViewState& state, const char* path) {
  return state.UnreadBookmarkFile[0] && lstrcmpiA(path, state.UnreadBookmarkFile) == 0;
}

WriteFailure WriteList(const ViewContext& v, const char* path) {
  ShowStatusString(v, IDS_SAVING_BOOKMARKS);
  v.host->PaintStatusNow(v.view);
  WriteFailure why = WriteFailure::None;
  WriteBookmarkFile(path, v.state->Bookmarks, ReplaceFileByMove, &why);
  ShowRestingStatus(v);
  if (why == WriteFailure::None) v.state->BookmarksChanged = 0;
  return why;
}

// The first character of the top column becomes the last-read record, replacing any earlier
// one; at the very start of the document the list keeps what it has.
void AddLastReadAtTop(const ViewContext& v) {
  if (TopColumn(v.view) <= 0) return;
  ClearSelection(v);
  AddBookmarkAtView(v, BOOKMARK_KIND_LAST_READ);
}

} // namespace

void SaveBookmarks(const ViewContext& v) {
  ViewState* state = v.state;
  // A document that did not load whole would store a last-read position and a list made
  // against a part of the file.
  if (!state || !state->SaveBookMark || state->Incomplete || state->BookmarksSettled) return;
  char path[kPathBufferSize];
  if (!AutomaticBookmarkPath(*state, path) || IsUnreadBookmarkFile(*state, path)) return;
  if (state->SaveLastBookMark) AddLastReadAtTop(v);
  const WriteFailure why = WriteList(v, path);
  if (why != WriteFailure::None)
    ShowWriteFailure(v.host->DialogOwner(v.view), IDS_BOOKMARK_SAVE_FAILED, path, why);
}

bool SettleBookmarks(const ViewContext& v, bool automaticSave) {
  ViewState* state = v.state;
  if (!state || state->BookmarksSettled) return true;
  char path[kPathBufferSize];
  if (!AutomaticBookmarkPath(*state, path)) return true; // nowhere they could be kept
  const HWND owner = v.host->DialogOwner(v.view);
  const bool automatic = automaticSave && state->SaveBookMark && !state->Incomplete;
  if (!automatic) {
    // Without the automatic save (or for a text that did not load whole, which it skips) the
    // reader's own additions and deletions are asked about; the last-read record never is.
    if (!state->BookmarksChanged) return true;
    char question[256], caption[64];
    if (LoadStringA(AppInstance(), IDS_ASK_SAVE_BOOKMARKS, question, sizeof question) <= 0)
      question[0] = '\0';
    if (LoadStringA(AppInstance(), IDS_APP_NAME, caption, sizeof caption) <= 0)
      lstrcpyA(caption, "Sendara");
    const int answer = MessageBoxA(owner, question, caption, MB_YESNOCANCEL | MB_ICONQUESTION);
    if (answer == IDNO) {
      state->BookmarksSettled = 1;
      return true;
    }
    if (answer != IDYES) return false; // cancelled, or no box: the document stays
  } else if (IsUnreadBookmarkFile(*state, path)) {
    state->BookmarksSettled = 1; // the file the list lacks is kept, as the automatic save does
    return true;
  } else if (state->SaveLastBookMark) {
    AddLastReadAtTop(v);
  }
  for (;;) {
    const bool unread = IsUnreadBookmarkFile(*state, path);
    const WriteFailure why = unread ? WriteFailure::Other : WriteList(v, path);
    if (why == WriteFailure::None) {
      state->BookmarksSettled = 1;
      return true;
    }
    const UINT subject = unread ? IDS_BOOKMARK_FILE_UNREAD : IDS_BOOKMARK_SAVE_FAILED;
    switch (AskAfterFailedSave(owner, subject, path, why)) {
    case FailedSaveChoice::Retry:
      break;
    case FailedSaveChoice::Elsewhere: {
      char name[kPathBufferSize];
      if (!AskBookmarkFile(v.view, *state, true, name)) break; // asked again about the first
      if (state->FilePath[0] && SameFile(name, state->FilePath)) {
        ShowMessageString(owner, IDS_BOOKMARK_ON_TEXT, name);
        break;
      }
      CopyPath(path, name);
      CopyPath(state->BookmarkPath, name);
      break;
    }
    case FailedSaveChoice::Discard:
      state->BookmarksSettled = 1;
      return true;
    case FailedSaveChoice::Stay:
      return false;
    }
  }
}

void ShowBookmarkList(const ViewContext& v) {
  ViewState* state = v.state;
  if (!state || !state->Lines) return;
  ClearSelection(v);
  LockWindowUpdate(v.view);
  ResolveBookmarks(state->Lines, state->Bookmarks);
  const int before = CountElements(state->Bookmarks);
  const int chosen = ShowBookmarkDialog(v.view, state->Bookmarks, state->Layout, state->Lines,
                                        state->Columns);
  LockWindowUpdate(nullptr);
  if (CountElements(state->Bookmarks) != before) state->BookmarksChanged = 1; // deleted there
  ListNode* node = NthNode(state->Bookmarks, chosen);
  if (const BookmarkRecord* record = node ? static_cast<BookmarkRecord*>(node->payload) : nullptr)
    JumpToPosition(v, record->lineNode, record->charPtr); // nothing for an unresolved one
}

void SaveBookmarksAs(const ViewContext& v) {
  ViewState* state = v.state;
  if (!state || !state->Lines) return;
  char name[kPathBufferSize];
  if (!AskBookmarkFile(v.view, *state, true, name)) return;
  // Writing the list over the open text would turn the document into a bookmark file, or delete
  // it when the list is empty: refused, and said so.
  if (state->FilePath[0] && SameFile(name, state->FilePath)) {
    ShowMessageString(v.host->DialogOwner(v.view), IDS_BOOKMARK_ON_TEXT, name);
    return;
  }
  CopyPath(state->BookmarkPath, name);
  WriteFailure why = WriteFailure::None;
  if (WriteBookmarkFile(name, state->Bookmarks, ReplaceFileByMove, &why) == 1) {
    state->BookmarksChanged = 0;
    ShowStatusString(v, IDS_BOOKMARKS_SAVED);
  } else if (why != WriteFailure::None) {
    ShowWriteFailure(v.host->DialogOwner(v.view), IDS_BOOKMARK_SAVE_FAILED, name, why);
  }
}

void LoadChosenBookmarks(const ViewContext& v) {
  ViewState* state = v.state;
  if (!state || !state->Lines) return;
  char name[kPathBufferSize];
  if (!AskBookmarkFile(v.view, *state, false, name)) return;
  LoadBookmarks(v, name);
  // A last-read record read this way causes no jump, even while the document still loads with
  // its own restore pending; the restore is given up, so the text is drawn where it stands.
  EndPendingRestore(v.view, *state);
}
