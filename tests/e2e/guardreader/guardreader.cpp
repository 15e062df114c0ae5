// guardreader.exe PID RVA: prints, in hexadecimal, the eight bytes at RVA
// in the main module of the running process PID (the stack protector's
// guard of the saver, whose RVA the test reads from the saver's code), and
// exits with 0; on any failure one line naming it, and exit code 1. A
// helper of the end-to-end tests, never shipped.
#include <windows.h>
#include <tlhelp32.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: guardreader PID RVA\n", stderr);
    return 1;
  }
  const DWORD pid = static_cast<DWORD>(std::strtoul(argv[1], nullptr, 0));
  const std::uintptr_t rva = std::strtoull(argv[2], nullptr, 0);
  HANDLE modules = CreateToolhelp32Snapshot(TH32CS_SNAPMODULE, pid);
  MODULEENTRY32W main{};
  main.dwSize = sizeof main;
  // The first module listed is the process's own image.
  if (modules == INVALID_HANDLE_VALUE || !Module32FirstW(modules, &main)) {
    std::fprintf(stderr, "cannot list the modules of process %lu (%lu)\n", pid, GetLastError());
    return 1;
  }
  CloseHandle(modules);
  HANDLE process = OpenProcess(PROCESS_VM_READ | PROCESS_QUERY_INFORMATION, FALSE, pid);
  std::uint64_t value = 0;
  SIZE_T read = 0;
  if (!process || !ReadProcessMemory(process, main.modBaseAddr + rva, &value, sizeof value, &read) ||
      read != sizeof value) {
    std::fprintf(stderr, "cannot read process %lu at %p (%lu)\n", pid, main.modBaseAddr + rva,
                 GetLastError());
    return 1;
  }
  CloseHandle(process);
  std::printf("%016llx\n", static_cast<unsigned long long>(value));
  return 0;
}
