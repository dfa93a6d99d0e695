// The open and save file dialogs and their filter lists.
#pragma once
#include <windows.h>

int AskOpenFileName(HWND owner, char* buffer, const char* filter, UINT titleId);
int AskSaveFileName(HWND owner, char* buffer, const char* filter, UINT titleId,
                    BOOL overwritePrompt);
void AddFileFilter(char* buffer, UINT nameId, UINT extensionId); // buffer: 512 zeroed bytes
void AppendToMultiString(char* buffer, const char* s);
