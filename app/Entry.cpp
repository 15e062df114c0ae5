// What Quellmoor.scr does before its C runtime starts, from its first
// instruction: the stack protector's guard made random, without a DLL.
//
// Does: start at QuellmoorEntry (the link's --entry), which seeds the guard
// from the processor's random numbers (RDRAND, where it has them), its time
// stamp counter and what kernel32 tells of the time, the process and the
// stack's place, and then starts the C runtime; and stand in for GCC's
// libssp, whose guard is seeded in a constructor through
// CryptAcquireContextA, which loads the system's cryptographic provider and
// with it (under Wine) bcrypt.dll and crypt32.dll by name, the program's own
// folder looked in first, before the program's first line could hold its
// loads to the system folder (framework/win/SystemLibrary.h, the first thing
// the program does). Nothing else before it loads a DLL.
// Deliberately does not: load a DLL, or call anything but kernel32; print
// a word when the guard or a fortified call finds memory overwritten (the
// process ends at once through __fastfail, as Windows' own programs end, no
// handler run, the reason's text in a register for a debugger); carry a
// load configuration (the image's dependent-load flags, which binutils'
// linker cannot write); serve the test programs that run the main window
// under an entry of their own (they keep libssp).
#include <windows.h>

#include <cpuid.h>
#include <immintrin.h>
#include <x86intrin.h>

#include <cstdint>
#include <initializer_list>

extern "C" {

// Seeded by QuellmoorEntry before any guarded function runs.
std::uintptr_t __stack_chk_guard = 0;

// Ends the process at once: no handler, no unwinding, as Windows' __fastfail.
[[noreturn]] static inline void FastFail(unsigned code, const char* reason) {
  __asm__ volatile("int $0x29" : : "c"(code), "d"(reason));
  __builtin_unreachable();
}

[[noreturn]] void __stack_chk_fail() {
  FastFail(FAST_FAIL_STACK_COOKIE_CHECK_FAILURE, "*** stack smashing detected ***");
}

// The fortified C library calls' handler (__memcpy_chk and its kin).
[[noreturn]] void __chk_fail() { FastFail(FAST_FAIL_RANGE_CHECK_FAILURE, "*** buffer overflow detected ***"); }

int WinMainCRTStartup();  // mingw-w64's entry, which starts the C runtime

}  // extern "C"

namespace {

// SplitMix64's finaliser: every bit of the input moves about half the
// output's.
__attribute__((no_stack_protector)) std::uint64_t Mixed(std::uint64_t value) {
  value += 0x9E3779B97F4A7C15ull;
  value = (value ^ (value >> 30)) * 0xBF58476D1CE4E5B9ull;
  value = (value ^ (value >> 27)) * 0x94D049BB133111EBull;
  return value ^ (value >> 31);
}

__attribute__((no_stack_protector, target("rdrnd"))) std::uint64_t ProcessorRandom() {
  unsigned a = 0, b = 0, c = 0, d = 0;
  if (!__get_cpuid(1, &a, &b, &c, &d) || !(c & bit_RDRND)) return 0;
  unsigned long long value = 0;
  for (int tries = 0; tries < 10; ++tries) {
    if (_rdrand64_step(&value)) return value;
  }
  return 0;
}

__attribute__((no_stack_protector)) void SeedStackGuard() {
  LARGE_INTEGER counter{};
  QueryPerformanceCounter(&counter);
  FILETIME now{};
  GetSystemTimeAsFileTime(&now);
  std::uint64_t seed = 0;
  for (const std::uint64_t part :
       {ProcessorRandom(), static_cast<std::uint64_t>(__rdtsc()), static_cast<std::uint64_t>(counter.QuadPart),
        (static_cast<std::uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime,
        (static_cast<std::uint64_t>(GetCurrentProcessId()) << 32) | GetCurrentThreadId(),
        static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(&seed))}) {
    seed = Mixed(seed ^ part);
  }
  // A zero low byte ends a string copied over it, as glibc's guard does.
  seed &= ~0xffull;
  __stack_chk_guard = seed != 0 ? seed : 0xff0a000000000000ull;
}

}  // namespace

// The image's entry point (the link's --entry): no guarded frame is live
// yet, so the guard may change here.
extern "C" __attribute__((no_stack_protector)) int QuellmoorEntry() {
  SeedStackGuard();
  return WinMainCRTStartup();
}
