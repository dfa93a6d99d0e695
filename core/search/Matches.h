// Search matching: the hits of a pattern in a line across ruby markup, the match list of a whole
// document and the steps through it. Portable: the search dialog is the Win32 half.
#pragma once
#include <cstddef>
#include <cstdint>
#include "core/document/Blocks.h"

struct ListNode;
struct LineList;

// One hit. Its start is always a real character; its length includes any annotation or marker
// inside the hit, never one after its last character.
struct SearchMatch {
  ListNode* line;    // the line's node in the document's line list
  const char* start; // first byte of the hit's first character
  int length;        // bytes from start to the end of the hit's last character
};

struct SearchState {
  ListNode* matches; // match list made by BuildMatchList, or null
  int current;       // 1-based current match; 0 after a build, -1 after clearing
  int FindReturn;    // wrap around at the ends
  int FindLower;     // 1: case-sensitive; 0: ASCII letters fold
};

struct TextHit {
  const char* start; // first byte of the hit
  const char* end;   // just after its last character
};

// The first hit of `pattern` in the NUL-terminated `text`. Annotations (《…》) and markers (｜) in
// the text are skipped and never start a hit; a pattern holding 《 or ｜ never matches, and an
// empty pattern matches nothing. caseFlag 0 folds A-Z to a-z; full-width letters never fold.
bool FindInLine(const char* text, const char* pattern, int caseFlag, TextHit* hit) noexcept;

// Collects every hit, overlapping ones included, of the lines of the list headed by `firstLine`
// into search.matches, in document order, and sets current to 0. A pattern without characters
// changes nothing. Returns false when memory ran out: the list then holds the hits found before.
// `allocate` gives the match storage's zero-filled blocks (null when out of memory); a test
// passes one that fails to show that a build out of memory stops cleanly. With `notes`, a line is
// searched as drawn: its notes are markup like ruby, a gaiji is 〓.
bool BuildMatchList(ListNode* firstLine, SearchState& search, const char* pattern,
                    BlockAllocator allocate = AllocBlock, bool notes = false) noexcept;

// Match k (1-based) in O(1), wrapping k to the other end when FindReturn is set. Sets current to
// k and returns the match; past the last match returns null with current unchanged; at k <= 0
// returns null and sets current to 1. Without a match list, null and nothing changes.
const SearchMatch* SelectMatch(SearchState& search, int k) noexcept;
// The current match, or null when there is none (before the first step, or after clearing).
const SearchMatch* CurrentMatch(const SearchState& search) noexcept;
// The step of F3 (direction 0, forwards) and Shift+F3 (direction 1, backwards).
const SearchMatch* StepMatch(SearchState& search, int direction) noexcept;

// Aims the steps at the reader's place, the character p of `line` in the line list `lines`
// (column counts valid): the next step of `direction` then gives the first match at or after the
// place going forwards (0), the last match before it going backwards (1), or wraps or fails as
// a step past an end does. O(log matches) column lookups; nothing happens without a list.
void AimMatchesAt(SearchState& search, const LineList* lines, const ListNode* line,
                  const char* p, int direction) noexcept;

// Number of matches in the list (0 without one), in O(1).
int32_t MatchCount(const SearchState& search) noexcept;

// Frees the match records and the list; matches becomes null and current -1.
void ClearMatches(SearchState& search) noexcept;

// Verifies that the list and the index beside it agree and that every match lies inside its
// line's text. For tests and debug builds; true without a list.
bool MatchListCheck(const SearchState& search) noexcept;
