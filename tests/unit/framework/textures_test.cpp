/*
 * Runs textures through their life against a fake device that logs its calls as text, so a test
 * can compare the exact order of makes, loads, restores and drops. Building a texture puts it in
 * its host's list, and the list then passes on what happens to the device, while a frame takes a
 * surface from one texture and gives it back. The list goes from the newest texture to the oldest,
 * so the sky (index 1) is logged before the terrain (index 0), whereas loads caused by use follow
 * the order of use. A separate table at the end checks which of the offered texel layouts is
 * picked.
 */
#include "framework/core/Textures.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "framework/core/ImageList.h"
#include "tests/unit/support/Bitmaps.h"
#include "tests/unit/support/RecordingDevice.h"

namespace {

using framework::TDirect3DTexture2;
using framework::TTexelFormat;
using Log = std::vector<std::string>;

// Owns the list that textures join, and leaves it public so that a test can act as the display
// component.
class THost : public framework::TTextureHost {
 public:
  framework::TTextureList& Textures() override { return list; }
  framework::TTextureList list;
};

// The main window's side of the textures: an image list with tex1 and tex2,
// the two texture entries, and the display component's moments.
class TextureLifecycle : public ::testing::Test {
 protected:
  TextureLifecycle() {
    auto& tex1 = images.Items.Add();
    tex1.Name = "tex1";
    // Pixels here take their value from the first coordinate, 0 to 7, and those of tex2 from the
    // second, so the two pictures differ.
    tex1.Picture = testsupport::MakePicture(8, 8, [](int x, int) { return std::uint8_t(x); });
    auto& tex2 = images.Items.Add();
    tex2.Name = "tex2";
    tex2.Picture = testsupport::MakePicture(8, 8, [](int, int r) { return std::uint8_t(r); });
    // The log names are looked up by picture address, so they are filled in after both items
    // exist.
    device.Names = {{&Terrain(), "terrain"}, {&Sky(), "sky"}};
  }

  const framework::TDIB& Terrain() { return images.Items[0].Picture; }
  const framework::TDIB& Sky() { return images.Items[1].Picture; }

  // DXDrawInitialize in run mode.
  void MakeTextures() {
    for (int i = 0; i < 2; ++i) {
      // With false the texture refers to the image list's own picture, which keeps the addresses
      // in device.Names valid. The order of building also fixes the order of the list.
      textures[i] = std::make_unique<TDirect3DTexture2>(host, images.Items[i].Picture, false);
    }
  }
  // DXDrawFinalize.
  void FreeTextures() {
    for (auto& texture : textures) texture.reset();
  }
  // Takes and gives back a texture's surface, as a frame does.
  scene::TTextureSurface* Use(int i) {
    // Taking the surface is what loads a picture that is still due. The pointer is returned after
    // the surface is given back, so it serves for comparing only.
    scene::TTextureSurface* surface = textures[i]->AcquireSurface();
    textures[i]->ReleaseSurface(surface);
    return surface;
  }

  // Members are destroyed from last to first: the textures go while the device, the list and the
  // pictures they refer to still exist.
  framework::TDXImageList images;
  THost host;
  testsupport::TFakeTextureDevice device;
  std::unique_ptr<TDirect3DTexture2> textures[2];
};

TEST_F(TextureLifecycle, InitialisationMakesTheSkyFirstAndLoadsEachPictureOnFirstUse) {
  MakeTextures();
  EXPECT_TRUE(device.Log.empty()) << "no device textures before the list says so";
  EXPECT_EQ(textures[0]->AcquireSurface(), nullptr) << "none without a device texture";

  host.list.MakeDeviceTextures(device);
  EXPECT_EQ(device.Log, (Log{"make sky", "make terrain"}));

  ASSERT_NE(Use(0), nullptr);
  ASSERT_NE(Use(1), nullptr);
  // A second round of uses must add no log entry, since both pictures are already in.
  Use(0);
  Use(1);
  EXPECT_EQ(device.Log, (Log{"make sky", "make terrain", "load terrain", "load sky"}));
  EXPECT_EQ(device.Outstanding, 0);
  EXPECT_EQ(&textures[0]->Picture(), &Terrain());
  EXPECT_EQ(&textures[1]->Picture(), &Sky());
}

TEST_F(TextureLifecycle, ARestorePutsThePicturesInAgainOnNextUseWithTheSameObjects) {
  MakeTextures();
  host.list.MakeDeviceTextures(device);
  // A braced list is evaluated from left to right, so the terrain is loaded before the sky.
  scene::TTextureSurface* before[2] = {Use(0), Use(1)};
  TDirect3DTexture2* objects[2] = {textures[0].get(), textures[1].get()};
  device.Log.clear();

  host.list.RestoreDeviceTextures();
  EXPECT_EQ(device.Log, (Log{"restore sky", "restore terrain"}));
  // A restore keeps the surface and loses only its contents, so the pointer is the same and the
  // picture is loaded again.
  EXPECT_EQ(Use(0), before[0]);
  EXPECT_EQ(Use(1), before[1]);
  Use(0);
  EXPECT_EQ(device.Log, (Log{"restore sky", "restore terrain", "load terrain", "load sky"}));
  EXPECT_EQ(textures[0].get(), objects[0]);
  EXPECT_EQ(textures[1].get(), objects[1]);
}

TEST_F(TextureLifecycle, LoadingThePicturesUpFrontLeavesNothingForTheFrame) {
  MakeTextures();
  host.list.MakeDeviceTextures(device);
  host.list.LoadPictures();
  // The second call finds nothing due and logs nothing.
  host.list.LoadPictures();
  EXPECT_EQ(device.Log, (Log{"make sky", "make terrain", "load sky", "load terrain"}));
  Use(0);
  Use(1);
  EXPECT_EQ(device.Log.size(), 4u) << "a frame loads nothing that is already in";

  host.list.RestoreDeviceTextures();
  host.list.LoadPictures();
  EXPECT_EQ(device.Log, (Log{"make sky", "make terrain", "load sky", "load terrain", "restore sky",
                             "restore terrain", "load sky", "load terrain"}));
}

TEST_F(TextureLifecycle, APictureThatFoundItsSurfaceLostGoesInOnTheNextUse) {
  MakeTextures();
  host.list.MakeDeviceTextures(device);
  // The first load finds its surface lost. The sky is first in the list, so it takes the loss, and
  // the walk still goes on to the terrain.
  device.LostOnLoad = 1;
  host.list.LoadPictures();
  EXPECT_EQ(device.Log, (Log{"make sky", "make terrain", "lost sky", "load terrain"}));

  Use(1);
  Use(1);
  Use(0);
  EXPECT_EQ(device.Log,
            (Log{"make sky", "make terrain", "lost sky", "load terrain", "load sky"}))
      << "the sky's picture goes in once, on its next use; the terrain's stays in";
}

TEST_F(TextureLifecycle, ANewDeviceDropsTheOldTexturesAndMakesNewOnes) {
  MakeTextures();
  host.list.MakeDeviceTextures(device);
  Use(0);
  Use(1);
  // A local device is destroyed before the fixture's textures, and a texture freed with a device
  // texture still drops it, so this test has to drop them itself at its end.
  testsupport::TFakeTextureDevice newDevice;
  newDevice.Names = device.Names;
  device.Log.clear();

  host.list.DropDeviceTextures();
  host.list.MakeDeviceTextures(newDevice);
  EXPECT_EQ(device.Log, (Log{"drop sky", "drop terrain"}));
  EXPECT_EQ(newDevice.Log, (Log{"make sky", "make terrain"}));

  // The new device texture starts without its picture, although the old one had it. The terrain is
  // not used and so stays unloaded.
  Use(1);
  EXPECT_EQ(newDevice.Log, (Log{"make sky", "make terrain", "load sky"}));
  host.list.DropDeviceTextures();  // before the new device goes
}

TEST_F(TextureLifecycle, FinalisationDropsThenFreesAndDetaches) {
  MakeTextures();
  host.list.MakeDeviceTextures(device);
  // Only the terrain is loaded, which shows that the drop covers a texture whose picture never
  // went in.
  Use(0);
  device.Log.clear();

  host.list.DropDeviceTextures();  // before OnFinalize
  EXPECT_EQ(device.Log, (Log{"drop sky", "drop terrain"}));
  EXPECT_EQ(textures[0]->AcquireSurface(), nullptr);
  FreeTextures();
  FreeTextures();  // freeing none does nothing
  EXPECT_EQ(device.Log, (Log{"drop sky", "drop terrain"}));

  // Detached: the display component's next moments reach no texture.
  host.list.MakeDeviceTextures(device);
  host.list.RestoreDeviceTextures();
  // Still just the two drops: a make or a restore would have added entries.
  EXPECT_EQ(device.Log.size(), 2u);
}

TEST_F(TextureLifecycle, FreeingATextureWithADeviceTextureDropsIt) {
  MakeTextures();
  host.list.MakeDeviceTextures(device);
  // Freeing takes the texture out of the list as well, so the later restore reaches the sky alone.
  textures[0].reset();
  EXPECT_EQ(device.Log.back(), "drop terrain");
  device.Log.clear();
  host.list.RestoreDeviceTextures();
  EXPECT_EQ(device.Log, (Log{"restore sky"}));
}

TEST_F(TextureLifecycle, FreeingTheTexturesLeavesThePicturesIntact) {
  // Copies, not references, so a change to the pictures would show in the comparison below.
  const std::vector<std::uint8_t> bits = Terrain().Bits();
  const framework::TRGBQuad colour = Sky().Palette()[3];
  MakeTextures();
  host.list.MakeDeviceTextures(device);
  Use(0);
  Use(1);
  host.list.DropDeviceTextures();
  FreeTextures();
  EXPECT_EQ(Terrain().Bits(), bits);
  EXPECT_EQ(Sky().Palette()[3].rgbGreen, colour.rgbGreen);
  EXPECT_EQ(Sky().Width(), 8);
}

TEST_F(TextureLifecycle, AFailedMakeStopsThereAndLeavesTheRestWithoutDeviceTextures) {
  MakeTextures();
  // The sky is made first, so its failure ends the walk before the terrain is tried, and the log
  // stays empty.
  device.FailFor = &Sky();
  try {
    host.list.MakeDeviceTextures(device);
    FAIL() << "no error";
  } catch (const framework::EDirect3DTextureError& error) {
    EXPECT_STREQ(error.what(), "Texture cannot be initialized");
  }
  EXPECT_TRUE(device.Log.empty());
  EXPECT_FALSE(textures[0]->HasDeviceTexture());
  EXPECT_FALSE(textures[1]->HasDeviceTexture());
}

TEST(Direct3DTexture2, AnOwnedPictureIsATextureOfItsOwn) {
  THost host;
  std::unique_ptr<TDirect3DTexture2> texture;
  {
    // The picture ends with this block. Reading pixel (3, 3) afterwards works only because true
    // gave the texture its own copy.
    const framework::TDIB picture = testsupport::MakePicture(4, 4, [](int, int) { return 9; });
    texture = std::make_unique<TDirect3DTexture2>(host, picture, true);
    EXPECT_NE(&texture->Picture(), &picture);
  }
  EXPECT_EQ(texture->Picture().Pixel(3, 3), 9);
}

// --- choosing the texel layout ------------------------------------------

TEST(ChooseTextureFormat, PrefersLayoutsThatReproduceThePaletteExactly) {
  // The fields are the palettized flag, the bits per texel, then the red, green, blue and alpha
  // masks. This layout and the next differ in the alpha mask alone.
  const TTexelFormat x8r8g8b8{false, 32, 0xFF0000, 0xFF00, 0xFF, 0};
  const TTexelFormat a8r8g8b8{false, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000u};
  const TTexelFormat r8g8b8{false, 24, 0xFF0000, 0xFF00, 0xFF, 0};
  const TTexelFormat p8{true, 8, 0, 0, 0, 0};
  // Colour bits are counted from the masks: 5+6+5 = 16 here, 15 and 12 in the next two, and 8 in
  // r3g3b2, which is too few.
  const TTexelFormat r5g6b5{false, 16, 0xF800, 0x07E0, 0x001F, 0};
  const TTexelFormat x1r5g5b5{false, 16, 0x7C00, 0x03E0, 0x001F, 0};
  const TTexelFormat a4r4g4b4{false, 16, 0x0F00, 0x00F0, 0x000F, 0xF000};
  const TTexelFormat r3g3b2{false, 8, 0xE0, 0x1C, 0x03, 0};
  const TTexelFormat luminance{false, 8, 0, 0, 0, 0};
  const struct {
    const char* what;
    std::vector<TTexelFormat> offered;
    // Index into offered, or -1 when no layout will do.
    int chosen;
  } cases[] = {
      {"32-bit without alpha first", {r5g6b5, a8r8g8b8, x8r8g8b8, p8}, 2},
      {"32-bit with alpha over 24-bit", {r8g8b8, a8r8g8b8}, 1},
      {"24-bit over palettized", {p8, r8g8b8}, 1},
      {"palettized over 16-bit", {r5g6b5, p8}, 1},
      {"most colour bits when none is exact", {a4r4g4b4, x1r5g5b5, r5g6b5}, 2},
      {"too few colour bits", {r3g3b2, luminance}, -1},
      {"nothing offered", {}, -1},
  };
  for (const auto& test : cases) {
    EXPECT_EQ(framework::ChooseTextureFormat(test.offered), test.chosen) << test.what;
  }
}

}  // namespace
