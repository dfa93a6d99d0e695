// Path and command-line text operations that need no platform: they walk Shift_JIS by whole
// characters, so a trail byte 0x5C is never taken for a separator.
#pragma once

// Every path buffer holds this many bytes. A copy into one takes at most kPathCopyLimit bytes and
// the NUL.
constexpr int kPathBufferSize = 260;
constexpr int kPathCopyLimit = kPathBufferSize - 2;

// The text after the executable's own path (quoted or not), blanks before it skipped.
const char* ParseCommandTail(const char* commandLine) noexcept;
bool IsPathSeparator(unsigned char b) noexcept; // backslash or slash
// Cuts the path at its last separator; false (path unchanged) when it has none.
bool StripFileName(char* path) noexcept;
// The text after the last "." of the whole string, directories included; null when none.
const char* FindExtension(const char* path) noexcept;
// The text after the last separator; null when none.
const char* FindFileNamePart(const char* path) noexcept;
// Copies at most kPathCopyLimit bytes of src and the NUL into a path buffer; cuts before a split
// character.
void CopyPath(char* dst, const char* src) noexcept;
