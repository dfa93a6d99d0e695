// Receiving loaded lines on the user-interface thread.
#pragma once
#include <windows.h>
#include "app/base/ViewContext.h"
#include "document/List.h"

// The three loader commands; `code` is the notification's load number (see Loader.h).
void OnLineLoaded(const ViewContext& v, LPARAM record, UINT code);
void OnLoadStop(const ViewContext& v);
// `outcome` is the notification's LoadOutcome.
void OnLoadDone(const ViewContext& v, UINT code, LPARAM outcome);
void AppendLoadedLine(const ViewContext& v, LineRecord* record);
void RestoreLastRead(const ViewContext& v, LineRecord* record, ListNode* node);
