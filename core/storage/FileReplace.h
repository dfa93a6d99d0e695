// Replacing a file by a complete new one in one step: the seam between the portable bookmark
// store and the platform. The caller hands the store the platform's way of doing it
// (ReplaceFileByMove in Sendara.exe, ReplaceFileByRename in the native build). Also the reasons a
// write can fail, which the program names to the reader.
#pragma once

enum class WriteFailure {
  None,
  Denied, // no permission: a read-only folder or file, or one another program holds
  Full,   // no room left on the disk
  Other,
};

// The reason of a C library error number (errno after fopen, fprintf, fclose or rename).
WriteFailure WriteFailureOfErrno(int error) noexcept;

// Moves `from` over `to`, replacing `to` when it exists. True on success; on failure `why`, when
// given, receives the reason.
using FileReplacer = bool (*)(const char* from, const char* to, WriteFailure* why) noexcept;

// rename(2), which replaces the target atomically on POSIX systems (the native build only:
// on Windows rename fails when the target exists).
bool ReplaceFileByRename(const char* from, const char* to, WriteFailure* why) noexcept;
