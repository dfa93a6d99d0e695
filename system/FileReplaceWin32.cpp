// Replacing a file by a complete new one in Sendara.exe. std::rename fails on Windows when the
// target exists, so MoveFileExA replaces it, and write-through returns only once the move has
// reached the disk.
#include "system/FileReplaceWin32.h"

#include <windows.h>

bool ReplaceFileByMove(const char* from, const char* to) noexcept {
  if (!from || !to) return false;
  return MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}
