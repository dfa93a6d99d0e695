// Path and command-line text operations that need no platform: they walk Shift_JIS by whole
// characters, so a trail byte 0x5C is never taken for a separator.
#pragma once

const char* ParseCommandTail(const char* commandLine) noexcept;
bool IsPathSeparator(unsigned char b) noexcept;
bool StripFileName(char* path) noexcept;
const char* FindExtension(const char* path) noexcept;
const char* FindFileNamePart(const char* path) noexcept;
// Copies at most 258 bytes of src and the NUL into a 260-byte buffer; cuts before a split character.
void CopyPath(char* dst, const char* src) noexcept;
