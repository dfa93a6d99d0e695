// Replacing a file by a complete new one in one step: the seam between the portable bookmark
// store and the platform (std::rename natively, MoveFileExA in Sendara.exe), and the reasons a
// write can fail, which the program names to the reader.
#pragma once

enum class WriteFailure {
  None,
  Denied, // no permission: a read-only folder or file, or one another program holds
  Full,   // no room left on the disk
  Other,
};

// The reason of a C library error number (errno after fopen, fprintf or fclose).
WriteFailure WriteFailureOfErrno(int error) noexcept;

// Moves `from` over `to`, replacing `to` when it exists. True on success; on failure `why`, when
// given, receives the reason.
bool ReplaceFileWith(const char* from, const char* to, WriteFailure* why = nullptr) noexcept;
