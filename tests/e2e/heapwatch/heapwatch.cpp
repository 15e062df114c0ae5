// heapwatch.exe /s [PASSES [INPUTS]]: the saver as Quellmoor.scr runs it (the same
// main window, layouts, pictures and display component, and the same mode:
// the saver reads only the first argument), under an entry that watches its
// heap. Not part of the product.
//
// What is counted: every call the program's own code makes to a function
// that takes heap memory. The program's code is this executable: the
// saver's and the framework's code and the C and C++ runtime code linked
// into it. Its allocators are
//  - the global operator new and new[] (replaced here; their memory is
//    filled with the byte 0xA5 before the program gets it, so that memory
//    the program reads without having written shows as garbage instead of
//    the zeros a fresh heap tends to give);
//  - the C runtime's malloc, calloc, realloc, _aligned_malloc,
//    _aligned_realloc, _recalloc, _strdup and _wcsdup;
//  - the Win32 heap functions HeapAlloc and HeapReAlloc (of any heap),
//    LocalAlloc, LocalReAlloc, GlobalAlloc and GlobalReAlloc.
// The functions outside the executable are counted where the executable
// calls them, in its import table: each slot of a function of that list is
// pointed at a counter that calls the function. A function the executable
// does not import it cannot call there, and counts 0. What the system's own
// libraries allocate on their side of a call (Wine's user32, ddraw, wined3d)
// is theirs and not counted.
//
// Once WARM_UP frames have been drawn (50) it checks itself: it prints
//
//   patched new malloc calloc ...      the allocators it watches (a patched
//                                      import slot each; operator new always)
//   selftest new 1 malloc 1 ...        what one call through each counted
//
// Then it prints "counting" and counts,
// over at least PASSES idle passes of the message loop (default 5000) and
// until the loop has taken at least INPUTS mouse moves and INPUTS plain
// Tab presses (default 0; whoever asks for them gives them once it reads
// "counting"), the
// allocations of each allocator, the frames drawn and that input. Then it
// prints
//
//   passes P frames F moves M tabs T new N malloc N calloc N ... GlobalReAlloc N
//
// on standard output and closes the main window. Whatever the loop does in
// that time counts: the messages it dispatches, the idle passes with the
// frame timer's and the frames themselves. Exit code 0.
#include <windows.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include <string>
#include <vector>

#include "app/Main.h"
#include "app/Program.h"
#include "imports/ImportSlots.h"
#include "framework/core/CommandLine.h"
#include "framework/win/Application.h"
#include "framework/win/Win32Text.h"

namespace {

std::atomic<bool> counting{false};

// The allocators, in the order of the report.
enum TAllocator {
  kNew, kMalloc, kCalloc, kRealloc, kAlignedMalloc, kAlignedRealloc, kRecalloc, kStrdup, kWcsdup,
  kHeapAlloc, kHeapReAlloc, kLocalAlloc, kLocalReAlloc, kGlobalAlloc, kGlobalReAlloc, kAllocators
};
const char* const AllocatorNames[kAllocators] = {
    "new",        "malloc",      "calloc",     "realloc",      "_aligned_malloc",
    "_aligned_realloc", "_recalloc", "_strdup", "_wcsdup",  "HeapAlloc",
    "HeapReAlloc", "LocalAlloc", "LocalReAlloc", "GlobalAlloc", "GlobalReAlloc"};
std::atomic<long> calls[kAllocators];

void Count(TAllocator allocator) {
  if (counting.load(std::memory_order_relaxed)) calls[allocator].fetch_add(1, std::memory_order_relaxed);
}

// The functions the import slots held before they were pointed at the
// counters; null for a function the executable does not import.
using TMalloc = void*(__cdecl*)(std::size_t);
using TCalloc = void*(__cdecl*)(std::size_t, std::size_t);
using TRealloc = void*(__cdecl*)(void*, std::size_t);
using TAlignedMalloc = void*(__cdecl*)(std::size_t, std::size_t);
using TAlignedRealloc = void*(__cdecl*)(void*, std::size_t, std::size_t);
using TRecalloc = void*(__cdecl*)(void*, std::size_t, std::size_t);
using TStrdup = char*(__cdecl*)(const char*);
using TWcsdup = wchar_t*(__cdecl*)(const wchar_t*);
using THeapAlloc = LPVOID(WINAPI*)(HANDLE, DWORD, SIZE_T);
using THeapReAlloc = LPVOID(WINAPI*)(HANDLE, DWORD, LPVOID, SIZE_T);
using TLocalAlloc = HLOCAL(WINAPI*)(UINT, SIZE_T);
using TLocalReAlloc = HLOCAL(WINAPI*)(HLOCAL, SIZE_T, UINT);
using TGlobalAlloc = HGLOBAL(WINAPI*)(UINT, SIZE_T);
using TGlobalReAlloc = HGLOBAL(WINAPI*)(HGLOBAL, SIZE_T, UINT);

TMalloc realMalloc;
TCalloc realCalloc;
TRealloc realRealloc;
TAlignedMalloc realAlignedMalloc;
TAlignedRealloc realAlignedRealloc;
TRecalloc realRecalloc;
TStrdup realStrdup;
TWcsdup realWcsdup;
THeapAlloc realHeapAlloc;
THeapReAlloc realHeapReAlloc;
TLocalAlloc realLocalAlloc;
TLocalReAlloc realLocalReAlloc;
TGlobalAlloc realGlobalAlloc;
TGlobalReAlloc realGlobalReAlloc;

void* __cdecl CountedMalloc(std::size_t n) { Count(kMalloc); return realMalloc(n); }
void* __cdecl CountedCalloc(std::size_t n, std::size_t s) { Count(kCalloc); return realCalloc(n, s); }
void* __cdecl CountedRealloc(void* p, std::size_t n) { Count(kRealloc); return realRealloc(p, n); }
void* __cdecl CountedAlignedMalloc(std::size_t n, std::size_t a) {
  Count(kAlignedMalloc);
  return realAlignedMalloc(n, a);
}
void* __cdecl CountedAlignedRealloc(void* p, std::size_t n, std::size_t a) {
  Count(kAlignedRealloc);
  return realAlignedRealloc(p, n, a);
}
void* __cdecl CountedRecalloc(void* p, std::size_t n, std::size_t s) {
  Count(kRecalloc);
  return realRecalloc(p, n, s);
}
char* __cdecl CountedStrdup(const char* s) { Count(kStrdup); return realStrdup(s); }
wchar_t* __cdecl CountedWcsdup(const wchar_t* s) { Count(kWcsdup); return realWcsdup(s); }
LPVOID WINAPI CountedHeapAlloc(HANDLE h, DWORD f, SIZE_T n) {
  Count(kHeapAlloc);
  return realHeapAlloc(h, f, n);
}
LPVOID WINAPI CountedHeapReAlloc(HANDLE h, DWORD f, LPVOID p, SIZE_T n) {
  Count(kHeapReAlloc);
  return realHeapReAlloc(h, f, p, n);
}
HLOCAL WINAPI CountedLocalAlloc(UINT f, SIZE_T n) { Count(kLocalAlloc); return realLocalAlloc(f, n); }
HLOCAL WINAPI CountedLocalReAlloc(HLOCAL p, SIZE_T n, UINT f) {
  Count(kLocalReAlloc);
  return realLocalReAlloc(p, n, f);
}
HGLOBAL WINAPI CountedGlobalAlloc(UINT f, SIZE_T n) { Count(kGlobalAlloc); return realGlobalAlloc(f, n); }
HGLOBAL WINAPI CountedGlobalReAlloc(HGLOBAL p, SIZE_T n, UINT f) {
  Count(kGlobalReAlloc);
  return realGlobalReAlloc(p, n, f);
}

struct THook {
  const char* name;
  TAllocator allocator;
  void** real;
  void* counter;
};

template <typename F>
THook Hook(const char* name, TAllocator allocator, F& real, F counter) {
  return THook{name, allocator, reinterpret_cast<void**>(&real), reinterpret_cast<void*>(counter)};
}

// The import slot pointed at each allocator's counter; null where the
// executable imports none of its names.
void* const* patched[kAllocators];

// Points every import slot of the executable that names a hooked function
// at its counter, keeping what the slot held.
void HookImports() {
  const THook hooks[] = {
      Hook("malloc", kMalloc, realMalloc, &CountedMalloc),
      Hook("calloc", kCalloc, realCalloc, &CountedCalloc),
      Hook("realloc", kRealloc, realRealloc, &CountedRealloc),
      Hook("_aligned_malloc", kAlignedMalloc, realAlignedMalloc, &CountedAlignedMalloc),
      Hook("_aligned_realloc", kAlignedRealloc, realAlignedRealloc, &CountedAlignedRealloc),
      Hook("_recalloc", kRecalloc, realRecalloc, &CountedRecalloc),
      Hook("_strdup", kStrdup, realStrdup, &CountedStrdup),
      Hook("strdup", kStrdup, realStrdup, &CountedStrdup),
      Hook("_wcsdup", kWcsdup, realWcsdup, &CountedWcsdup),
      Hook("HeapAlloc", kHeapAlloc, realHeapAlloc, &CountedHeapAlloc),
      Hook("HeapReAlloc", kHeapReAlloc, realHeapReAlloc, &CountedHeapReAlloc),
      Hook("LocalAlloc", kLocalAlloc, realLocalAlloc, &CountedLocalAlloc),
      Hook("LocalReAlloc", kLocalReAlloc, realLocalReAlloc, &CountedLocalReAlloc),
      Hook("GlobalAlloc", kGlobalAlloc, realGlobalAlloc, &CountedGlobalAlloc),
      Hook("GlobalReAlloc", kGlobalReAlloc, realGlobalReAlloc, &CountedGlobalReAlloc),
  };
  for (const THook& hook : hooks) {
    if (void* const* slot = imports::PatchImport(hook.name, hook.counter, hook.real))
      patched[hook.allocator] = slot;
  }
}

constexpr unsigned char Garbage = 0xA5;

void* volatile selfTestMemory;

// One call through the patched slot of `allocator` (operator new: one call
// of it), with what it took given back at once. What it calls besides (the
// block a reallocation starts from) may go through other slots: only the
// allocator's own count is read.
void CallOnce(TAllocator allocator) {
  void* const slot = allocator == kNew ? nullptr : *patched[allocator];
  switch (allocator) {
    case kNew:
      selfTestMemory = ::operator new(16);
      ::operator delete(selfTestMemory);
      return;
    case kMalloc: std::free(reinterpret_cast<TMalloc>(slot)(16)); return;
    case kCalloc: std::free(reinterpret_cast<TCalloc>(slot)(1, 16)); return;
    case kRealloc: std::free(reinterpret_cast<TRealloc>(slot)(nullptr, 16)); return;
    case kAlignedMalloc: _aligned_free(reinterpret_cast<TAlignedMalloc>(slot)(16, 16)); return;
    case kAlignedRealloc:
      _aligned_free(reinterpret_cast<TAlignedRealloc>(slot)(nullptr, 16, 16));
      return;
    case kRecalloc: std::free(reinterpret_cast<TRecalloc>(slot)(nullptr, 1, 16)); return;
    case kStrdup: std::free(reinterpret_cast<TStrdup>(slot)("heapwatch")); return;
    case kWcsdup: std::free(reinterpret_cast<TWcsdup>(slot)(L"heapwatch")); return;
    case kHeapAlloc:
      HeapFree(GetProcessHeap(), 0, reinterpret_cast<THeapAlloc>(slot)(GetProcessHeap(), 0, 16));
      return;
    case kHeapReAlloc: {
      void* block = HeapAlloc(GetProcessHeap(), 0, 16);
      HeapFree(GetProcessHeap(), 0,
               reinterpret_cast<THeapReAlloc>(slot)(GetProcessHeap(), 0, block, 32));
      return;
    }
    case kLocalAlloc: LocalFree(reinterpret_cast<TLocalAlloc>(slot)(LMEM_FIXED, 16)); return;
    case kLocalReAlloc:
      LocalFree(reinterpret_cast<TLocalReAlloc>(slot)(LocalAlloc(LMEM_MOVEABLE, 16), 32,
                                                      LMEM_MOVEABLE));
      return;
    case kGlobalAlloc: GlobalFree(reinterpret_cast<TGlobalAlloc>(slot)(GMEM_FIXED, 16)); return;
    case kGlobalReAlloc:
      GlobalFree(reinterpret_cast<TGlobalReAlloc>(slot)(GlobalAlloc(GMEM_MOVEABLE, 16), 32,
                                                        GMEM_MOVEABLE));
      return;
    case kAllocators: return;
  }
}

// The counter checks itself before it counts: which allocators it watches
// through a patched slot (operator new always), and what one call through
// each counts. A counter that patched nothing, or counts wrongly, shows it
// here instead of reporting a clean heap.
void SelfTest() {
  std::printf("patched");
  for (int i = 0; i < kAllocators; ++i)
    if (i == kNew || patched[i]) std::printf(" %s", AllocatorNames[i]);
  long counted[kAllocators] = {};
  counting = true;
  for (int i = 0; i < kAllocators; ++i) {
    if (i != kNew && !patched[i]) continue;
    const long before = calls[i].load();
    CallOnce(static_cast<TAllocator>(i));
    counted[i] = calls[i].load() - before;
  }
  counting = false;
  std::printf("\nselftest");
  for (int i = 0; i < kAllocators; ++i)
    if (i == kNew || patched[i]) std::printf(" %s %ld", AllocatorNames[i], counted[i]);
  std::printf("\n");
  std::fflush(stdout);
}

void* Allocate(std::size_t size) {
  Count(kNew);
  if (size == 0) size = 1;
  // The runtime's malloc itself, so that a new is not also counted as a malloc.
  void* memory = realMalloc ? realMalloc(size) : std::malloc(size);
  if (memory) std::memset(memory, Garbage, size);
  return memory;
}

}  // namespace

void* operator new(std::size_t size) {
  if (void* p = Allocate(size)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
  if (void* p = Allocate(size)) return p;
  throw std::bad_alloc();
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
// The memory of a new comes from malloc, so it goes back with free.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace {

using framework::Application;

struct TCount {
  long passes = 0, frames = 0;
  long moves = 0, tabs = 0;
  long before[kAllocators] = {};
  long wanted = 5000;
  long inputs = 0;
  long warmUp = 50;  // frames before counting starts: the saver is running
  bool started = false, reported = false;
};

TCount count;

// Sees each message as the loop takes it from the queue, before the loop
// looks at it (a plain Tab goes no further).
LRESULT CALLBACK TakenMessage(int code, WPARAM removed, LPARAM message) {
  const auto* msg = reinterpret_cast<const MSG*>(message);
  if (code == HC_ACTION && removed == PM_REMOVE && count.started && !count.reported) {
    if (msg->message == WM_MOUSEMOVE) ++count.moves;
    if (msg->message == WM_KEYDOWN && msg->wParam == VK_TAB) ++count.tabs;
  }
  return CallNextHookEx(nullptr, code, removed, message);
}

void Report() {
  std::printf("passes %ld frames %ld moves %ld tabs %ld", count.passes, count.frames, count.moves,
              count.tabs);
  for (int i = 0; i < kAllocators; ++i)
    std::printf(" %s %ld", AllocatorNames[i], calls[i].load() - count.before[i]);
  std::printf("\n");
  std::fflush(stdout);
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  HookImports();
  SetWindowsHookExW(WH_GETMESSAGE, TakenMessage, nullptr, GetCurrentThreadId());
  const std::vector<std::string> args =
      framework::CommandLineArguments(framework::Narrow(GetCommandLineW()));
  if (args.size() >= 2) count.wanted = std::atol(args[1].c_str());
  if (args.size() >= 3) count.inputs = std::atol(args[2].c_str());
  return app::RunProgram([](TMainForm& form) {
    // Frames are counted where the timer raises them.
    auto frame = form.DXTimer.OnTimer;
    form.DXTimer.OnTimer = [frame](framework::TObject* sender, int lag) {
      if (count.started) ++count.frames;
      else if (count.warmUp > 0) --count.warmUp;
      frame(sender, lag);
    };
    Application.AddIdleHandler([&form](bool&) {
      if (count.reported) return;
      if (!count.started) {
        if (count.warmUp > 0) return;
        SelfTest();
        std::puts("counting");
        std::fflush(stdout);
        count.started = true;
        for (int i = 0; i < kAllocators; ++i) count.before[i] = calls[i].load();
        counting = true;
        return;
      }
      const bool inputSeen = count.moves >= count.inputs && count.tabs >= count.inputs;
      if (++count.passes < count.wanted || !inputSeen) return;
      counting = false;
      count.reported = true;
      Report();
      form.Close();
    });
  });
}
