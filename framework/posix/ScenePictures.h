// The two pictures of the scene, tex1 (the ground) and tex2 (the sky): the
// very .bmp files of the Windows build's resources, built into the native
// shells (qm_framework_posix).
#pragma once

#include "framework/core/DIB.h"

namespace framework {

struct TScenePictures {
  TDIB ground;  // tex1
  TDIB sky;     // tex2
};

// Reads both pictures from the bytes built in; throws EInvalidGraphic if
// they are not pictures (they always are).
TScenePictures LoadScenePictures();

}  // namespace framework
