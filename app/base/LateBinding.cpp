// Binding the system functions of LateBinding.h on first use.
#include "app/base/LateBinding.h"

namespace {

// A null address alone cannot tell a row not looked up yet from one whose lookup failed. The tried
// flag can, so a missing library or export costs one search rather than one per call.
struct LateFunction {
  const char* dll;
  const char* name;
  void* address; // null until bound, or when it cannot be
  bool tried;
};

// These values index s_functions, so both lists must keep the same order: kCoInitialize is 3, and
// row 3 names CoInitialize. New entries go before kLateCount, which sizes the table.
enum Late {
  kDragQueryFileW,
  kDragFinish,
  kShellExecuteA,
  kCoInitialize,
  kCoUninitialize,
  kCoCreateInstance,
  kGetOpenFileNameW,
  kGetSaveFileNameW,
  kChooseColorA,
  kChooseFontA,
  kLateCount
};

LateFunction s_functions[kLateCount] = {
    {"shell32.dll", "DragQueryFileW", nullptr, false},
    {"shell32.dll", "DragFinish", nullptr, false},
    {"shell32.dll", "ShellExecuteA", nullptr, false},
    {"ole32.dll", "CoInitialize", nullptr, false},
    {"ole32.dll", "CoUninitialize", nullptr, false},
    {"ole32.dll", "CoCreateInstance", nullptr, false},
    {"comdlg32.dll", "GetOpenFileNameW", nullptr, false},
    {"comdlg32.dll", "GetSaveFileNameW", nullptr, false},
    {"comdlg32.dll", "ChooseColorA", nullptr, false},
    {"comdlg32.dll", "ChooseFontA", nullptr, false},
};

// The library stays loaded for the rest of the run, as an import would.
void* Bind(Late which) {
  LateFunction& f = s_functions[which];
  if (!f.tried) {
    f.tried = true;
    HMODULE library = LoadLibraryA(f.dll);
    f.address = library ? reinterpret_cast<void*>(GetProcAddress(library, f.name)) : nullptr;
  }
  return f.address;
}

// F comes from decltype on the system header's declaration, which keeps signature and calling
// convention right. The operand is not evaluated, so naming the function there creates no import.
template <typename F> F Bound(Late which) { return reinterpret_cast<F>(Bind(which)); }

} // namespace

UINT LateDragQueryFileW(HDROP drop, UINT file, LPWSTR name, UINT size) {
  auto f = Bound<decltype(&DragQueryFileW)>(kDragQueryFileW);
  return f ? f(drop, file, name, size) : 0;
}

// The drop handle is global memory that DragFinish would release; without it the block is freed
// here directly, so it does not leak.
void LateDragFinish(HDROP drop) {
  if (auto f = Bound<decltype(&DragFinish)>(kDragFinish))
    f(drop);
  else
    GlobalFree(drop);
}

HINSTANCE LateShellExecuteA(HWND owner, LPCSTR verb, LPCSTR file, LPCSTR parameters,
                            LPCSTR directory, INT show) {
  auto f = Bound<decltype(&ShellExecuteA)>(kShellExecuteA);
  // 0 is ShellExecute's own answer for "out of memory or resources".
  return f ? f(owner, verb, file, parameters, directory, show) : nullptr;
}

HRESULT LateCoInitialize(LPVOID reserved) {
  auto f = Bound<decltype(&CoInitialize)>(kCoInitialize);
  return f ? f(reserved) : E_FAIL;
}

void LateCoUninitialize() {
  if (auto f = Bound<decltype(&CoUninitialize)>(kCoUninitialize)) f();
}

HRESULT LateCoCreateInstance(REFCLSID clsid, LPUNKNOWN outer, DWORD context, REFIID iid,
                             LPVOID* object) {
  auto f = Bound<decltype(&CoCreateInstance)>(kCoCreateInstance);
  if (f) return f(clsid, outer, context, iid, object);
  // The caller's pointer is cleared, as the real function does on failure, so it never holds an
  // uninitialised value.
  if (object) *object = nullptr;
  return E_FAIL;
}

BOOL LateGetOpenFileNameW(LPOPENFILENAMEW dialog) {
  auto f = Bound<decltype(&GetOpenFileNameW)>(kGetOpenFileNameW);
  // FALSE is also the answer to a cancelled dialog, so callers see an unavailable library as a
  // cancel. The other dialog wrappers below do the same.
  return f ? f(dialog) : FALSE;
}

BOOL LateGetSaveFileNameW(LPOPENFILENAMEW dialog) {
  auto f = Bound<decltype(&GetSaveFileNameW)>(kGetSaveFileNameW);
  return f ? f(dialog) : FALSE;
}

BOOL LateChooseColorA(LPCHOOSECOLORA choose) {
  auto f = Bound<decltype(&ChooseColorA)>(kChooseColorA);
  return f ? f(choose) : FALSE;
}

BOOL LateChooseFontA(LPCHOOSEFONTA choose) {
  auto f = Bound<decltype(&ChooseFontA)>(kChooseFontA);
  return f ? f(choose) : FALSE;
}

// Null means the pair is not in the table; a slot that is returned may itself hold null when
// binding failed. Library names match in any case, function names exactly.
void** LateBoundSlot(const char* dll, const char* name) {
  for (int i = 0; i < kLateCount; ++i) {
    if (lstrcmpiA(s_functions[i].dll, dll) != 0 || lstrcmpA(s_functions[i].name, name) != 0)
      continue;
    // Binding first sets tried, so a pointer stored through the slot stays: later Bind calls
    // return it instead of looking the function up again.
    Bind(static_cast<Late>(i));
    return &s_functions[i].address;
  }
  return nullptr;
}
