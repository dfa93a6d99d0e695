// Selecting with the mouse and copying the selection to the clipboard as plain Shift_JIS text.
#pragma once
#include <windows.h>

#include "document/List.h"

// The left button goes down: the view takes the mouse until the release, and the old selection
// is cleared.
void PressView(HWND view);
// The left button comes up: the selection stays.
void ReleaseView(HWND view);
// A mouse move at client (x, y) with the message's key-state word: with the left button alone
// held, the selection's end follows the pointer; beyond the left or right edge of the text area
// the view scrolls one column per move.
void DragSelect(HWND view, int x, int y, WPARAM keys);
void SelectAll(HWND view);
// The selection, in document order, onto the clipboard; the clipboard is emptied even when
// there is nothing to place.
void CopySelection(HWND view);
// A moveable, shareable global block of exactly length + 1 bytes holding the plain text
// between the two positions; null when there is no text or no memory.
HGLOBAL MakeClipboardText(ListNode* startLine, const char* startChar, ListNode* endLine,
                          const char* endChar);
