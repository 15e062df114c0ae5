// The texture objects of the display component: each keeps a device texture
// holding its picture in step with the component's 3D device, and hands the
// frame its surface.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "framework/core/DIB.h"
#include "framework/core/TextureHost.h"
#include "scene/FrameHost.h"

namespace framework {

// A device texture that cannot be made: no format of the device holds the
// picture, or the surface cannot be created.
class EDirect3DTextureError : public std::runtime_error {
 public:
  // "Texture cannot be initialized"
  EDirect3DTextureError();
  explicit EDirect3DTextureError(const std::string& message);
};

// Picks, from the texel layouts a device offers, the one a 256-colour
// picture goes into: an RGB layout with at least 8 bits per channel (32-bit
// before 24-bit, no alpha before alpha) reproduces the palette exactly, so
// it comes first; then an 8-bit palettized layout, also exact; failing both,
// the RGB layout with the most colour bits. Layouts of 8 or fewer colour
// bits are never taken. Returns the index of the choice, or -1 when none fits.
int ChooseTextureFormat(const std::vector<TTexelFormat>& offered);

// TDirect3DTexture2: one picture as a texture of the display component.
//
// Does: attach itself to the display component's texture list when made and
// detach when freed; make, restore and drop its device texture when the list
// says so; put the picture in on the first use after the device texture was
// made or restored, never per frame; hand out the surface as a counted
// reference, none while it has no device texture.
// Deliberately does not: colour keys or transparency (every texel is
// opaque), mipmaps, pictures that change after the texture was made, or a
// device texture of its own choosing (the display component's device decides
// the format).
class TDirect3DTexture2 : public scene::TTextureSource {
 public:
  // With ownsPicture the texture keeps its own copy of the picture, so the
  // caller's may go; without it the caller's picture must outlive the texture.
  TDirect3DTexture2(TTextureHost& dxdraw, const TDIB& picture, bool ownsPicture);
  ~TDirect3DTexture2() override;
  TDirect3DTexture2(const TDirect3DTexture2&) = delete;
  TDirect3DTexture2& operator=(const TDirect3DTexture2&) = delete;

  const TDIB& Picture() const { return *picture_; }
  bool HasDeviceTexture() const { return deviceTexture_ != nullptr; }

  scene::TTextureSurface* AcquireSurface() override;
  void ReleaseSurface(scene::TTextureSurface* surface) override;

 private:
  friend class TTextureList;

  // The moments of the device's life, as the texture list calls them.
  void MakeDeviceTexture(TTextureDevice& device);
  void RestoreDeviceTexture();
  void LoadPicture();
  void DropDeviceTexture();

  TTextureList& list_;
  std::unique_ptr<const TDIB> ownPicture_;
  const TDIB* picture_;
  std::unique_ptr<TDeviceTexture> deviceTexture_;
  bool pictureLoaded_ = false;
};

}  // namespace framework
