// The length of a NUL-terminated text, the first of a byte in a text and whether two runs of bytes
// are the same, sixteen bytes at a time with SSE2 where the processor has it: the C runtime's
// strlen, strchr, memchr and memcmp step a byte at a time on some systems, and the load, the
// count and the copy scan every line of a document.
#pragma once
#include <cstddef>

size_t TextLength(const char* text) noexcept;
// The first byte c (not NUL) of a NUL-terminated text, before its terminator; null when none.
const char* FindByteInText(const char* text, char c) noexcept;
// The first byte c in [begin, end); null when none. Reads nothing outside the range.
const char* FindByte(const char* begin, const char* end, char c) noexcept;
// Whether the n bytes at a and at b are the same. Reads nothing outside the two runs.
bool SameBytes(const char* a, const char* b, size_t n) noexcept;

// The same, a byte at a time: the references the unit tests hold the fast ones to.
size_t TextLengthPlain(const char* text) noexcept;
const char* FindByteInTextPlain(const char* text, char c) noexcept;
const char* FindBytePlain(const char* begin, const char* end, char c) noexcept;
bool SameBytesPlain(const char* a, const char* b, size_t n) noexcept;
