// DLLs from the system folder and nowhere else.
//
// Windows looks for a DLL that is not one of its known DLLs in the
// program's own folder first, where a downloaded screen saver sits among
// other downloads. So the program imports at load time only known DLLs
// (kernel32, user32, gdi32, msvcrt), and loads the others (ddraw, winmm)
// here, from the system folder; and before anything else loads it makes
// the system folder the only place any later load by name looks, the DLLs
// those load in turn included.
#pragma once

#include <windows.h>

namespace framework {

// Every later load of a DLL by name searches the system folder only, and
// the DLLs the system's own DLLs load later through their delay-loaded
// imports are loaded from it now. The first thing the program does.
void LoadLibrariesFromSystemFolderOnly();

// The DLL `name` ("ddraw.dll") of the system folder; none when it cannot be
// loaded.
HMODULE SystemLibrary(const wchar_t* name);

// Entry point `name` of the system folder's DLL `library`; none when the
// DLL or the entry point is not there.
template <typename TFunction>
TFunction SystemFunction(const wchar_t* library, const char* name) {
  HMODULE module = SystemLibrary(library);
  return module ? reinterpret_cast<TFunction>(reinterpret_cast<void*>(GetProcAddress(module, name)))
                : nullptr;
}

}  // namespace framework
