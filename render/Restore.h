// The pending return to the last-read position. A load that is to return there sets it; the jump
// to that place, any scroll to a column, or the end of the load ends it. While it is pending no
// text is painted and a reload does nothing. These are the only writers of RestorePending.
#pragma once
#include <windows.h>
#include "viewstate/ViewState.h"

bool RestoreIsPending(const ViewState& state);
// A load starts that is to return to the last-read position once its line has arrived.
void AwaitLastReadRestore(ViewState& state);
// The restore is done or has nothing to go to; the text is painted as lines arrive.
void DropPendingRestore(ViewState& state);
// The restore ends before it happened (a scroll, the end of the load): the text it kept hidden
// is painted whole.
void EndPendingRestore(HWND view, ViewState& state);
