// The search dialog (resource 107) and the steps through the hits (F3, Shift+F3). The dialog is
// modeless: it stays open across searches while the reader scrolls and steps, so the message
// loop offers it its messages (RouteFindDialogMessage).
#pragma once
#include <windows.h>

#include "viewstate/ViewContext.h"

// Opens the dialog over the view's frame, or brings the open one forward.
void ShowFindDialog(const ViewContext& v);
// The open dialog, or null.
HWND FindDialogWindow();
// For the message loop: true when the message was the open dialog's keyboard input and has been
// handled (Tab, Enter, Esc, mnemonics), so that the frame's accelerators do not take it.
bool RouteFindDialogMessage(MSG* message);
// The frame was disabled or enabled, as a modal dialog over it opens and closes: the search
// dialog follows, since a modal dialog may hold a copy of the state a search would change.
void EnableFindDialog(BOOL enabled);

// Steps through the view's matches to the next hit (direction 0) or the previous one (1): the
// hit's first character comes into the rightmost column and the hit becomes the selection;
// without one, string 21 "文字列が見つかりません。" in status part 0 and nothing else changes.
void GoToMatch(const ViewContext& v, int direction);

// The dialog's operations.
// The history from "FindHist0" on, up to the first empty entry, into the combo box's list, item 0
// shown in the edit field.
void FillFindHistory(HWND dialog);
// The combo box's first 20 items to "FindHist0" … "FindHist19"; later keys keep their values.
void SaveFindHistory(HWND dialog);
// Searches the edit field's text: a new text (or one after the list was cleared) enters the
// history at the top and rebuilds the match list; the same text steps on. An empty text finds
// nothing and enters no history.
void SearchFromDialog(HWND dialog, int direction);
