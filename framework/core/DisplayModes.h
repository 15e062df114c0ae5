// Choosing the full-screen display mode: the exact mode asked for first;
// failing that, a larger listed mode, preferring the same width-to-height
// ratio and accepting another depth, as the display settings allow.
#pragma once

#include <vector>

namespace framework {

struct TDisplayMode {
  int Width = 0;
  int Height = 0;
  int BitCount = 0;
  bool operator==(const TDisplayMode&) const = default;
};

struct TDisplaySettings {
  int Width = 640;
  int Height = 480;
  int BitCount = 16;
  bool FixedBitCount = false;  // false: another depth may be taken
  bool FixedRatio = true;      // true: prefer a fallback of the same ratio
  bool FixedSize = false;      // false: a larger mode may be taken
};

// The modes to try, in order: the exact mode (whether listed or not), then
// the listed modes that the settings allow as fallbacks, best first. Among
// fallbacks: same ratio before other ratios (when FixedRatio), then the
// smallest area, then the asked depth, then the nearest larger depth.
std::vector<TDisplayMode> DisplayModeCandidates(const TDisplaySettings& wanted,
                                                const std::vector<TDisplayMode>& listed);

}  // namespace framework
