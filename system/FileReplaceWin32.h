// Replacing a file by a complete new one in Sendara.exe: the FileReplacer the program hands the
// bookmark store.
#pragma once

// Moves `from` over `to`, replacing `to` when it exists. True on success.
bool ReplaceFileByMove(const char* from, const char* to) noexcept;
