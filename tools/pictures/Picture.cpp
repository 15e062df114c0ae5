/*
 * Turns a paletted picture into the bytes of a .bmp file, and makes the repeating noise that the
 * textures are coloured from. The two functions share no state: TileNoise gives a texture maker
 * its values, the maker turns them into palette indices, and EncodeBmp writes out the finished
 * picture. Both depend only on their arguments, so equal input gives equal output.
 */
#include <cstddef>

#include "tools/pictures/LittleEndian.h"
#include "tools/pictures/Pictures.h"
#include "tools/pictures/Prng.h"

namespace pictures {

std::string EncodeBmp(const TIndexedPicture& picture) {
  // Rounds the width up to a multiple of four: 5 gives 8, while 256 stays 256.
  const std::uint32_t stride = (static_cast<std::uint32_t>(picture.width) + 3) & ~3u;
  const std::uint32_t imageSize = stride * static_cast<std::uint32_t>(picture.height);
  const std::uint32_t offBits = 14 + 40 + 256 * 4;
  std::string out;
  out.reserve(offBits + imageSize);
  // BITMAPFILEHEADER
  out += "BM";
  Put32(out, offBits + imageSize);
  Put32(out, 0);
  Put32(out, offBits);
  // BITMAPINFOHEADER
  Put32(out, 40);
  Put32(out, static_cast<std::uint32_t>(picture.width));
  Put32(out, static_cast<std::uint32_t>(picture.height));
  Put16(out, 1);
  Put16(out, 8);
  Put32(out, 0);  // BI_RGB
  Put32(out, imageSize);
  Put32(out, 0);
  Put32(out, 0);
  Put32(out, 0);
  Put32(out, 0);
  for (const TRgb& c : picture.palette) {
    out.push_back(static_cast<char>(c.b));
    out.push_back(static_cast<char>(c.g));
    out.push_back(static_cast<char>(c.r));
    out.push_back(0);
  }
  for (int y = picture.height - 1; y >= 0; --y) {
    for (int x = 0; x < picture.width; ++x) out.push_back(static_cast<char>(picture.at(x, y)));
    for (std::uint32_t pad = static_cast<std::uint32_t>(picture.width); pad < stride; ++pad)
      out.push_back(0);
  }
  return out;
}

std::vector<double> TileNoise(int size, int cells, std::uint32_t seed) {
  TPrng prng(seed);
  std::vector<double> lattice(static_cast<std::size_t>(cells) * cells);
  for (double& v : lattice) v = prng.Uniform();
  // Needs cells between 1 and size; a larger count makes step zero, and the code below divides by
  // it.
  const int step = size / cells;
  // The slope is zero at both ends, so neighbouring cells meet without a crease.
  auto smooth = [](double t) { return t * t * (3.0 - 2.0 * t); };
  std::vector<double> out(static_cast<std::size_t>(size) * size);
  for (int y = 0; y < size; ++y) {
    const int cy = y / step;
    const double ty = smooth(static_cast<double>(y % step) / step);
    // The last cell blends back towards lattice row 0: with size 256 and cells 4, row 255 has cy 3
    // and y1 0.
    const int y0 = cy % cells, y1 = (cy + 1) % cells;
    for (int x = 0; x < size; ++x) {
      const int cx = x / step;
      const double tx = smooth(static_cast<double>(x % step) / step);
      const int x0 = cx % cells, x1 = (cx + 1) % cells;
      const double a = lattice[static_cast<std::size_t>(y0) * cells + x0];
      const double b = lattice[static_cast<std::size_t>(y0) * cells + x1];
      const double c = lattice[static_cast<std::size_t>(y1) * cells + x0];
      const double d = lattice[static_cast<std::size_t>(y1) * cells + x1];
      const double top = a + (b - a) * tx, bottom = c + (d - c) * tx;
      out[static_cast<std::size_t>(y) * size + x] = top + (bottom - top) * ty;
    }
  }
  return out;
}

}  // namespace pictures
