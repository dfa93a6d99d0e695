// Replacing a file by a complete new one in one step: the seam between the portable bookmark
// store and the platform (std::rename natively, MoveFileExA in Sendara.exe).
#pragma once

// Moves `from` over `to`, replacing `to` when it exists. True on success.
bool ReplaceFileWith(const char* from, const char* to) noexcept;
