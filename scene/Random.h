// The process-wide random generator: a 32-bit linear congruential sequence
// whose seed anyone may set, so the terrain comes out the same on every run.
// Nothing but the terrain builder draws from it.
#pragma once

#include <cstdint>

namespace scene {

// Multiplier of the sequence: seed = seed * RandMultiplier + 1 (mod 2^32).
constexpr std::uint32_t RandMultiplier = 0x08088405u;  // 134775813

// The current seed; set it to start the sequence again.
extern std::uint32_t RandSeed;

// Advances the seed and returns it, read as unsigned, divided by 2^32:
// a value r with 0 <= r < 1 that is exact in double (32 significant bits).
double Random();

}  // namespace scene
