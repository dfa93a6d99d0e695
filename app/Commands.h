// The command table: every command id, the rule that says when it is available, and its handler.
#pragma once
#include <windows.h>
#include "core/rules/CommandRules.h"
#include "viewstate/ViewContext.h"

struct CommandEntry {
  UINT id;
  const char* name;   // the id's name, for tests and traces
  CommandRule rule;   // refused by the dispatch and grayed in the menu while it says no
  bool needsDocument; // refused without a document, silently: its menu item stays enabled
  void (*handler)(const ViewContext& v, LPARAM parameter,
                  UINT code); // code: the high word of wParam; null: no action
};

// The table in id order; ids without an entry do nothing.
const CommandEntry* FindCommand(UINT id);
const CommandEntry* CommandTable(int* count);
// Refuses a command whose rule says no, then brings the menu up to date.
void DispatchCommand(const ViewContext& v, UINT id, LPARAM parameter, UINT code);
// The same for the view's own context (the frame, the tests).
void DispatchCommand(HWND view, UINT id, LPARAM parameter, UINT code);

// What the command table's rules read now, for the view or its state, and whether a rule allows
// command `id` in such a context (ids without an entry are allowed: they do nothing).
CommandContext CurrentCommandContext(HWND view);
CommandContext CommandContextOf(const ViewContext& v);
bool CommandAllowedIn(UINT id, const CommandContext& context);
// The frame's menu brought up to date with the command table's rules after a change of what
// they read (the document, the load, the selection); cheap when nothing changed.
void UpdateCommandStates(const ViewContext& v);
void UpdateCommandStates(HWND view);

// Whether the view's command `id` is available now; false for ids without an entry.
bool CommandAvailable(HWND view, UINT id);
// Every entry's state on the frame's menu; used once for a new menu, since it writes every item.
void ApplyCommandStates(HWND frame, const CommandContext& context);

// Menu 116 loaded afresh, each item enabled as its command's rule says for this context (Copy
// only while both ends of the selection have their line); the caller destroys it.
HMENU BuildViewMenu(HINSTANCE instance, const CommandContext& context);
// The view's right-button menu at the cursor; the chosen command reaches the view's dispatch.
void ShowViewMenu(const ViewContext& v);
