// The open and save file dialogs with the reader's settings, the filter lists they show (pairs
// of display name and pattern stored one after another in a zeroed 512-byte buffer), and the
// message box that says what could not be done.
#include "system/FileDialogs.h"

#include <commdlg.h>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/text/PathText.h"
#include "system/Instance.h"
#include "system/LateBinding.h"
#include "system/WideName.h"
#include "resources/resource.h"

namespace {

constexpr size_t kFilterBuffer = 512; // the filter lists' fixed size
constexpr int kStringMax = 512;       // string-table texts: at most 511 bytes

// The dialog, always asked in UTF-16: the narrow one brings a chosen name that code page 932
// cannot hold to a look-alike.
int RunWideDialog(HWND owner, WCHAR* buffer, DWORD size, const char* filter, UINT titleId,
                  DWORD flags, bool save) {
  // The filter list in UTF-16, with its two closing NULs.
  size_t length = 0;
  while (length + 1 < kFilterBuffer && (filter[length] || filter[length + 1])) ++length;
  WCHAR wideFilter[kFilterBuffer + 2] = {};
  MultiByteToWideChar(CP_ACP, 0, filter, static_cast<int>(length + 2), wideFilter, kFilterBuffer);
  char title[kStringMax];
  if (LoadStringA(AppInstance(), titleId, title, kStringMax) <= 0) title[0] = '\0';
  WCHAR wideTitle[kStringMax] = {};
  MultiByteToWideChar(CP_ACP, 0, title, -1, wideTitle, kStringMax);
  OPENFILENAMEW dialog = {};
  dialog.lStructSize = sizeof dialog;
  dialog.hwndOwner = owner;
  dialog.lpstrFilter = wideFilter;
  dialog.lpstrFile = buffer;
  dialog.nMaxFile = size;
  dialog.lpstrTitle = wideTitle;
  dialog.Flags = OFN_HIDEREADONLY | flags;
  return save ? LateGetSaveFileNameW(&dialog) : LateGetOpenFileNameW(&dialog);
}

// The dialog for a path buffer: the starting name in, the chosen path out. A chosen name that
// code page 932 cannot hold, or too long for the buffer, is refused in a message box, as if the
// dialog had been cancelled.
int RunFileDialog(HWND owner, char* buffer, const char* filter, UINT titleId, DWORD flags,
                  bool save) {
  WCHAR wide[2 * kPathBufferSize] = {}; // room for a longer name, so that it is refused, not cut
  MultiByteToWideChar(CP_ACP, 0, buffer, -1, wide, kPathBufferSize);
  if (!RunWideDialog(owner, wide, 2 * kPathBufferSize, filter, titleId, flags, save)) return 0;
  const std::string chosen = PathFromWide(wide);
  if (HoldsUnheldCharacter(chosen.c_str()) || chosen.size() > static_cast<size_t>(kPathCopyLimit)) {
    char text[kStringMax];
    const UINT reason =
        HoldsUnheldCharacter(chosen.c_str()) ? IDS_NAME_NOT_IN_CODE_PAGE : IDS_PATH_TOO_LONG;
    if (LoadStringA(AppInstance(), reason, text, kStringMax) > 0)
      MessageBoxA(owner, text, "Sendara", MB_OK | MB_ICONWARNING);
    return 0;
  }
  std::memcpy(buffer, chosen.c_str(), chosen.size() + 1);
  return 1;
}

} // namespace

int AskOpenFileName(HWND owner, char* buffer, const char* filter, UINT titleId) {
  return RunFileDialog(owner, buffer, filter, titleId, OFN_FILEMUSTEXIST, false);
}

// The starting name is kept whole: the bookmark save starts at novel.txt.siori, and cutting its
// extension would propose the text itself. A save that asks before replacing a file writes one:
// it must accept a new name too.
int AskSaveFileName(HWND owner, char* buffer, const char* filter, UINT titleId,
                    BOOL overwritePrompt) {
  return RunFileDialog(owner, buffer, filter, titleId,
                       overwritePrompt ? OFN_OVERWRITEPROMPT : OFN_FILEMUSTEXIST, true);
}

int AskDocumentFileName(HWND owner, WCHAR* buffer, DWORD size, const char* filter, UINT titleId) {
  return RunWideDialog(owner, buffer, size, filter, titleId, OFN_FILEMUSTEXIST, false);
}

void ShowMessageString(HWND owner, UINT textId, const char* detail) {
  char text[kStringMax];
  char caption[kStringMax];
  if (LoadStringA(AppInstance(), textId, text, kStringMax) <= 0) text[0] = '\0';
  if (LoadStringA(AppInstance(), IDS_APP_NAME, caption, kStringMax) <= 0) caption[0] = '\0';
  char message[kStringMax + kPathBufferSize + 4];
  std::snprintf(message, sizeof message, detail && detail[0] ? "%s %s" : "%s", text, detail);
  MessageBoxA(owner, message, caption, MB_OK | MB_ICONEXCLAMATION);
}

void AddFileFilter(char* buffer, UINT nameId, UINT extensionId) {
  char name[kStringMax];
  char extension[kStringMax];
  if (LoadStringA(AppInstance(), nameId, name, kStringMax) <= 0) name[0] = '\0';
  if (LoadStringA(AppInstance(), extensionId, extension, kStringMax) <= 0) extension[0] = '\0';
  char display[2 * kStringMax + 8];
  char pattern[kStringMax + 4];
  std::snprintf(display, sizeof display, "%s(*.%s)", name, extension);
  std::snprintf(pattern, sizeof pattern, "*.%s", extension);
  AppendToMultiString(buffer, display);
  AppendToMultiString(buffer, pattern);
}

void AppendToMultiString(char* buffer, const char* s) {
  // Walk over the stored strings to the first empty one.
  size_t at = 0;
  while (at < kFilterBuffer && buffer[at] != '\0')
    at += strnlen(buffer + at, kFilterBuffer - at) + 1;
  // The string, its NUL and the NUL that ends the list must fit; otherwise nothing is added.
  const size_t length = std::strlen(s);
  if (at + length + 2 > kFilterBuffer) return;
  std::memcpy(buffer + at, s, length + 1);
  buffer[at + length + 1] = '\0';
}

namespace {

UINT ReasonString(WriteFailure why) {
  switch (why) {
  case WriteFailure::Denied:
    return IDS_WRITE_DENIED;
  case WriteFailure::Full:
    return IDS_WRITE_FULL;
  default:
    return IDS_WRITE_FAILED;
  }
}

// "栞を保存できませんでした。", the file on a line of its own, then the reason.
void FormatWriteFailure(char (&message)[2 * kStringMax + kPathBufferSize + 8], UINT subjectId,
                        const char* path, WriteFailure why) {
  char subject[kStringMax], reason[kStringMax];
  if (LoadStringA(AppInstance(), subjectId, subject, kStringMax) <= 0) subject[0] = '\0';
  if (LoadStringA(AppInstance(), ReasonString(why), reason, kStringMax) <= 0) reason[0] = '\0';
  std::snprintf(message, sizeof message, "%s\n\n%s\n\n%s", subject, path ? path : "", reason);
}

INT_PTR CALLBACK FailedSaveProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
  case WM_INITDIALOG:
    SetDlgItemTextA(dialog, IDC_SAVE_FAILED_TEXT, reinterpret_cast<const char*>(lParam));
    return TRUE;
  case WM_COMMAND:
    switch (LOWORD(wParam)) {
    case IDC_SAVE_RETRY:
    case IDC_SAVE_ELSEWHERE:
    case IDC_SAVE_DISCARD:
    case IDCANCEL:
      EndDialog(dialog, LOWORD(wParam));
      return TRUE;
    }
    return FALSE;
  default:
    return FALSE;
  }
}

} // namespace

void ShowWriteFailure(HWND owner, UINT subjectId, const char* path, WriteFailure why) {
  char message[2 * kStringMax + kPathBufferSize + 8];
  FormatWriteFailure(message, subjectId, path, why);
  char caption[kStringMax];
  if (LoadStringA(AppInstance(), IDS_APP_NAME, caption, kStringMax) <= 0) caption[0] = '\0';
  MessageBoxA(owner, message, caption, MB_OK | MB_ICONEXCLAMATION);
}

FailedSaveChoice AskAfterFailedSave(HWND owner, UINT subjectId, const char* path,
                                    WriteFailure why) {
  char message[2 * kStringMax + kPathBufferSize + 8];
  FormatWriteFailure(message, subjectId, path, why);
  const INT_PTR chosen = DialogBoxParamA(AppInstance(), MAKEINTRESOURCEA(IDD_SAVE_FAILED), owner,
                                         FailedSaveProc, reinterpret_cast<LPARAM>(message));
  switch (chosen) {
  case IDC_SAVE_RETRY:
    return FailedSaveChoice::Retry;
  case IDC_SAVE_ELSEWHERE:
    return FailedSaveChoice::Elsewhere;
  case IDC_SAVE_DISCARD:
    return FailedSaveChoice::Discard;
  default: // cancelled, or the box could not be shown: nothing is given up
    return FailedSaveChoice::Stay;
  }
}
