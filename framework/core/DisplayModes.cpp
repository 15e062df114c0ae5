/*
 * Lists the display modes to try: the exact request first, then the listed modes that pass the
 * filters, sorted by a key of ratio, area and depth.
 */
#include "framework/core/DisplayModes.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <tuple>

namespace framework {

std::vector<TDisplayMode> DisplayModeCandidates(const TDisplaySettings& wanted,
                                                const std::vector<TDisplayMode>& listed) {
  const TDisplayMode exact{wanted.Width, wanted.Height, wanted.BitCount};
  std::vector<TDisplayMode> fallbacks;
  for (const TDisplayMode& m : listed) {
    if (m == exact) continue;
    if (m.Width < wanted.Width || m.Height < wanted.Height) continue;
    if (wanted.FixedSize && (m.Width != wanted.Width || m.Height != wanted.Height)) continue;
    if (wanted.FixedBitCount && m.BitCount != wanted.BitCount) continue;
    if (m.BitCount < 8) continue;
    // A mode listed twice is kept once, so it is not tried again after failing.
    if (std::find(fallbacks.begin(), fallbacks.end(), m) != fallbacks.end()) continue;
    fallbacks.push_back(m);
  }
  auto sameRatio = [&](const TDisplayMode& m) {
    // Cross-multiplied to stay in whole numbers: 1280 by 960 matches 640 by 480, since 1280 * 480
    // = 960 * 640.
    return std::int64_t{m.Width} * wanted.Height == std::int64_t{m.Height} * wanted.Width;
  };
  auto key = [&](const TDisplayMode& m) {
    const bool ratioMiss = wanted.FixedRatio && !sameRatio(m);
    const std::int64_t area = std::int64_t{m.Width} * m.Height;
    const bool depthMiss = m.BitCount != wanted.BitCount;
    // Prefer a deeper mode over a shallower one: it still holds our colours.
    const int depthDistance =
        m.BitCount >= wanted.BitCount ? m.BitCount - wanted.BitCount : 1000 + wanted.BitCount - m.BitCount;
    // Compared left to right, false before true. With 16 bits wanted, depthDistance is 8 for 24
    // bits, 16 for 32 and 1008 for 8.
    return std::make_tuple(ratioMiss, area, depthMiss, depthDistance);
  };
  std::stable_sort(fallbacks.begin(), fallbacks.end(),
                   [&](const TDisplayMode& a, const TDisplayMode& b) { return key(a) < key(b); });
  std::vector<TDisplayMode> result{exact};
  result.insert(result.end(), fallbacks.begin(), fallbacks.end());
  return result;
}

}  // namespace framework
