#include "scene/Sky.h"

#include <bit>
#include <cfloat>
#include <cstdint>

namespace scene {

// Each cast to float below must round there and then, as SSE arithmetic does;
// x87 code may carry the wider value on past the cast and give another sky.
static_assert(FLT_EVAL_METHOD == 0, "the sky must be built with SSE arithmetic, not x87");

static_assert(std::bit_cast<std::uint32_t>(SkyBandStep) == 0x3E00ADFDu);
static_assert(std::bit_cast<std::uint32_t>(SkyColumnStep) == 0x3E80ADFDu);

namespace {

// Every value of the sphere is computed in double and rounded to 32 bits once,
// where the sky's float arithmetic would round it. For the angles, the
// products (of sines, and with the radius) and the sum v + dv the double
// result is exact, so this equals float arithmetic bit for bit; only the
// quotients n / 25 of the texture coordinates are inexact in double, and for
// these 26 values rounding them on to 32 bits gives the float nearest to the
// exact quotient.
float Round32(double value) { return static_cast<float>(value); }

float Times(float a, float b) { return Round32(static_cast<double>(a) * static_cast<double>(b)); }

float Angle(int n, float step) { return Times(static_cast<float>(n), step); }

// (n / 25) * tile + offset, the texture coordinate of ring or column n.
float TexCoord(int n, float tile, float offset) {
  const double fraction = static_cast<double>(n) / SkyBands;
  return Round32(fraction * static_cast<double>(tile) + static_cast<double>(offset));
}

}  // namespace

void BuildSkySphere(TSkyVertices& vertices) {
  const D3DCOLOR colour = ColorToRGBA(0x00FFFFFFu, 0);
  const float dv = Round32(static_cast<double>(SkyTileV) / SkyBands);
  int n = 0;

  for (int i = 0; i < SkyBands; ++i) {
    const TSinCos upper = SinCos(Angle(i, SkyBandStep));
    const TSinCos lower = SinCos(Angle(i + 1, SkyBandStep));
    const float v = TexCoord(i, SkyTileV, SkyOffsetV);
    const float vLower = Round32(static_cast<double>(v) + static_cast<double>(dv));

    for (int j = 0; j < SkyColumns; ++j) {
      const TSinCos around = SinCos(Angle(j, SkyColumnStep));
      const float u = TexCoord(-j, SkyTileU, SkyOffsetU);

      // The ring's sine times the azimuth's sine or cosine is rounded to 32
      // bits before it is scaled by the radius.
      vertices[n++] = MakeLVertex(MakeVector(Times(SkyRadius, Times(upper.sin, around.sin)),
                                             Times(SkyRadius, upper.cos),
                                             Times(SkyRadius, Times(upper.sin, around.cos))),
                                  colour, 0, u, v);
      vertices[n++] = MakeLVertex(MakeVector(Times(SkyRadius, Times(lower.sin, around.sin)),
                                             Times(SkyRadius, lower.cos),
                                             Times(SkyRadius, Times(lower.sin, around.cos))),
                                  colour, 0, u, vLower);
    }
  }
}

}  // namespace scene
