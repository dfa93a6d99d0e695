// Binding the system functions of LateBinding.h on first use.
#include "system/LateBinding.h"

namespace {

// One system function and the outcome of its lookup. Bind fills in `address` and `tried` on the
// first request, and each wrapper below reaches its function through that row, with its own answer
// for a null address.
struct LateFunction {
  const char* dll;
  const char* name;
  void* address; // null until bound, or when it cannot be
  bool tried;
};

// These are positions in s_functions, so both lists must keep the same order: a row out of place
// would have one function called through another's type. A new function goes before kLateCount,
// which sizes the table and ends LateBoundSlot's search.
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
    // Marked before loading, so a missing library or name costs one attempt per run; later calls
    // get the remembered null.
    f.tried = true;
    HMODULE library = LoadLibraryA(f.dll);
    f.address = library ? reinterpret_cast<void*>(GetProcAddress(library, f.name)) : nullptr;
  }
  return f.address;
}

template <typename F> F Bound(Late which) { return reinterpret_cast<F>(Bind(which)); }

// Calls the bound function of type F, or gives `failed` when it cannot be bound.
template <typename F, typename R, typename... A> R Call(Late which, R failed, A... args) {
  // R is deduced from `failed` alone, not from F, so the fallback a wrapper passes must have the
  // wrapper's own result type, as BOOL{FALSE} has.
  const F f = Bound<F>(which);
  return f ? f(args...) : failed;
}

} // namespace

UINT LateDragQueryFileW(HDROP drop, UINT file, LPWSTR name, UINT size) {
  // 0 reads as no files in the drop, or no name copied.
  return Call<decltype(&DragQueryFileW)>(kDragQueryFileW, 0u, drop, file, name, size);
}

void LateDragFinish(HDROP drop) {
  // Call needs a fallback value to return, so the functions without a result test the bound
  // pointer themselves.
  if (auto f = Bound<decltype(&DragFinish)>(kDragFinish))
    f(drop);
  else
    GlobalFree(drop);
}

HINSTANCE LateShellExecuteA(HWND owner, LPCSTR verb, LPCSTR file, LPCSTR parameters,
                            LPCSTR directory, INT show) {
  // 0 is ShellExecute's own answer for "out of memory or resources".
  return Call<decltype(&ShellExecuteA)>(kShellExecuteA, HINSTANCE{}, owner, verb, file, parameters,
                                        directory, show);
}

HRESULT LateCoInitialize(LPVOID reserved) {
  return Call<decltype(&CoInitialize)>(kCoInitialize, HRESULT{E_FAIL}, reserved);
}

void LateCoUninitialize() {
  // Without ole32 LateCoInitialize has failed too, so there is nothing to undo.
  if (auto f = Bound<decltype(&CoUninitialize)>(kCoUninitialize)) f();
}

HRESULT LateCoCreateInstance(REFCLSID clsid, LPUNKNOWN outer, DWORD context, REFIID iid,
                             LPVOID* object) {
  auto f = Bound<decltype(&CoCreateInstance)>(kCoCreateInstance);
  if (f) return f(clsid, outer, context, iid, object);
  // CoCreateInstance clears the result pointer on failure; doing the same here spares the caller a
  // stale pointer.
  if (object) *object = nullptr;
  return E_FAIL;
}

BOOL LateGetOpenFileNameW(LPOPENFILENAMEW dialog) {
  // FALSE is also what a cancelled dialog gives, so RunFileDialog then leaves the caller's buffer
  // as it was.
  return Call<decltype(&GetOpenFileNameW)>(kGetOpenFileNameW, BOOL{FALSE}, dialog);
}

BOOL LateGetSaveFileNameW(LPOPENFILENAMEW dialog) {
  return Call<decltype(&GetSaveFileNameW)>(kGetSaveFileNameW, BOOL{FALSE}, dialog);
}

BOOL LateChooseColorA(LPCHOOSECOLORA choose) {
  return Call<decltype(&ChooseColorA)>(kChooseColorA, BOOL{FALSE}, choose);
}

BOOL LateChooseFontA(LPCHOOSEFONTA choose) {
  return Call<decltype(&ChooseFontA)>(kChooseFontA, BOOL{FALSE}, choose);
}

void** LateBoundSlot(const char* dll, const char* name) {
  for (int i = 0; i < kLateCount; ++i) {
    // Library names match in any case, function names exactly, as GetProcAddress takes them.
    if (lstrcmpiA(s_functions[i].dll, dll) != 0 || lstrcmpA(s_functions[i].name, name) != 0)
      continue;
    // Binding first sets `tried`, so a pointer written to the slot afterwards is not overwritten
    // by a later Bind. The slot itself may hold null.
    Bind(static_cast<Late>(i));
    return &s_functions[i].address;
  }
  return nullptr;
}
