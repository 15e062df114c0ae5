#include "xscreensaver/Hack.h"

#include <algorithm>
#include <chrono>
#include <ctime>

#include "scene/Frame.h"
#include "scene/SceneSetup.h"
#include "xscreensaver/HackClock.h"

namespace hack {

THack::THack(const THackOptions& options)
    : options_(options),
      pictures_(LoadScenePictures()),
      display_(options),
      textureDevice_(framework::MakeGLTextureDevice(display_.GL())),
      geometry_(std::make_unique<TGeometry>()) {
  // As the Windows main window's DXDrawInitialize: entry 0 the ground,
  // entry 1 the sky; the display then makes their device textures.
  textures_[0] = std::make_unique<framework::TDirect3DTexture2>(display_, pictures_.ground, false);
  textures_[1] = std::make_unique<framework::TDirect3DTexture2>(display_, pictures_.sky, false);
  display_.Textures().MakeDeviceTextures(*textureDevice_);
  InitializeSurface();
  display_.Textures().LoadPictures();
}

void THack::InitializeSurface() {
  scene::InitializeSurface(display_.Device(), display_.SurfaceWidth(), display_.SurfaceHeight(),
                           geometry_->sky, geometry_->terrain, geometry_->indices);
}

void THack::Run(const std::atomic<int>& stop) {
  using TClock = std::chrono::steady_clock;
  const auto delay = std::chrono::microseconds(options_.delayMicroseconds);
  while (stop == 0) {
    const TDisplayEvents events = display_.HandleEvents();
    if (events.quit) break;
    // A new size is a new drawing surface: the set-up runs again, as on
    // Windows when the surface is made again at a new size.
    if (events.resized) InitializeSurface();
    scene::DrawFrame(display_, textures_[0].get(), textures_[1].get(), geometry_->sky, geometry_->terrain,
                     geometry_->indices, HackTickCount);
    // The whole delay after the frame, as XScreenSaver's hacks sleep. The
    // stop signals come to this thread (see Main.cpp), where they end
    // nanosleep early; the 50 ms slices are for one that reaches another.
    const TClock::time_point until = TClock::now() + delay;
    for (TClock::duration left = delay; stop == 0 && left > TClock::duration::zero();
         left = until - TClock::now()) {
      const auto slice = std::chrono::duration_cast<std::chrono::nanoseconds>(
          std::min<TClock::duration>(left, std::chrono::milliseconds(50)));
      const timespec wait{0, static_cast<long>(slice.count())};
      nanosleep(&wait, nullptr);
    }
  }
}

}  // namespace hack
