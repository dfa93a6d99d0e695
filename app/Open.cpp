// Opening a document: a path from the command line, a dialog, a drop or the recent-files menu
// is cleaned up (quotes, long name, shortcut target, bookmark suffix), the old document's
// bookmarks are saved, the loader starts and the new bookmark file is read. The clipboard's text
// opens through the same reset without any file.
#include "app/Open.h"

#include <objbase.h>
#include <shellapi.h>
#include <shlobj.h>
#include <cstring>
#include <string>

#include "app/Commands.h"
#include "app/Frame.h"
#include "app/RecentFiles.h"
#include "app/View.h"
#include "bookmarks/BookmarkCommands.h"
#include "core/storage/BookmarkStore.h"
#include "core/document/List.h"
#include "loading/ClipboardImport.h"
#include "loading/Loader.h"
#include "loading/Receive.h"
#include "loading/ZipFile.h"
#include "render/Geometry.h"
#include "render/Restore.h"
#include "resources/resource.h"
#include "core/text/PathText.h"
#include "core/storage/QuotedField.h"
#include "system/Instance.h"
#include "system/LateBinding.h"

namespace {

// The document is replaced: an empty, laid-out view, repainted whole.
void ResetView(const ViewContext& v) {
  ResetDocument(v.state);
  RelayoutView(v);
  InvalidateRect(v.view, nullptr, TRUE);
}

// Why the file at `path` cannot be opened (a string id), or 0 when it can be, or does not exist:
// a missing file still opens as an empty document.
UINT RefusalOf(const char* path) {
  if (HoldsUnheldCharacter(path)) return IDS_NAME_NOT_IN_CODE_PAGE;
  const DWORD attributes = GetFileAttributesA(path);
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? 0 : IDS_FILE_UNREADABLE;
  }
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return IDS_IS_FOLDER;
  HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return IDS_FILE_UNREADABLE;
  DWORD high = 0;
  const DWORD size = GetFileSize(file, &high);
  CloseHandle(file);
  // The loaded lines take at least the file's size: without room for a block of that size in the
  // address space, the file is refused as too large rather than shown in part.
  if (high != 0 || size == INVALID_FILE_SIZE) return IDS_FILE_TOO_LARGE;
  void* room = VirtualAlloc(nullptr, static_cast<SIZE_T>(size) + 1, MEM_RESERVE, PAGE_NOACCESS);
  if (!room) return IDS_FILE_TOO_LARGE;
  VirtualFree(room, 0, MEM_RELEASE);
  return 0;
}

// A file that cannot be opened leaves the document, the title and the recent files as they
// were; the reason shows in the status bar, and in a message box when the user chose the file.
void Refuse(const ViewContext& v, UINT reason, bool chosen) {
  char text[512];
  if (LoadStringA(AppInstance(), reason, text, sizeof text) <= 0) return;
  v.host->SetStatusText(0, text);
  if (chosen) MessageBoxA(v.host->DialogOwner(v.view), text, "Sendara", MB_OK | MB_ICONWARNING);
}

// The file that the string `s` names, in `path` (a path buffer): its first comma-separated
// field without quotes, the long name, a shortcut's target, no bookmark suffix. 0 when it can be
// opened; otherwise why not (a string id), with *alwaysTell when the reason is shown in a message
// box however the path came.
UINT DocumentPathOf(const char* s, char* path, bool* alwaysTell) {
  *alwaysTell = false;
  char* field = nullptr;
  ReadQuotedField(s, &field);
  // A cut path would name another file, perhaps an existing one.
  const bool tooLong = field && std::strlen(field) > static_cast<size_t>(kPathCopyLimit);
  CopyPath(path, field && !tooLong ? field : "");
  FreeBlock(field);
  if (tooLong) return IDS_PATH_TOO_LONG;

  ExpandLongFileName(path);
  const char* extension = FindExtension(path);
  if (extension && lstrcmpiA(extension, "lnk") == 0) {
    char target[kPathBufferSize];
    WIN32_FIND_DATAA found;
    if (ResolveShortcut(path, target, &found)) CopyPath(path, target);
  }
  StripBookmarkSuffix(path);
  if (const UINT reason = RefusalOf(path)) return reason;
  // An archive that cannot be read is refused before anything changes, and always in a message
  // box: how it came (a drop, the command line) does not make the reason less worth telling.
  if (IsZipPath(path)) {
    const ZipStatus status = CheckZipFile(path);
    if (status != ZIP_OK) {
      *alwaysTell = true;
      return ZipStatusMessage(status);
    }
  }
  return 0;
}

// What a load of `path` into the view of `state` reads, and how.
LoadRequest LoadRequestOf(const ViewState& state, const char* path) {
  LoadRequest request = {};
  request.path = path;
  request.encoding = LoaderEncoding();
  request.hooks.allocate = state.LineAllocator;
  request.hooks.atBatch = state.BatchHook;
  return request;
}

} // namespace

void OpenDocument(HWND view, const char* s) { OpenDocumentFrom(ViewContextOf(view), s, false); }

void StartEarlyLoading(const char* s) {
  if (!s || !*s) return;
  char path[kPathBufferSize];
  bool alwaysTell = false;
  // A file that is not there has nothing to read early; its opening says so.
  if (DocumentPathOf(s, path, &alwaysTell) == 0 &&
      GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES)
    StartEarlyLoader(LoadRequestOf(TheViewState(), path));
}

void OpenDocumentFrom(const ViewContext& v, const char* s, bool chosen) {
  if (!s || !*s) return;
  char path[kPathBufferSize];
  bool alwaysTell = false;
  if (const UINT reason = DocumentPathOf(s, path, &alwaysTell)) {
    Refuse(v, reason, chosen || alwaysTell);
    return;
  }

  if (!v.state) return;
  // FilePath still names the document being left; a reader who stays with it opens nothing.
  if (!SettleBookmarks(v)) return;
  AddRecentFile(FrameOf(v.view), path);

  DispatchCommand(v, ID_GO_START, 0, 0);
  StartLoading(v, path);

  // A path with no room for ".siori" has no bookmark file: the new document starts with an
  // empty list rather than keep the old document's.
  if (!AppendBookmarkSuffix(path)) path[0] = '\0';
  RemoveStaleBookmarkTemp(path);
  LoadBookmarks(v, path);
}

void StartLoading(const ViewContext& v, const char* path) {
  ViewState* state = v.state;
  if (!state) return;
  // The caller's path may live in the state itself (FilePath); keep a copy across the reset.
  char copy[kPathBufferSize];
  CopyPath(copy, path ? path : "");

  ResetView(v);
  state->Lines = NewLineList();
  state->Loading = 1;
  // The loading text stands from this moment to the load's end. A file that is not there sends
  // nothing (the empty document can still be stopped): it is not said to be loading.
  state->LoadShown = GetFileAttributesA(copy) != INVALID_FILE_ATTRIBUTES;
  ShowRestingStatus(v);
  OfferLayoutToLoader(state->Layout); // the loader counts with the layout of now
  StartLoader(ViewReceiver(v.view), LoadRequestOf(*state, copy));
  CopyPath(state->FilePath, copy);
  SetWindowTextA(FrameOf(v.view), state->FilePath);
  if (state->SaveLastBookMark) AwaitLastReadRestore(*state);
  UpdateCommandStates(v);
}

void OpenClipboardDocument(const ViewContext& v) {
  ViewState* state = v.state;
  // The document's list stays with the clipboard's text and is not saved; changes are asked about.
  if (!state || !SettleBookmarks(v, false)) return;
  ResetView(v);
  state->Lines = NewLineList();
  // The bookmark list stays while the lines it pointed into are gone.
  UnresolveBookmarks(state->Bookmarks);
  // A restore still pending from the file before belongs to that file, not to this text.
  DropPendingRestore(*state);
  DirectReceiver receiver(v);
  ImportClipboardText(receiver, CurrentLoadNumber(), LoadRequestOf(*state, "").hooks);
  state->FilePath[0] = '\0';
  SetWindowTextA(FrameOf(v.view), "Clipboard");
  UpdateCommandStates(v);
}

void OpenDroppedFile(const ViewContext& v, HDROP drop) {
  LateDragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0); // the number of files; only the first is opened
  const UINT length = LateDragQueryFileW(drop, 0, nullptr, 0);
  std::wstring wide(static_cast<size_t>(length) + 1, L'\0');
  if (length > 0) LateDragQueryFileW(drop, 0, &wide[0], length + 1);
  LateDragFinish(drop);
  OpenDocumentFrom(v, PathFromWide(wide.c_str()).c_str(), true);
}

int ExpandLongFileName(char* path) {
  // The name the file system stores, asked for in UTF-16: the narrow answer would bring a name
  // that code page 932 cannot hold to a near spelling, which names another file.
  WCHAR widePath[kPathBufferSize];
  if (MultiByteToWideChar(932, MB_ERR_INVALID_CHARS, path, -1, widePath, kPathBufferSize) <= 0)
    return 0;
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW(widePath, &found);
  if (search == INVALID_HANDLE_VALUE) return 0;
  FindClose(search);
  const char* namePart = FindFileNamePart(path);
  if (!namePart) return 0;
  const std::string longName = PathFromWide(found.cFileName);
  // A name that code page 932 cannot hold stays in the form it was given, which opens this file.
  if (longName.empty() || HoldsUnheldCharacter(longName.c_str())) return 0;
  const size_t directory = static_cast<size_t>(namePart - path);
  const size_t name = longName.size();
  // A long name that does not fit the buffer is left as it was: a cut name is another file.
  if (directory + name > static_cast<size_t>(kPathCopyLimit)) return 0;
  std::memcpy(path + directory, longName.c_str(), name + 1);
  return 1;
}

int ResolveShortcut(const char* path, char* target, WIN32_FIND_DATAA* findData) {
  target[0] = '\0';
  const HRESULT initialised = LateCoInitialize(nullptr);
  IShellLinkA* link = nullptr;
  IPersistFile* file = nullptr;
  int resolved = 0;
  if (SUCCEEDED(LateCoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER,
                                     IID_IShellLinkA, reinterpret_cast<void**>(&link))) &&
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
  if (SUCCEEDED(initialised)) LateCoUninitialize();
  return resolved;
}
