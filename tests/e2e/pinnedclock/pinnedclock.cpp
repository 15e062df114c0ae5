// pinnedclock.exe /s TICK [PASSES]: the saver as Quellmoor.scr runs it (the
// same main window, layouts, pictures and display component, and the same
// mode: the saver reads only its first argument), under an entry whose
// clock stands still. Not part of the product.
//
// Every GetTickCount the program's own code makes answers TICK (its import
// slot is pointed here), so every frame on every monitor shows the scene at
// that moment of the turn. The reads are counted: once WARM_UP passes of the
// frame loop have run (20; the other monitors' devices come up in the
// first), it checks itself and prints
//
//   selftest reads 1       what one call through the patched slot counted
//
// then counts PASSES passes (default 200), the clock's reads in them and the
// other monitors' devices drawing in each (the fewest of any pass), and
// prints
//
//   passes P reads R monitors M
//
// Then it draws on at TICK until a key or a button ends it, as they end the
// saver. Exit code 0.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string>
#include <vector>

#include "app/Main.h"
#include "app/Program.h"
#include "framework/core/CommandLine.h"
#include "framework/win/Win32Text.h"
#include "imports/ImportSlots.h"

namespace {

using TGetTickCount = DWORD(WINAPI*)();

DWORD pinned = 0;
long reads = 0;
TGetTickCount systemGetTickCount;
void* const* slot = nullptr;

DWORD WINAPI PinnedTickCount() {
  ++reads;
  return pinned;
}

struct TCount {
  long warmUp = 20;
  long wanted = 200;
  long passes = 0;
  long readsBefore = 0;
  long monitors = -1;
  bool reported = false;
} count;

// One call through the patched slot must count once; a slot not patched
// (the executable does not import GetTickCount) counts nothing.
void SelfTest() {
  const long before = reads;
  if (slot) reinterpret_cast<TGetTickCount>(*slot)();
  std::printf("selftest reads %ld\n", reads - before);
  std::fflush(stdout);
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  const std::vector<std::string> args =
      framework::CommandLineArguments(framework::Narrow(GetCommandLineW()));
  if (args.size() >= 2) pinned = static_cast<DWORD>(std::atol(args[1].c_str()));
  if (args.size() >= 3) count.wanted = std::atol(args[2].c_str());
  slot = imports::PatchImport("GetTickCount", reinterpret_cast<void*>(&PinnedTickCount),
                              reinterpret_cast<void**>(&systemGetTickCount));
  return app::RunProgram([](TMainForm& form) {
    auto frame = form.DXTimer.OnTimer;
    form.DXTimer.OnTimer = [frame, &form](framework::TObject* sender, int lag) {
      if (count.reported || count.warmUp > 0) {
        frame(sender, lag);
        if (!count.reported && --count.warmUp == 0) {
          SelfTest();
          count.readsBefore = reads;
        }
        return;
      }
      frame(sender, lag);
      ++count.passes;
      framework::TMonitors& monitors = form.DXDraw.Monitors();
      const long drawing = static_cast<long>(std::distance(monitors.begin(), monitors.end()));
      count.monitors = count.monitors < 0 ? drawing : std::min(count.monitors, drawing);
      if (count.passes < count.wanted) return;
      count.reported = true;
      std::printf("passes %ld reads %ld monitors %ld\n", count.passes, reads - count.readsBefore,
                  count.monitors);
      std::fflush(stdout);
    };
  });
}
