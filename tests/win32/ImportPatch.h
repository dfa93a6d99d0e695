// Finding and rewriting this executable's import slots, so that a test or benchmark can see the
// calls the program makes to a system function.
#pragma once
#include <windows.h>

#include <cstring>

#include "system/LateBinding.h"

// The import slot of `name` from `dll` in this executable, or the slot where the program holds
// it when it binds it on first use (system/LateBinding.h); null when it has no such name.
inline void** ImportSlot(const char* dll, const char* name) {
  if (void** late = LateBoundSlot(dll, name)) return late;
  auto* base = reinterpret_cast<BYTE*>(GetModuleHandleA(nullptr));
  auto* dos = reinterpret_cast<IMAGE_DOS_HEADER*>(base);
  auto* nt = reinterpret_cast<IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
  const IMAGE_DATA_DIRECTORY dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  for (auto* imp = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + dir.VirtualAddress); imp->Name;
       ++imp) {
    if (lstrcmpiA(reinterpret_cast<char*>(base + imp->Name), dll) != 0) continue;
    auto* names = reinterpret_cast<IMAGE_THUNK_DATA*>(
        base + (imp->OriginalFirstThunk ? imp->OriginalFirstThunk : imp->FirstThunk));
    auto* funcs = reinterpret_cast<IMAGE_THUNK_DATA*>(base + imp->FirstThunk);
    for (; names->u1.AddressOfData; ++names, ++funcs) {
      if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
      auto* byName = reinterpret_cast<IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
      if (std::strcmp(reinterpret_cast<char*>(byName->Name), name) == 0)
        return reinterpret_cast<void**>(&funcs->u1.Function);
    }
  }
  return nullptr;
}

// Writes `value` into an import slot, which may lie in a read-only section.
inline void SetImportSlot(void** slot, void* value) {
  DWORD protect = 0;
  VirtualProtect(slot, sizeof(void*), PAGE_READWRITE, &protect);
  *slot = value;
  VirtualProtect(slot, sizeof(void*), protect, &protect);
}
