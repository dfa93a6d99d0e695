// Replacing a file by a complete new one in Sendara.exe: the FileReplacer the program hands the
// bookmark store, and the reason of a system error of a write.
#pragma once
#include <windows.h>

#include "core/storage/FileReplace.h"

// Moves `from` over `to`, replacing `to` when it exists. True on success; on failure `why`, when
// given, receives the reason.
bool ReplaceFileByMove(const char* from, const char* to, WriteFailure* why = nullptr) noexcept;

// The reason of a system error code (GetLastError) of a write.
WriteFailure WriteFailureOfSystemError(DWORD error);
