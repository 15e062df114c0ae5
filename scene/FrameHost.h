// What the scene's handlers ask of the display component and of the
// texture objects. The display component (TDXDraw) and the texture class
// (TDirect3DTexture2) implement these; the unit tests use stand-ins.
#pragma once

#include <cstdint>

#include "scene/Device.h"

namespace scene {

class TFrameDisplay {
 public:
  virtual ~TFrameDisplay() = default;
  // True when a frame may be drawn now; restores lost surfaces when it can.
  virtual bool CanDraw() = 0;
  virtual TDirect3DDevice& Device() = 0;
  virtual std::uint32_t SurfaceWidth() const = 0;
  virtual std::uint32_t SurfaceHeight() const = 0;
  virtual bool HasZBuffer() const = 0;
  // Waits for the vertical blank and copies the back surface to the screen.
  virtual void Flip() = 0;
};

class TTextureSource {
 public:
  virtual ~TTextureSource() = default;
  // A counted reference to the device texture, with the picture loaded into
  // it; none when there is no device texture. Balance with ReleaseSurface.
  virtual TTextureSurface* AcquireSurface() = 0;
  virtual void ReleaseSurface(TTextureSurface* surface) = 0;
};

// The millisecond clock (GetTickCount on Windows).
using TTickCount = std::uint32_t (*)();

}  // namespace scene
