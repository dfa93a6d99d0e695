// The command table: every command id, the rule that says when it is available, and its handler.
#pragma once
#include <windows.h>
#include "app/base/CommandRules.h"
#include "app/base/Services.h"

struct CommandEntry {
  UINT id;
  const char* name;   // the id's name, for tests and traces
  CommandRule rule;   // refused by the dispatch and grayed in the menu while it says no
  bool needsDocument; // refused without a document, silently: its menu item stays enabled
  void (*handler)(HWND view, LPARAM parameter,
                  UINT code); // code: the high word of wParam; null: no action
};

// The table in id order; ids without an entry do nothing.
const CommandEntry* FindCommand(UINT id);
const CommandEntry* CommandTable(int* count);
// Refuses a command whose rule says no, then brings the menu up to date.
void DispatchCommand(HWND view, UINT id, LPARAM parameter, UINT code);

// Whether the view's command `id` is available now; false for ids without an entry.
bool CommandAvailable(HWND view, UINT id);
// Every entry's state on the frame's menu; used once for a new menu, since it writes every item.
void ApplyCommandStates(HWND frame, const CommandContext& context);
// Test hook: called with every id that reaches DispatchCommand, before it is handled; null stops
// it.
void SetCommandTrace(void (*trace)(UINT id));
