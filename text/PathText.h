// Path and command-line text operations that need no platform: they walk Shift_JIS by whole
// characters, so a trail byte 0x5C is never taken for a separator.
#pragma once

// Path buffers hold 260 bytes; a copy into one takes at most this many bytes and the NUL.
constexpr int kPathCopyLimit = 258;

// The text after the executable's own path (quoted or not), blanks before it skipped.
const char* ParseCommandTail(const char* commandLine) noexcept;
bool IsPathSeparator(unsigned char b) noexcept; // backslash or slash
// Cuts the path at its last separator; false (path unchanged) when it has none.
bool StripFileName(char* path) noexcept;
// The text after the last "." of the whole string, directories included; null when none.
const char* FindExtension(const char* path) noexcept;
// The text after the last separator; null when none.
const char* FindFileNamePart(const char* path) noexcept;
// Copies at most 258 bytes of src and the NUL into a 260-byte buffer; cuts before a split
// character.
void CopyPath(char* dst, const char* src) noexcept;
