// The import slots of the executable a test helper runs in: pointing one
// at a function of the helper's is how heapwatch.exe counts the
// allocators, pinnedclock.exe holds the clock and the fault DLL leaves the
// display configuration unread. Not part of the product.
#pragma once

#include <windows.h>

#include <cstring>

namespace imports {

// Points every import slot of this executable that names the function
// `name` at `replacement`, and sets `original` to what the slot held.
// Returns the last such slot; none where the executable imports no such
// name (then `original` is left as it was).
inline void* const* PatchImport(const char* name, void* replacement, void** original) {
  auto* base = reinterpret_cast<BYTE*>(GetModuleHandleW(nullptr));
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(
      base + reinterpret_cast<IMAGE_DOS_HEADER*>(base)->e_lfanew);
  const IMAGE_DATA_DIRECTORY& table = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  void* const* patched = nullptr;
  if (!table.VirtualAddress) return patched;
  for (auto* dll = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + table.VirtualAddress);
       dll->Name; ++dll) {
    auto* names = reinterpret_cast<IMAGE_THUNK_DATA*>(
        base + (dll->OriginalFirstThunk ? dll->OriginalFirstThunk : dll->FirstThunk));
    auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + dll->FirstThunk);
    for (; names->u1.AddressOfData; ++names, ++slots) {
      if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
      const char* imported = reinterpret_cast<const char*>(
          reinterpret_cast<IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData)->Name);
      if (std::strcmp(imported, name) != 0) continue;
      DWORD protection;
      VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, PAGE_READWRITE, &protection);
      *original = reinterpret_cast<void*>(slots->u1.Function);
      slots->u1.Function = reinterpret_cast<ULONG_PTR>(replacement);
      VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, protection, &protection);
      patched = reinterpret_cast<void* const*>(&slots->u1.Function);
    }
  }
  return patched;
}

}  // namespace imports
