#include "web/WebPage.h"

#include "framework/gles2/GLES2Texture.h"
#include "scene/Frame.h"
#include "scene/SceneSetup.h"
#include "web/WebClock.h"

namespace web {

TWebPage::TWebPage(std::unique_ptr<TWebDisplay> display, const framework::TDIB& ground,
                   const framework::TDIB& sky)
    : ground_(ground),
      sky_(sky),
      display_(std::move(display)),
      textureDevice_(framework::MakeGLES2TextureDevice()),
      geometry_(std::make_unique<TGeometry>()) {
  // As the Windows main window's DXDrawInitialize: entry 0 the ground,
  // entry 1 the sky; the display then makes their device textures.
  textures_[0] = std::make_unique<framework::TDirect3DTexture2>(*display_, ground_, false);
  textures_[1] = std::make_unique<framework::TDirect3DTexture2>(*display_, sky_, false);
  display_->Textures().MakeDeviceTextures(*textureDevice_);
  // Again whenever the display makes its device again, after the context
  // was lost and came back.
  display_->OnInitializeSurface = [this] { InitializeSurface(); };
  InitializeSurface();
  display_->Textures().LoadPictures();
}

void TWebPage::InitializeSurface() {
  scene::InitializeSurface(display_->Device(), display_->SurfaceWidth(),
                           display_->SurfaceHeight(), geometry_->sky, geometry_->terrain,
                           geometry_->indices);
}

void TWebPage::Frame() {
  // A new size is a new drawing surface: the set-up runs again, as on
  // Windows when the surface is made again at a new size.
  if (display_->FollowCanvasSize()) InitializeSurface();
  scene::DrawFrame(*display_, textures_[0].get(), textures_[1].get(), geometry_->sky,
                   geometry_->terrain, geometry_->indices, WebTickCount);
}

}  // namespace web
