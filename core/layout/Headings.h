// The headings of a document for its table of contents: every 見出し note's text in text order,
// as drawn, with the place it begins. Portable, so that the list is tested natively.
#pragma once
#include <cstddef>

struct ListNode;
struct LineList;


constexpr size_t kHeadingTextMax = 200; // bytes of a heading's text kept for the list

struct Heading {
  ListNode* line;                 // the line that holds it
  const char* at;                 // its first byte in the line's text
  char text[kHeadingTextMax + 1]; // as drawn (notes and ruby left out), cut between characters
  // The same in UTF-16, a gaiji as its character (〓 only where its note names none), for a list
  // that shows every character; cut between characters too.
  char16_t wide[kHeadingTextMax + 1];
};

// Calls `visit` for each heading of the lines of `lines`: the targets of 「X」は…見出し and of
// the 見出し ranges, and each ここから…見出し block (by its lines' block state) as one heading, its
// lines' text joined. Stops early when `visit` returns false.
void ForEachHeading(const LineList* lines, bool (*visit)(void* context, const Heading& heading),
                    void* context) noexcept;
