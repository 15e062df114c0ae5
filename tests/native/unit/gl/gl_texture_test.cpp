// The GL textures of the texture objects: made point-sampled and repeated,
// filled with the picture's colours in the same texel order as on Windows,
// bound by the frame, deleted when dropped.
#include "framework/gl/GLTexture.h"

#include <gtest/gtest.h>

#include "RecordingGL.h"
#include "framework/core/Textures.h"
#include "tests/unit/support/Bitmaps.h"

namespace {

using testsupport::TRecordingGL;

// Supplies the list through which the texture objects made on this host are given their device
// textures or lose them.
class THost final : public framework::TTextureHost {
 public:
  framework::TTextureList& Textures() override { return list; }
  framework::TTextureList list;
};

// Index x + 3 * storedRow, so every pixel's place can be told from its colour.
framework::TDIB Picture() {
  return testsupport::MakePicture(4, 3, [](int x, int storedRow) {
    return static_cast<std::uint8_t>(x + 3 * storedRow);
  });
}

// Creating the texture is enough to set all four parameters; no Load is called here. GL's default
// minifying filter expects mipmaps, so the nearest filter has to be set for a texture with a
// single level.
TEST(GLTextures, MadePointSampledAndRepeated) {
  TRecordingGL gl;
  const auto device = framework::MakeGLTextureDevice(gl);
  const framework::TDIB picture = Picture();
  const auto texture = device->CreateTexture(picture);
  const auto parameters = gl.Of("TexParameteri");
  ASSERT_EQ(parameters.size(), 4u);
  const std::vector<std::vector<double>> expected = {
      {GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST},
      {GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST},
      {GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT},
      {GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT}};
  for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(parameters[i]->args, expected[i]);
  EXPECT_EQ(gl.Of("BindTexture").at(0)->args, (std::vector<double>{GL_TEXTURE_2D, 1}));
}

TEST(GLTextures, TexelsInTheWindowsOrderAsBlueGreenRedOpaque) {
  TRecordingGL gl;
  const auto device = framework::MakeGLTextureDevice(gl);
  const framework::TDIB picture = Picture();
  const auto texture = device->CreateTexture(picture);
  texture->Load(picture);
  const auto images = gl.Of("TexImage2D");
  // Creating and loading together upload the picture once.
  ASSERT_EQ(images.size(), 1u);
  EXPECT_EQ(images[0]->args, (std::vector<double>{GL_TEXTURE_2D, 0, GL_RGBA8, 4, 3, 0,
                                                  0x80E1 /* GL_BGRA */, GL_UNSIGNED_BYTE}));
  const std::vector<std::uint8_t>& texels = images[0]->pixels;
  ASSERT_EQ(texels.size(), 4u * 3u * 4u);
  // Texel row 0 is the picture's top row, the last one stored.
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 4; ++x) {
      const framework::TRGBQuad c = picture.Color(x, y);
      // Four bytes a texel, rows packed without padding: x 1, y 2 starts at byte (2 * 4 + 1) * 4 =
      // 36.
      const std::uint8_t* t = &texels[(y * 4 + x) * 4];
      EXPECT_EQ(t[0], c.rgbBlue) << x << "," << y;
      EXPECT_EQ(t[1], c.rgbGreen);
      EXPECT_EQ(t[2], c.rgbRed);
      EXPECT_EQ(t[3], 0xFF);
    }
  }
  // Ties Color itself to the stored order, since the loop would also pass if Color and the texels
  // were both upside down. The top left pixel lies in stored row 2, so its index is 0 + 3 * 2 = 6.
  EXPECT_EQ(picture.Color(0, 0).rgbBlue, testsupport::TestPaletteEntry(6).rgbBlue);
}

// Follows two textures through their whole life: named together, uploaded one by one when first
// acquired, and deleted together. The host is declared before the texture objects, so it outlives
// them.
TEST(GLTextures, ATextureObjectHandsOutItsGLTextureAndDeletesItWhenDropped) {
  TRecordingGL gl;
  const auto device = framework::MakeGLTextureDevice(gl);
  THost host;
  const framework::TDIB ground = Picture(), sky = Picture();
  framework::TDirect3DTexture2 first(host, ground, false), second(host, sky, false);
  host.list.MakeDeviceTextures(*device);
  // Newest first, as on Windows: the sky gets texture 1, the ground 2.
  scene::TTextureSurface* surface = first.AcquireSurface();
  ASSERT_NE(surface, nullptr);
  EXPECT_EQ(surface->name, 2u);
  // Both textures have names by now, but only the acquired one has sent its picture.
  EXPECT_EQ(gl.Of("TexImage2D").size(), 1u) << "loaded on first use";
  first.ReleaseSurface(surface);
  host.list.DropDeviceTextures();
  // After the drop there is no device texture to hand out, and the object answers null instead of
  // a stale name.
  EXPECT_EQ(first.AcquireSurface(), nullptr);
  const auto deleted = gl.Of("DeleteTexture");
  ASSERT_EQ(deleted.size(), 2u);
  EXPECT_EQ(deleted[0]->args, (std::vector<double>{1}));
  EXPECT_EQ(deleted[1]->args, (std::vector<double>{2}));
}

// The refusal comes before the first GL call, so no texture name is left behind.
TEST(GLTextures, AnEmptyPictureCannotBeATexture) {
  TRecordingGL gl;
  const auto device = framework::MakeGLTextureDevice(gl);
  EXPECT_THROW(device->CreateTexture(framework::TDIB{}), framework::EDirect3DTextureError);
  EXPECT_TRUE(gl.Calls.empty());
}

}  // namespace
