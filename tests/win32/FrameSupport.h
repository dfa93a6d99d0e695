// The real frame class for in-process tests: registered once per test program, since several
// tests create and destroy frames in one process.
#pragma once
#include <windows.h>

#include "app/Frame.h"
#include "app/StatusBar.h"

inline bool EnsureFrameClass() {
  HINSTANCE instance = GetModuleHandleA(nullptr);
  WNDCLASSEXA existing = {};
  existing.cbSize = sizeof existing;
  return GetClassInfoExA(instance, kFrameClassName, &existing) ||
         RegisterFrameClass(instance, FrameWindowProc, kFrameClassName);
}

// The status bar of this thread's frame; null when there is none.
inline HWND StatusBarWindow() { return StatusBarOf(FrameOf(nullptr)); }
