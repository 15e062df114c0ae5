// The hack's command line: any arguments, and any XSCREENSAVER_WINDOW (the
// first piece), are read without a fault; what is refused is one line, and
// every message and warning is printable.
#include <cstddef>
#include <cstdint>

#include "tests/fuzz/FuzzInput.h"
#include "xscreensaver/HackOptions.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> args = fuzz::Arguments(data, size);
  const std::string window = args.front();
  args.erase(args.begin());
  hack::TOptionError error;
  const auto options = hack::ParseHackOptions(args, window.empty() ? nullptr : window.c_str(), error);
  if (!options && !fuzz::Printable(error.message)) fuzz::Broken("an error line that is not printable");
  if (options) {
    for (const std::string& warning : options->warnings) {
      if (!fuzz::Printable(warning)) fuzz::Broken("a warning that is not printable");
    }
    if (!options->display.empty() && !hack::DisplayNumbersInRange(options->display)) {
      fuzz::Broken("a display name taken whose numbers Xlib would wrap");
    }
    if (options->width == 0 || options->height == 0 || options->width > 16384 || options->height > 16384) {
      fuzz::Broken("a window size out of range");
    }
    if (options->delayMicroseconds > 10'000'000) fuzz::Broken("a delay past its maximum");
  }
  for (const std::string& arg : args) {
    (void)hack::ParseVisual(arg);
    (void)hack::ParseWindowId(arg);
    (void)hack::DisplayNumbersInRange(arg);
  }
  return 0;
}
