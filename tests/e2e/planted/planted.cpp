// A DLL planted beside a program under the name of a system DLL, built as
// ddraw.dll, winmm.dll, opengl32.dll, shell32.dll, bcrypt.dll, crypt32.dll,
// setupapi.dll and msimg32.dll: loaded, it leaves a mark (an empty file named
// after itself with ".loaded" added, beside it) and does nothing else. Its
// exports are what a program might import from the DLL it stands for, so
// that a program that imports that DLL at load time starts with it (and
// leaves the mark); each fails or returns nothing. Never shipped.
#include <windows.h>

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason != DLL_PROCESS_ATTACH) return TRUE;
  wchar_t path[MAX_PATH];
  const DWORD length = GetModuleFileNameW(instance, path, MAX_PATH - 8);
  if (length == 0 || length >= MAX_PATH - 8) return TRUE;
  lstrcatW(path, L".loaded");
  HANDLE mark = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                            nullptr);
  if (mark != INVALID_HANDLE_VALUE) CloseHandle(mark);
  return TRUE;
}

// ddraw.dll's: DirectDrawCreateEx, DirectDrawEnumerateExA.
extern "C" HRESULT WINAPI PlantedCreate(void*, void** out, void*, void*) {
  if (out) *out = nullptr;
  return E_FAIL;
}
extern "C" HRESULT WINAPI PlantedEnumerate(void*, void*, DWORD) { return E_FAIL; }

// winmm.dll's: timeBeginPeriod, timeEndPeriod, timeGetTime.
extern "C" UINT WINAPI PlantedPeriod(UINT) { return 97; /* TIMERR_NOCANDO */ }
extern "C" DWORD WINAPI PlantedTime() { return 0; }
