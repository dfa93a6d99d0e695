// Selecting with the mouse and copying the selection to the clipboard as plain Shift_JIS text.
#pragma once
#include <windows.h>

#include "viewstate/ViewContext.h"
#include "core/document/List.h"

// The left button goes down: the view takes the mouse until the release, and the old selection
// is cleared.
void PressView(const ViewContext& v);
// The left button comes up: the selection stays.
void ReleaseView(const ViewContext& v);
// A mouse move at client (x, y) with the message's key-state word: with the left button alone
// held, the selection's end follows the pointer; beyond the left or right edge of the text area
// the view scrolls one column per move.
void DragSelect(const ViewContext& v, int x, int y, WPARAM keys);
void SelectAll(const ViewContext& v);
// The selection, in document order, onto the clipboard; the clipboard is emptied even when
// there is nothing to place.
void CopySelection(const ViewContext& v);
// The plain text between the two positions in moveable, shareable global blocks: in code page
// 932 (CF_TEXT; 〓 for a gaiji the code page lacks) and, when `unicode` is given, in UTF-16
// (CF_UNICODETEXT; the real characters) into *unicode. Null when there is no text or no memory.
// With `notes` (the notes switched on) the text as drawn: the notes left out, a gaiji converted;
// without, both hold the notation as written (see CopiedTextToUtf16).
HGLOBAL MakeClipboardText(ListNode* startLine, const char* startChar, ListNode* endLine,
                          const char* endChar, HGLOBAL* unicode = nullptr, bool notes = true);
