// Whether a command is available, decided from plain state: the dispatch refuses what a rule
// denies, and the frame's menu shows the same answer as enabled or grayed items, which also
// decides whether their accelerators send anything.
#pragma once

struct CommandContext {
  bool hasDocument;      // a line list exists
  bool loading;          // a file load was started and has neither ended nor been stopped
  bool hasSelection;     // the selection has both its anchor line and its end line
  bool clipboardHasText; // the clipboard holds text
  bool notes = false;    // the notes shape the layout (the check of 注記を反映)
};

using CommandRule = bool (*)(const CommandContext& context); // null: always available

bool NeedsDocument(const CommandContext& context);
bool NeedsSelection(const CommandContext& context);
bool WhileLoading(const CommandContext& context);
bool NeedsClipboardText(const CommandContext& context);
bool NeverAvailable(const CommandContext& context); // placeholders such as the empty recent list

bool CommandAllowed(CommandRule rule, const CommandContext& context);
