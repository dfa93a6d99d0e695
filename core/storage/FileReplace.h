// Replacing a file by a complete new one in one step: the seam between the portable bookmark
// store and the platform. The caller hands the store the platform's way of doing it
// (ReplaceFileByMove in Sendara.exe, ReplaceFileByRename in the native build).
#pragma once

// Moves `from` over `to`, replacing `to` when it exists. True on success.
using FileReplacer = bool (*)(const char* from, const char* to) noexcept;

// rename(2), which replaces the target atomically on POSIX systems (the native build only:
// on Windows rename fails when the target exists).
bool ReplaceFileByRename(const char* from, const char* to) noexcept;
