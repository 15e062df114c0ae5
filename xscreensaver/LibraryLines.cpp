/*
 * Swaps descriptor 2 for a memory file and later replays what landed there as prefixed, escaped
 * lines. The constructor saves the old descriptor, and Release restores it before printing
 * anything.
 */
#include "xscreensaver/LibraryLines.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <string_view>

#include "framework/core/NumberText.h"

namespace hack {

namespace {

TLibraryLines* living = nullptr;

// At most this much of what a library wrote is shown.
constexpr std::size_t MostHeld = 64 * 1024;

}  // namespace

TLibraryLines::TLibraryLines() {
  // A second object keeps both descriptors at -1, so its Release does nothing.
  if (living != nullptr) return;
  // Text already buffered belongs to the real standard error.
  std::fflush(stderr);
  held_ = memfd_create("quellmoor-library-lines", MFD_CLOEXEC);
  if (held_ >= 0) saved_ = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
  if (saved_ < 0 || dup2(held_, STDERR_FILENO) < 0) {
    if (saved_ >= 0) close(saved_);
    if (held_ >= 0) close(held_);
    saved_ = held_ = -1;
    return;
  }
  living = this;
}

void TLibraryLines::Release() {
  if (held_ < 0) return;
  std::fflush(stderr);
  dup2(saved_, STDERR_FILENO);
  close(saved_);
  std::string text(MostHeld, '\0');
  // Reads from offset 0 explicitly, since descriptor 2 shared this file's offset and writing moved
  // it.
  ssize_t length = pread(held_, text.data(), text.size(), 0);
  close(held_);
  // Makes the destructor's later Release return at once.
  saved_ = held_ = -1;
  living = nullptr;
  text.resize(length > 0 ? static_cast<std::size_t>(length) : 0);
  for (std::string_view rest = text; !rest.empty();) {
    const std::size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!line.empty()) std::fprintf(stderr, "quellmoor: %s\n", framework::PrintableText(line).c_str());
  }
}

void TLibraryLines::ReleaseLiving() {
  if (living != nullptr) living->Release();
}

}  // namespace hack
