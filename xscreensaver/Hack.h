// THack: the saver as an XScreenSaver hack. It plays the part of the
// Windows build's main window: it owns the display component, the two
// texture objects and the scene's geometry, and calls the scene at the
// same moments (textures made, surface set up, pictures loaded, frames,
// surface set up again at a new size, textures freed).
#pragma once

#include <memory>

#include "framework/core/Textures.h"
#include "framework/gl/GLTexture.h"
#include "framework/posix/ScenePictures.h"
#include "framework/posix/StopSignals.h"
#include "scene/SceneStorage.h"
#include "xscreensaver/GLXDisplay.h"
#include "xscreensaver/HackOptions.h"

namespace hack {

class THack {
 public:
  explicit THack(const THackOptions& options);
  THack(const THack&) = delete;
  THack& operator=(const THack&) = delete;

  // Draws frames until a stop signal is taken or the window asks to end,
  // sleeping the options' delay after each frame; a stop signal cuts the
  // sleep short. False when an X error ended it (the error is printed
  // already).
  bool Run(const framework::TStopSignals& stops);

 private:
  struct TGeometry {
    scene::TSkyVertices sky;
    scene::TTerrainVertices terrain;
    scene::TTerrainIndices indices;
  };

  void InitializeSurface();

  THackOptions options_;
  framework::TScenePictures pictures_;
  TGLXDisplay display_;
  std::unique_ptr<framework::TTextureDevice> textureDevice_;
  std::unique_ptr<TGeometry> geometry_;
  // After the display, so that they go first, while their context lives.
  std::unique_ptr<framework::TDirect3DTexture2> textures_[2];
};

}  // namespace hack
