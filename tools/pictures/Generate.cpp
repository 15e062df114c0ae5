#include "tools/pictures/Pictures.h"

namespace pictures {

std::vector<TGeneratedFile> GeneratePictures() {
  const std::vector<TIconImage> icon = MakeIconImages();
  // The windows' own icon is the single 32 by 32 16-colour image of it.
  std::vector<TIconImage> windowIcon;
  for (const TIconImage& image : icon)
    if (image.size == 32 && image.bitCount == 4) windowIcon.push_back(image);
  return {
      {"tex1.bmp", EncodeBmp(MakeGroundTexture())},
      {"tex2.bmp", EncodeBmp(MakeSkyTexture())},
      {"divider.bmp", EncodeBmp(MakeDivider())},
      {"Quellmoor.ico", EncodeIcon(icon)},
      {"FormIcon.ico", EncodeIcon(windowIcon)},
  };
}

}  // namespace pictures
