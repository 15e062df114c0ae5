// quellmoor-wayland's command line: any arguments are read without a
// fault; what is refused is one printable line; what is taken is in range.
#include <cstddef>
#include <cstdint>

#include "tests/fuzz/FuzzInput.h"
#include "wayland/WaylandOptions.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> args = fuzz::Arguments(data, size);
  std::string error;
  const auto options = wayland::ParseWaylandOptions(args, error);
  if (!options && (error.empty() || !fuzz::Printable(error))) fuzz::Broken("an error line that is not printable");
  if (options) {
    if (options->idleSeconds &&
        (*options->idleSeconds < wayland::MinIdleSeconds || *options->idleSeconds > wayland::MaxIdleSeconds)) {
      fuzz::Broken("an idle time out of range");
    }
    if (options->delayMicroseconds > 10'000'000) fuzz::Broken("a delay past its maximum");
  }
  return 0;
}
