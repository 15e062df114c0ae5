#include "scene/Random.h"

namespace scene {

std::uint32_t RandSeed = 0;

double Random() {
  // Unsigned arithmetic wraps modulo 2^32, which is the sequence's modulus.
  RandSeed = RandSeed * RandMultiplier + 1u;
  return static_cast<double>(RandSeed) * (1.0 / 4294967296.0);
}

}  // namespace scene
