// A small fixed-seed generator and tileable noise for the picture makers.
#pragma once

#include <cstdint>
#include <vector>

namespace pictures {

// xorshift32: tiny, fast, and the same everywhere.
class TPrng {
 public:
  explicit TPrng(std::uint32_t seed) : state_(seed ? seed : 0x9E3779B9u) {}
  std::uint32_t Next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return state_;
  }
  // 0 <= r < 1.
  double Uniform() { return (Next() >> 8) * (1.0 / 16777216.0); }
  double Range(double lo, double hi) { return lo + (hi - lo) * Uniform(); }
  int Below(int n) { return static_cast<int>(Uniform() * n); }

 private:
  std::uint32_t state_;
};

// Value noise on a size-by-size grid that repeats seamlessly: `cells`
// lattice cells across (a divisor of size), smooth-step interpolation,
// values in [0, 1].
std::vector<double> TileNoise(int size, int cells, std::uint32_t seed);

}  // namespace pictures
