// The settings sheet "環境設定" and the character dialog "文字設定". The sheet's page edits a
// working copy of the settings record; only OK copies it back, so Cancel discards every choice
// made, fonts and colours included.
#pragma once
#include <windows.h>
#include "viewstate/ViewState.h"

// 0 at once without a state; else runs the sheet: 1 after OK (the state now holds the working
// copy's settings), 0 after Cancel (the state unchanged). The kinsoku strings that OK replaced
// stay allocated, in the state, until ReleaseReplacedKinsokuSets: the view's layout still names
// them.
int ShowSettingsSheet(HWND frame, ViewState* state);
// Frees the kinsoku strings that OKs replaced, except those `installed` (the view's layout
// parameters) still names (kept for a later call). Call it after the layout is rebuilt.
void ReleaseReplacedKinsokuSets(ViewOwnState& state, const LayoutParams& installed);
// How many replaced strings are still waiting to be freed.
int ReplacedKinsokuSetsPending(const ViewOwnState& state);
INT_PTR CALLBACK SettingsPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
void FillSettingsPage(HWND page, const ViewSettings& working);
// Controls to working copy; numbers as typed (no range check), texts as new strings. A kinsoku
// string the working copy got from an earlier read (not the state's) is freed first.
void ReadSettingsPage(HWND page, ViewSettings& working);
// The working copy of the sheet this thread runs, which the page and the dialogs it opens edit;
// null while none runs.
const ViewSettings* SettingsWorkingCopy();

// 1 after OK (the slot holds the dialog's result), 0 after Cancel (the slot unchanged).
int ShowCharacterDialog(HWND owner, FontSlot* slot);
INT_PTR CALLBACK CharacterDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// The colour dialog on *color with the process's 16 custom colours: 1 and the colour stored
// after OK, 0 and *color unchanged after Cancel.
int PickColor(HWND owner, COLORREF* color);
// The font dialog (scalable fixed-pitch screen fonts): 1 and *font filled after OK, 0 and *font
// unchanged after Cancel.
int PickFont(HWND owner, LOGFONTA* font);
// The 16 custom colours, a grey ramp from white at first; they live until the process ends.
COLORREF* CustomColors();

// At most this many bytes are read from the face name and the kinsoku edits.
constexpr size_t kFaceNameBytes = 30;
constexpr size_t kKinsokuSetBytes = 510;
