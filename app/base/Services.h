// The services of the program's windows that code below app/ uses: the frame of a view, the
// view's state, the status bar, the menu states, the instance and the recent-files entries.
// app/ implements them; this header includes nothing of the program, so that render/,
// document/loading/, interaction/, bookmarks/ and settings/ use it instead of the frame, view and
// status-bar headers.
#pragma once
#include <windows.h>
#include "app/base/CommandRules.h"

struct ViewState;

HINSTANCE AppInstance(); // the program's module, never null
// The top-level window that holds the view; the program's frame when there is no view.
HWND FrameOf(HWND view);
ViewState* GetViewState(HWND view);    // null while none is attached
void GetModuleDirectory(char* buffer); // a path buffer; empty when unknown

// The status bar: part 0 progress and results, part 1 the column number.
HWND StatusBarWindow();
void SetStatusText(int part, const char* text);
void ShowStatusString(UINT stringId);

// The frame's menu brought up to date with the command table's rules after a change of what
// they read (the document, the load, the selection); cheap when nothing changed.
void UpdateCommandStates(HWND view);
// What the command table's rules read now, for the view, and whether a rule allows command `id`
// in such a context (ids without an entry are allowed: they do nothing).
CommandContext CurrentCommandContext(HWND view);
bool CommandAllowedIn(UINT id, const CommandContext& context);
// Copies the recent-files menu's entry i (512 bytes); empty when there is no such entry.
void GetRecentFile(HWND frame, int i, char* buffer);
