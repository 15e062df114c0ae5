// heapwatch.exe /s [PASSES]: the saver as Quellmoor.scr runs it (the same
// main window, layouts, pictures and display component, and the same mode:
// the saver reads only the first argument), under an entry that watches its
// heap. Every allocation made through the global operator new is counted,
// and its memory is filled with the byte 0xA5 before the program gets it, so
// that memory the program reads without having written shows as garbage
// instead of the zeros a fresh heap tends to give.
//
// Once WARM_UP frames have been drawn (50) it counts, over PASSES idle
// passes of the message loop (default 5000), the allocations made and the
// frames drawn, prints
//
//   passes P frames F allocations A
//
// on standard output, and closes the main window. Whatever the loop does in
// that time counts: the messages it dispatches, the idle passes with the
// frame timer's and the frames themselves. Exit code 0. Not part of the
// product.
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
#include "framework/core/CommandLine.h"
#include "framework/win/Application.h"
#include "framework/win/Win32Text.h"

namespace {

std::atomic<bool> counting{false};
std::atomic<long> allocations{0};

constexpr unsigned char Garbage = 0xA5;

void* Allocate(std::size_t size) {
  if (counting.load(std::memory_order_relaxed)) allocations.fetch_add(1, std::memory_order_relaxed);
  if (size == 0) size = 1;
  void* memory = std::malloc(size);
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
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace {

using framework::Application;

struct TCount {
  long passes = 0, frames = 0, allocationsBefore = 0;
  long wanted = 5000;
  long warmUp = 50;  // frames before counting starts: the saver is running
  bool started = false, reported = false;
};

TCount count;

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  const std::vector<std::string> args =
      framework::CommandLineArguments(framework::Narrow(GetCommandLineW()));
  if (args.size() >= 2) count.wanted = std::atol(args[1].c_str());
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
        count.started = true;
        count.allocationsBefore = allocations.load();
        counting = true;
        return;
      }
      if (++count.passes < count.wanted) return;
      counting = false;
      count.reported = true;
      std::printf("passes %ld frames %ld allocations %ld\n", count.passes, count.frames,
                  allocations.load() - count.allocationsBefore);
      std::fflush(stdout);
      form.Close();
    });
  });
}
