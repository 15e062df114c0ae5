#include "xscreensaver/Hack.h"

#include <algorithm>
#include <chrono>

#include "framework/posix/Clock.h"
#include "scene/Frame.h"
#include "scene/SceneSetup.h"

namespace hack {

THack::THack(const THackOptions& options)
    : options_(options),
      pictures_(framework::LoadScenePictures()),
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

bool THack::Run(const framework::TStopSignals& stops) {
  using TClock = std::chrono::steady_clock;
  // How long it waits for X events at a time while it sleeps, so that a
  // key, a close or a new size is seen at once, however long the delay.
  constexpr auto Slice = std::chrono::milliseconds(33);
  const auto delay = std::chrono::microseconds(options_.delayMicroseconds);
  while (stops.Taken() == 0) {
    TDisplayEvents events = display_.HandleEvents();
    if (events.quit) return !events.failed;
    // A new size is a new drawing surface: the set-up runs again, as on
    // Windows when the surface is made again at a new size.
    if (events.resized) InitializeSurface();
    scene::DrawFrame(display_, textures_[0].get(), textures_[1].get(), geometry_->sky, geometry_->terrain,
                     geometry_->indices, framework::TickCount);
    // The whole delay after the frame, as XScreenSaver's hacks sleep,
    // handling X events after each slice of it; the stop signals'
    // descriptor ends the wait early.
    const TClock::time_point start = TClock::now(), until = start + delay;
    for (TClock::time_point now = start; stops.Taken() == 0 && now < until; now = TClock::now()) {
      const auto slice = std::min<TClock::duration>(until - now, Slice);
      display_.WaitForEvents(static_cast<long>(
          std::chrono::duration_cast<std::chrono::nanoseconds>(slice).count()), stops.Descriptor());
      events = display_.HandleEvents();
      if (events.quit) return !events.failed;
      if (events.resized) {
        InitializeSurface();
        break;  // the new size is drawn at once
      }
    }
    display_.Slept(std::chrono::duration<double>(TClock::now() - start).count());
  }
  return true;
}

}  // namespace hack
