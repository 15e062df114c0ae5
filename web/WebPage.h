// TWebPage: the saver as a web page. It plays the part of the Windows
// build's main window: it owns the display component, the two texture
// objects and the scene's geometry, and calls the scene at the same moments
// (textures made, surface set up, pictures loaded, frames, surface set up
// again at a new size and when the display comes back after its context
// was lost).
#pragma once

#include <cstdint>
#include <memory>

#include "framework/core/DIB.h"
#include "framework/core/Textures.h"
#include "scene/SceneStorage.h"
#include "web/WebDisplay.h"

namespace web {

class TWebPage {
 public:
  // The pictures tex1 (the ground) and tex2 (the sky), kept by the page;
  // the display is open on the page's canvas.
  TWebPage(std::unique_ptr<TWebDisplay> display, const framework::TDIB& ground,
           const framework::TDIB& sky);
  TWebPage(const TWebPage&) = delete;
  TWebPage& operator=(const TWebPage&) = delete;

  // One animation frame: the surface follows the canvas, then the scene
  // draws, unless the page is hidden.
  void Frame();
  std::uint32_t FramesPresented() const { return display_->FramesPresented(); }

 private:
  struct TGeometry {
    scene::TSkyVertices sky;
    scene::TTerrainVertices terrain;
    scene::TTerrainIndices indices;
  };

  void InitializeSurface();

  framework::TDIB ground_, sky_;
  std::unique_ptr<TWebDisplay> display_;
  std::unique_ptr<framework::TTextureDevice> textureDevice_;
  std::unique_ptr<TGeometry> geometry_;
  // After the display, so that they go first, while its context lives.
  std::unique_ptr<framework::TDirect3DTexture2> textures_[2];
};

}  // namespace web
