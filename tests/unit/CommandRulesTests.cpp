// The availability rules, over the moments of a reading session: what each rule answers before
// the first document, while a file loads, once it is read, with a selection, and with the
// clipboard empty or holding text.
#include <gtest/gtest.h>

#include "core/rules/CommandRules.h"

namespace {

struct Moment {
  const char* name;
  CommandContext context; // hasDocument, loading, hasSelection, clipboardHasText
  bool document, selection, loading, clipboard;
};

const Moment kMoments[] = {
    {"at start, clipboard empty", {false, false, false, false}, false, false, false, false},
    {"at start, text on the clipboard", {false, false, false, true}, false, false, false, true},
    {"a file loading", {true, true, false, false}, true, false, true, false},
    // A file that cannot be read sends no end: its load stays stoppable.
    {"a file that could not be read", {true, true, false, true}, true, false, true, true},
    {"the file read", {true, false, false, false}, true, false, false, false},
    {"text selected", {true, false, true, false}, true, true, false, false},
    {"selected while still loading", {true, true, true, true}, true, true, true, true},
};

TEST(CommandRules, EachRuleAnswersForItsOwnPartOfTheContext) {
  for (const Moment& m : kMoments) {
    EXPECT_EQ(m.document, NeedsDocument(m.context)) << m.name;
    EXPECT_EQ(m.selection, NeedsSelection(m.context)) << m.name;
    EXPECT_EQ(m.loading, WhileLoading(m.context)) << m.name;
    EXPECT_EQ(m.clipboard, NeedsClipboardText(m.context)) << m.name;
    EXPECT_FALSE(NeverAvailable(m.context)) << m.name;
  }
}

TEST(CommandRules, NoRuleMeansAlwaysAllowedAndARuleDecidesOtherwise) {
  for (const Moment& m : kMoments) {
    EXPECT_TRUE(CommandAllowed(nullptr, m.context)) << m.name;
    EXPECT_EQ(m.document, CommandAllowed(NeedsDocument, m.context)) << m.name;
    EXPECT_EQ(m.selection, CommandAllowed(NeedsSelection, m.context)) << m.name;
    EXPECT_FALSE(CommandAllowed(NeverAvailable, m.context)) << m.name;
  }
}

} // namespace
