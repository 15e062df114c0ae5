/*
 * Evaluates sine and cosine in double, rounding each to float once.
 */
#include "scene/Records.h"

#include <cmath>

namespace scene {

TSinCos SinCos(float angle) {
  const double a = angle;
  return TSinCos{static_cast<float>(std::sin(a)), static_cast<float>(std::cos(a))};
}

}  // namespace scene
