// Comma-separated fields with double quotes: document paths, bookmark lines, LOGFONT values.
#pragma once
#include <cstddef>

// Index of the first comma outside double quotes at or after start (at most strlen(s)), or the
// length of s.
size_t FindFieldEnd(const char* s, size_t start) noexcept;
// *field receives a new zero-filled block (free with FreeBlock), or null for an empty s.
// Returns the rest after the separating comma, or null.
const char* ReadQuotedField(const char* s, char** field) noexcept;
