// The open and save file dialogs, their filter lists, the message box of a refusal, and what is
// said when a file cannot be written.
#pragma once
#include <windows.h>

#include "core/storage/FileReplace.h"

int AskOpenFileName(HWND owner, char* buffer, const char* filter, UINT titleId);
int AskSaveFileName(HWND owner, char* buffer, const char* filter, UINT titleId,
                    BOOL overwritePrompt);
// The Open command's dialog (save-style, existing files only, an empty starting name), asked in
// UTF-16 so that the chosen name comes back exactly, whatever code page 932 can hold of it.
int AskDocumentFileName(HWND owner, WCHAR* buffer, DWORD size, const char* filter, UINT titleId);
void AddFileFilter(char* buffer, UINT nameId, UINT extensionId); // buffer: 512 zeroed bytes
void AppendToMultiString(char* buffer, const char* s);
// A message box over `owner` with string `textId` followed by `detail` (a path), in one line that
// the box wraps as it needs.
void ShowMessageString(HWND owner, UINT textId, const char* detail);

// A message box over `owner`: string `subjectId` ("栞を保存できませんでした。"), the file that could
// not be written and the reason.
void ShowWriteFailure(HWND owner, UINT subjectId, const char* path, WriteFailure why);

// What the reader chose after a save that could not write: try the same file again, choose
// another file, leave without saving, or (Esc, the title bar's close) stay where they were.
enum class FailedSaveChoice { Retry, Elsewhere, Discard, Stay };
FailedSaveChoice AskAfterFailedSave(HWND owner, UINT subjectId, const char* path, WriteFailure why);
