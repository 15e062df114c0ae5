#include "framework/posix/ScenePictures.h"

#include <cstddef>

namespace framework {

// Made at build time from resources/tex1.bmp and resources/tex2.bmp.
extern const unsigned char Tex1Bmp[];
extern const std::size_t Tex1BmpSize;
extern const unsigned char Tex2Bmp[];
extern const std::size_t Tex2BmpSize;

TScenePictures LoadScenePictures() {
  TScenePictures pictures;
  pictures.ground.LoadFromFile(Tex1Bmp, Tex1BmpSize);
  pictures.sky.LoadFromFile(Tex2Bmp, Tex2BmpSize);
  return pictures;
}

}  // namespace framework
