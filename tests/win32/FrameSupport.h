// The real frame class for in-process tests: registered once per test program, since several
// tests create and destroy frames in one process.
#pragma once
#include <windows.h>

#include "app/Frame.h"

inline bool EnsureFrameClass() {
  HINSTANCE instance = GetModuleHandleA(nullptr);
  WNDCLASSEXA existing = {};
  existing.cbSize = sizeof existing;
  return GetClassInfoExA(instance, kFrameClassName, &existing) ||
         RegisterFrameClass(instance, FrameWindowProc, kFrameClassName);
}
