// The program's module, set once at start-up, and the directory of its executable.
#include "system/Instance.h"

#include "core/text/PathText.h"

static HINSTANCE s_instance;

void SetAppInstance(HINSTANCE instance) { s_instance = instance; }

HINSTANCE AppInstance() { return s_instance ? s_instance : GetModuleHandleA(nullptr); }

void GetModuleDirectory(char* buffer) {
  DWORD n = GetModuleFileNameA(nullptr, buffer, kPathBufferSize);
  if (n == 0 || n >= static_cast<DWORD>(kPathBufferSize)) {
    // Failed, or cut to fit (older systems leave it unterminated): a cut path names no directory.
    buffer[0] = '\0';
    return;
  }
  StripFileName(buffer);
}
