// Receiving loaded lines on the user-interface thread.
#pragma once
#include <windows.h>
#include "viewstate/ViewContext.h"
#include "core/document/List.h"

// The three loader commands; `code` is the notification's load number (see Loader.h), and an
// ID_LINE_LOADED notification carries a LineBatch (core/document/LineBatch.h).
void OnLineLoaded(const ViewContext& v, LPARAM batch, UINT code);
void OnLoadStop(const ViewContext& v);
// `outcome` is the notification's LoadOutcome.
void OnLoadDone(const ViewContext& v, UINT code, LPARAM outcome);
// After lines were appended, `node` the last of them: jumps to the last-read position once its
// line has arrived, then ends the pending restore.
void RestoreLastRead(const ViewContext& v, LineRecord* record, ListNode* node);
