// The contract between the display component and the texture objects
// attached to it. The display component owns a TTextureList and calls it at
// each moment of its device's life; the texture objects (TDirect3DTexture2)
// attach themselves to it when made and detach when freed.
#pragma once

#include <memory>
#include <vector>

#include "scene/Device.h"

namespace framework {

class TDIB;
class TDirect3DTexture2;

// A texture surface on the current 3D device.
class TDeviceTexture {
 public:
  virtual ~TDeviceTexture() = default;
  // Puts the picture in: texel (x, y) is the picture's pixel in column x,
  // row y counted from the top as displayed. False when the surface was
  // lost and took nothing; the picture is then still to go in.
  virtual bool Load(const TDIB& picture) = 0;
  // Brings the surface back after the display's surfaces were lost.
  virtual void Restore() = 0;
  // The surface as the device binds it, as a counted reference.
  virtual scene::TTextureSurface* AddRefSurface() = 0;
  virtual void ReleaseSurface(scene::TTextureSurface* surface) = 0;
};

// Makes device textures on the display component's current 3D device.
class TTextureDevice {
 public:
  virtual ~TTextureDevice() = default;
  // Throws EDirect3DTextureError when no format can hold the picture or the
  // surface cannot be made.
  virtual std::unique_ptr<TDeviceTexture> CreateTexture(const TDIB& picture) = 0;
};

class TTextureList {
 public:
  void Attach(TDirect3DTexture2* texture);
  void Detach(TDirect3DTexture2* texture);
  // After OnInitialize: each attached texture makes its device texture, the
  // most recently attached first.
  void MakeDeviceTextures(TTextureDevice& device);
  // After lost surfaces were restored: each restores its device texture and
  // puts its picture in again on next use.
  void RestoreDeviceTextures();
  // Puts each picture into its device texture now, where it is not in yet
  // (at the end of initialisation and after a restore, so that no frame has
  // to; a frame still does it for a texture this could not load).
  void LoadPictures();
  // At finalisation, or before a new device is made.
  void DropDeviceTextures();

 private:
  std::vector<TDirect3DTexture2*> textures_;
};

// What a texture object needs of the display component it is made for.
class TTextureHost {
 public:
  virtual ~TTextureHost() = default;
  virtual TTextureList& Textures() = 0;
};

}  // namespace framework
