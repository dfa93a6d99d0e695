// The availability rules of the command table.
#include "core/rules/CommandRules.h"

// Predicates that each read at most one flag of the context and change nothing, with
// CommandAllowed as the call that applies one.
bool NeedsDocument(const CommandContext& context) { return context.hasDocument; }
bool NeedsSelection(const CommandContext& context) { return context.hasSelection; }
bool WhileLoading(const CommandContext& context) { return context.loading; }
bool NeedsClipboardText(const CommandContext& context) { return context.clipboardHasText; }
bool NeverAvailable(const CommandContext&) { return false; }

bool CommandAllowed(CommandRule rule, const CommandContext& context) {
  // The null test must come first, since it keeps a null pointer from being called.
  return rule == nullptr || rule(context);
}
