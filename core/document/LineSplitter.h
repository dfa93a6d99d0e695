// The one line-splitting rule of the loader, the clipboard import and the bookmark reader:
// LF, CR LF and a lone CR each end a line; the text after the last LF is a line even when empty.
#pragma once
#include <cstddef>
#include "core/document/List.h"

struct LineSplitter {
  size_t lineStart; // offset of the current line's first byte
  bool previousCR;  // the previous byte was CR
};

void StartSplitting(LineSplitter& s) noexcept;

// Feeds the byte at buf[i] (bytes are fed in order, i = 0, 1, ...). When a line has ended,
// returns true with [*begin, *end) its bytes in buf. A lone CR is left out of the range; the CR
// of a CR LF is inside it and TerminateLine strips it. Reads only buf[i].
bool SplitByte(LineSplitter& s, const char* buf, size_t i, size_t* begin, size_t* end) noexcept;

// Feeds buf[*i], buf[*i + 1], ... up to n exactly as SplitByte would, stopping right after the
// byte that ends a line (true, with [*begin, *end) that line) or at n (false). Skips quickly
// over bytes that are neither CR nor LF; *i is the next byte to feed.
bool SplitUntilLineEnd(LineSplitter& s, const char* buf, size_t* i, size_t n, size_t* begin,
                       size_t* end) noexcept;

// The last line after n bytes: [*begin, *end) with end = n (a lone CR at the end is not stripped
// here; TerminateLine strips a CR before the end).
void FinishSplitting(const LineSplitter& s, size_t n, size_t* begin, size_t* end) noexcept;

// Ends a split line in place: writes NUL at `end` (buf must have a byte there) and overwrites a
// CR just before it. Returns begin; read as a NUL-terminated string, a NUL inside the range cuts
// it (the loader carries the length instead: LineLengthOf).
char* TerminateLine(char* begin, char* end) noexcept;
// The length of the split line [begin, end) without the CR that TerminateLine strips.
size_t LineLengthOf(const char* begin, const char* end) noexcept;

// Finishes one line in place: TerminateLine, then detects or applies `encoding` and returns a
// new LineRecord (columns unset) from `allocate`, or null when memory runs out. The lines of one
// text pass one context, in order, so that ties follow the text's earlier lines.
struct DetectionContext;
LineRecord* MakeLineRecord(char* begin, char* end, int encoding,
                           DetectionContext* context = nullptr,
                           BlockAllocator allocate = AllocBlock) noexcept;

// Splits a whole buffer of n bytes (buf[n] must be writable) and calls emit(begin, end) for every
// line, the last one included.
template <class Emit> void SplitBuffer(char* buf, size_t n, Emit emit) {
  LineSplitter s;
  StartSplitting(s);
  size_t b, e;
  for (size_t i = 0; SplitUntilLineEnd(s, buf, &i, n, &b, &e);) emit(buf + b, buf + e);
  FinishSplitting(s, n, &b, &e);
  emit(buf + b, buf + e);
}
