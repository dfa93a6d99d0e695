// The command table: every command id, whether it needs a document, and its handler.
#pragma once
#include <windows.h>

struct CommandEntry {
  UINT id;
  const char* name;   // the id's name, for tests and traces
  bool needsDocument; // nothing happens unless a state and a line list exist
  void (*handler)(HWND view, LPARAM parameter,
                  UINT code); // code: the high word of wParam; null: no action
};

// The table in id order; ids without an entry do nothing.
const CommandEntry* FindCommand(UINT id);
const CommandEntry* CommandTable(int* count);
void DispatchCommand(HWND view, UINT id, LPARAM parameter, UINT code);
// Test hook: called with every id that reaches DispatchCommand, before it is handled; null stops
// it.
void SetCommandTrace(void (*trace)(UINT id));
