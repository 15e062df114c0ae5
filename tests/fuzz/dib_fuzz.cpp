// The picture reader: any bytes, as a .bmp file or as a packed DIB, are a
// picture or EInvalidGraphic; every pixel of a picture read can be asked
// for, its rows lie within what it holds, and it is written into texels of
// each layout within the texture.
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "framework/core/DIB.h"
#include "tests/fuzz/FuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  for (const bool file : {true, false}) {
    framework::TDIB picture;
    try {
      if (file) {
        picture.LoadFromFile(data, size);
      } else {
        picture.LoadFromPackedDIB(data, size);
      }
    } catch (const framework::EInvalidGraphic&) {
      if (!picture.Empty()) fuzz::Broken("a refused picture left behind");
      continue;
    }
    if (picture.Empty()) continue;
    if (picture.RowStride() * static_cast<std::size_t>(picture.Height()) > picture.Bits().size()) {
      fuzz::Broken("rows past the bits held");
    }
    unsigned sum = 0;
    for (int y = 0; y < picture.Height(); ++y) {
      for (int x = 0; x < picture.Width(); ++x) sum += picture.Color(x, y).rgbRed;
    }
    (void)sum;
    // Into texels of the layouts the devices lock, one texel short of the
    // picture on each side, so that a write past the texture shows.
    const int width = picture.Width() > 1 ? picture.Width() - 1 : 1;
    const int height = picture.Height() > 1 ? picture.Height() - 1 : 1;
    for (const framework::TTexelFormat& format :
         {framework::TTexelFormat{true, 8, 0, 0, 0, 0},
          framework::TTexelFormat{false, 16, 0xf800, 0x07e0, 0x001f, 0},
          framework::TTexelFormat{false, 32, 0xff0000, 0x00ff00, 0x0000ff, 0xff000000u}}) {
      const std::size_t pitch = static_cast<std::size_t>(width) * format.bitCount / 8;
      std::vector<std::uint8_t> texels(pitch * static_cast<std::size_t>(height));
      framework::WriteTexels(picture, format, texels.data(), static_cast<std::ptrdiff_t>(pitch), width,
                             height);
    }
  }
  return 0;
}
