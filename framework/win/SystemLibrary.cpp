#include "framework/win/SystemLibrary.h"

#include <initializer_list>

namespace framework {

void LoadLibrariesFromSystemFolderOnly() {
  // Windows 8 and later have it, and Windows 7 with its update KB2533623;
  // asked for by name, so that the program still starts where it is
  // missing (SystemLibrary then loads by the system folder's full path).
  using TSetDefaultDllDirectories = BOOL(WINAPI*)(DWORD);
  HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
  const auto set = kernel ? reinterpret_cast<TSetDefaultDllDirectories>(reinterpret_cast<void*>(
                                GetProcAddress(kernel, "SetDefaultDllDirectories")))
                          : nullptr;
  if (set) set(LOAD_LIBRARY_SEARCH_SYSTEM32);
  // Wine looks for a DLL's delay-loaded imports (DirectDraw's setupapi.dll,
  // the common controls' msimg32.dll) by the process's first search order,
  // the program's folder first, whatever the default directories say; a
  // DLL loaded already is taken by its name. So they are loaded now, from
  // the system folder, for the life of the process.
  for (const wchar_t* name : {L"setupapi.dll", L"msimg32.dll"}) SystemLibrary(name);
}

HMODULE SystemLibrary(const wchar_t* name) {
  HMODULE module = LoadLibraryExW(name, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (module || GetLastError() != ERROR_INVALID_PARAMETER) return module;
  // A Windows without the search flags: the full path, the DLL's own
  // dependencies looked for beside it (in the system folder) first.
  wchar_t path[MAX_PATH];
  const UINT length = GetSystemDirectoryW(path, MAX_PATH);
  if (length == 0 || length + 1 + lstrlenW(name) >= MAX_PATH) return nullptr;
  path[length] = L'\\';
  lstrcpyW(path + length + 1, name);
  return LoadLibraryExW(path, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}

}  // namespace framework
