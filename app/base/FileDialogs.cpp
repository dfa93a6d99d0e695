// The open and save file dialogs with the reader's settings, and the filter lists they show:
// pairs of display name and pattern stored one after another in a zeroed 512-byte buffer.
#include "app/base/FileDialogs.h"

#include <commdlg.h>
#include <cstdio>
#include <cstring>

#include "app/text/PathText.h"
#include "app/base/Instance.h"

namespace {

constexpr size_t kFilterBuffer = 512; // the filter lists' fixed size
constexpr int kStringMax = 512;       // string-table texts: at most 511 bytes

int RunFileDialog(HWND owner, char* buffer, const char* filter, UINT titleId, DWORD flags,
                  bool save) {
  char title[kStringMax];
  if (LoadStringA(AppInstance(), titleId, title, kStringMax) <= 0) title[0] = '\0';
  OPENFILENAMEA dialog = {};
  dialog.lStructSize = sizeof dialog;
  dialog.hwndOwner = owner;
  dialog.lpstrFilter = filter;
  dialog.lpstrFile = buffer;
  dialog.nMaxFile = kPathBufferSize - 1; // the NUL included: one byte short of the buffer
  dialog.lpstrTitle = title;
  dialog.Flags = OFN_HIDEREADONLY | flags;
  return save ? GetSaveFileNameA(&dialog) : GetOpenFileNameA(&dialog);
}

} // namespace

int AskOpenFileName(HWND owner, char* buffer, const char* filter, UINT titleId) {
  return RunFileDialog(owner, buffer, filter, titleId, OFN_FILEMUSTEXIST, false);
}

int AskSaveFileName(HWND owner, char* buffer, const char* filter, UINT titleId,
                    BOOL overwritePrompt) {
  // The starting name loses its extension and the dot before it.
  if (const char* extension = FindExtension(buffer)) buffer[extension - buffer - 1] = '\0';
  // The Open command's save-style dialog accepts existing files only. A save that asks before
  // replacing a file writes one: it must accept a new name too.
  return RunFileDialog(owner, buffer, filter, titleId,
                       overwritePrompt ? OFN_OVERWRITEPROMPT : OFN_FILEMUSTEXIST, true);
}

int AskDocumentFileName(HWND owner, WCHAR* buffer, DWORD size, const char* filter,
                        UINT titleId) {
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
  dialog.Flags = OFN_HIDEREADONLY | OFN_FILEMUSTEXIST;
  return GetSaveFileNameW(&dialog);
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
