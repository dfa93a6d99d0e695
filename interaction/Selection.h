// Selecting with the mouse and copying the selection to the clipboard as plain Shift_JIS text.
#pragma once
#include <windows.h>

#include "viewstate/ViewContext.h"

struct ListNode;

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
// there is nothing to place. The text is offered as CF_UNICODETEXT and CF_TEXT and made only
// when a program asks for one of them (RenderCopiedFormat), or before the lines go
// (RenderAllCopiedFormats).
void CopySelection(const ViewContext& v);
// WM_RENDERFORMAT: the copied text in `format`, placed on the clipboard that the asking program
// holds open.
void RenderCopiedFormat(const ViewContext& v, UINT format);
// WM_RENDERALLFORMATS, and before the copied lines go: every format still waiting is made while
// the view owns the clipboard; nothing is asked of the lines afterwards.
void RenderAllCopiedFormats(ViewState& state);
// WM_DESTROYCLIPBOARD: the clipboard was emptied; the copied text is no longer wanted.
void ForgetCopiedText(ViewState& state);
// The plain text between the two positions in moveable, shareable global blocks: in code page
// 932 (CF_TEXT; 〓 for a gaiji the code page lacks) and, when `unicode` is given, in UTF-16
// (CF_UNICODETEXT; the real characters) into *unicode. Null when there is no text or no memory.
// With `notes` (the notes switched on) the text as drawn: the notes left out, a gaiji converted;
// without, both hold the notation as written (see CopiedTextToUtf16).
HGLOBAL MakeClipboardText(ListNode* startLine, const char* startChar, ListNode* endLine,
                          const char* endChar, HGLOBAL* unicode = nullptr, bool notes = true);
