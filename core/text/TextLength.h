// The length of a NUL-terminated text, sixteen bytes at a time with SSE2 where the processor has
// it: the C runtime's strlen steps a byte at a time on some systems, and the copy measures every
// line of a whole document.
#pragma once
#include <cstddef>

size_t TextLength(const char* text) noexcept;
// The same, a byte at a time: the reference the unit tests hold the fast one to.
size_t TextLengthPlain(const char* text) noexcept;
