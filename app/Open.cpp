// Opening a document: a path from the command line, a dialog, a drop or the recent-files menu
// is cleaned up (quotes, long name, shortcut target, bookmark suffix), the old document's
// bookmarks are saved, the loader starts and the new bookmark file is read. The clipboard's text
// opens through the same reset without any file.
#include "app/Open.h"

#include <objbase.h>
#include <shellapi.h>
#include <shlobj.h>
#include <cstring>

#include "app/Commands.h"
#include "app/Frame.h"
#include "app/RecentFiles.h"
#include "app/View.h"
#include "bookmarks/BookmarkCommands.h"
#include "bookmarks/BookmarkStore.h"
#include "document/List.h"
#include "document/loading/Loader.h"
#include "document/loading/ZipFile.h"
#include "render/Geometry.h"
#include "render/Restore.h"
#include "resources/resource.h"
#include "app/text/PathText.h"
#include "app/text/QuotedField.h"

namespace {

// The document is replaced: an empty, laid-out view, repainted whole.
void ResetView(const ViewContext& v) {
  ResetDocument(v.state);
  RelayoutView(v);
  InvalidateRect(v.view, nullptr, TRUE);
}

} // namespace

void OpenDocument(HWND view, const char* s) {
  if (!s || !*s) return;
  // The first comma-separated field, without its quotes.
  char* field = nullptr;
  ReadQuotedField(s, &field);
  char path[kPathBufferSize];
  CopyPath(path, field ? field : "");
  FreeBlock(field);

  ExpandLongFileName(path);
  const char* extension = FindExtension(path);
  if (extension && lstrcmpiA(extension, "lnk") == 0) {
    char target[kPathBufferSize];
    WIN32_FIND_DATAA found;
    if (ResolveShortcut(path, target, &found)) CopyPath(path, target);
  }
  StripBookmarkSuffix(path);

  HWND frame = FrameOf(view);
  // An archive that cannot be read is refused before anything changes.
  if (IsZipPath(path)) {
    const ZipStatus status = CheckZipFile(path);
    if (status != ZIP_OK) {
      ShowLoadFailure(frame, ZipStatusMessage(status));
      return;
    }
  }
  AddRecentFile(frame, path);
  const ViewContext v = ViewContextOf(view);
  if (!v.state) return;

  SaveBookmarks(v); // FilePath still names the document being left
  DispatchCommand(v, ID_GO_START, 0, 0);
  StartLoading(view, path);

  // A path with no room for ".siori" has no bookmark file: the new document starts with an
  // empty list rather than keep the old document's.
  if (!AppendBookmarkSuffix(path)) path[0] = '\0';
  LoadBookmarks(v, path);
}

void StartLoading(HWND view, const char* path) {
  const ViewContext v = ViewContextOf(view);
  ViewState* state = v.state;
  if (!state) return;
  // The caller's path may live in the state itself (FilePath); keep a copy across the reset.
  char copy[kPathBufferSize];
  CopyPath(copy, path ? path : "");

  ResetView(v);
  state->Lines = NewLineList();
  state->Loading = 1;
  StartLoader(view, copy);
  CopyPath(state->FilePath, copy);
  SetWindowTextA(FrameOf(view), state->FilePath);
  if (state->SaveLastBookMark) AwaitLastReadRestore(*state);
  UpdateCommandStates(view);
}

void OpenClipboardDocument(HWND view) {
  const ViewContext v = ViewContextOf(view);
  ViewState* state = v.state;
  if (!state) return;
  ResetView(v);
  state->Lines = NewLineList();
  // The bookmark list stays while the lines it pointed into are gone.
  UnresolveBookmarks(state->Bookmarks);
  // A restore still pending from the file before belongs to that file, not to this text.
  DropPendingRestore(*state);
  ImportClipboardText(view);
  state->FilePath[0] = '\0';
  SetWindowTextA(FrameOf(view), "Clipboard");
  UpdateCommandStates(view);
}

void OpenDroppedFile(HWND view, HDROP drop) {
  DragQueryFileA(drop, 0xFFFFFFFF, nullptr, 0); // the number of files; only the first is opened
  char name[kPathBufferSize];
  name[0] = '\0';
  // A name longer than a path buffer would open a cut, different path: such a drop opens nothing.
  const UINT length = DragQueryFileA(drop, 0, nullptr, 0);
  if (length > 0 && length <= static_cast<UINT>(kPathCopyLimit))
    DragQueryFileA(drop, 0, name, static_cast<UINT>(sizeof name));
  DragFinish(drop);
  OpenDocument(view, name);
}

int ExpandLongFileName(char* path) {
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA(path, &found);
  if (search == INVALID_HANDLE_VALUE) return 0;
  FindClose(search);
  const char* namePart = FindFileNamePart(path);
  if (!namePart) return 0;
  const size_t directory = static_cast<size_t>(namePart - path);
  const size_t name = std::strlen(found.cFileName);
  // A long name that does not fit the buffer is left as it was: a cut name is another file.
  if (directory + name > static_cast<size_t>(kPathCopyLimit)) return 0;
  std::memcpy(path + directory, found.cFileName, name + 1);
  return 1;
}

int ResolveShortcut(const char* path, char* target, WIN32_FIND_DATAA* findData) {
  target[0] = '\0';
  const HRESULT initialised = CoInitialize(nullptr);
  IShellLinkA* link = nullptr;
  IPersistFile* file = nullptr;
  int resolved = 0;
  if (SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                                 reinterpret_cast<void**>(&link))) &&
      SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)))) {
    WCHAR wide[kPathBufferSize];
    if (MultiByteToWideChar(CP_ACP, 0, path, -1, wide, kPathBufferSize) > 0 &&
        SUCCEEDED(file->Load(wide, STGM_READ))) {
      char found[kPathBufferSize + 1] = {};
      WIN32_FIND_DATAA unused;
      // The result is not examined: a shortcut without a file target gives an empty path.
      link->GetPath(found, kPathBufferSize, findData ? findData : &unused, SLGP_UNCPRIORITY);
      found[kPathBufferSize - 1] = '\0';
      // A target too long for a path buffer would be opened cut: treat it as unresolved.
      if (std::strlen(found) <= static_cast<size_t>(kPathCopyLimit)) {
        CopyPath(target, found);
        resolved = 1;
      }
    }
  }
  if (file) file->Release();
  if (link) link->Release();
  if (SUCCEEDED(initialised)) CoUninitialize();
  return resolved;
}
