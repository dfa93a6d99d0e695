// The system functions that the program calls only on a user's request (a dropped file, the help
// file, a shortcut, a common dialog), bound on first use. Their libraries (shell32, ole32,
// comdlg32 and what they bring along) are then loaded only when first needed, not on every start.
// Each call fails as the function itself fails when its library or its name cannot be found.
#pragma once
#include <windows.h>
#include <commdlg.h>
#include <shellapi.h>

UINT LateDragQueryFileW(HDROP drop, UINT file, LPWSTR name, UINT size);
// Without shell32 the drop's memory is freed as DragFinish frees it.
void LateDragFinish(HDROP drop);
HINSTANCE LateShellExecuteA(HWND owner, LPCSTR verb, LPCSTR file, LPCSTR parameters,
                            LPCSTR directory, INT show);
HRESULT LateCoInitialize(LPVOID reserved);
void LateCoUninitialize();
HRESULT LateCoCreateInstance(REFCLSID clsid, LPUNKNOWN outer, DWORD context, REFIID iid,
                             LPVOID* object);
BOOL LateGetOpenFileNameW(LPOPENFILENAMEW dialog);
BOOL LateGetSaveFileNameW(LPOPENFILENAMEW dialog);
BOOL LateChooseColorA(LPCHOOSECOLORA choose);
BOOL LateChooseFontA(LPCHOOSEFONTA choose);

// Where the function `name` of `dll` is held once bound (binding it now); null for a function
// that is not bound late. A test writes another function there to see the program's calls.
void** LateBoundSlot(const char* dll, const char* name);
