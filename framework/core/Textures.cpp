/*
 * Picks a texel format for pictures and keeps the textures of a display in step with its 3D
 * device. The list passes each device event on to its attached textures, newest first; a texture
 * holds its device texture and a flag telling whether the picture is in it. Making or restoring
 * the device texture clears the flag, and LoadPicture sets it once Load succeeds, either ahead of
 * time through the list or in AcquireSurface. The list holds plain pointers and each texture a
 * reference to the list, so the list must outlive its textures.
 */
#include "framework/core/Textures.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

namespace framework {

namespace {

std::string CannotBeInitialized(const char* what) {
  char text[96];
  std::snprintf(text, sizeof text, "%s cannot be initialized", what);
  return text;
}

}  // namespace

EDirect3DTextureError::EDirect3DTextureError()
    : std::runtime_error(CannotBeInitialized("Texture")) {}

EDirect3DTextureError::EDirect3DTextureError(const std::string& message)
    : std::runtime_error(message) {}

// --- format choice ----------------------------------------------------------

namespace {

int Popcount(std::uint32_t v) {
  int n = 0;
  // v & (v - 1) clears the lowest set bit, so the loop runs once per set bit: five times for
  // 0xF800.
  for (; v != 0; v &= v - 1) ++n;
  return n;
}

// Higher is better; below zero is unusable.
int FormatRank(const TTexelFormat& f) {
  if (f.palettized) return f.bitCount == 8 ? 3000 : -1;
  if (f.bitCount != 16 && f.bitCount != 24 && f.bitCount != 32) return -1;
  const int r = Popcount(f.redMask), g = Popcount(f.greenMask), b = Popcount(f.blueMask);
  if (r == 0 || g == 0 || b == 0) return -1;
  // The ranks lie in separate bands. Exact RGB gets 4030 for 32 bits without alpha, 4020 with
  // alpha and 4010 for plain 24 bits, all above the palettized 3000.
  if (r >= 8 && g >= 8 && b >= 8) {
    int rank = 4000;
    if (f.bitCount == 32) rank += 20;
    if (f.alphaMask == 0) rank += 10;
    return rank;
  }
  const int colourBits = r + g + b;
  if (colourBits <= 8) return -1;
  // Colour bits weigh ten times an alpha bit: 5-6-5 gives 1160, 5-5-5 with one alpha bit 1149, and
  // 4-4-4 with four alpha bits 1116.
  return 1000 + colourBits * 10 - Popcount(f.alphaMask);
}

}  // namespace

int ChooseTextureFormat(const std::vector<TTexelFormat>& offered) {
  int best = -1;
  int bestRank = -1;
  for (std::size_t i = 0; i < offered.size(); ++i) {
    const int rank = FormatRank(offered[i]);
    // Strictly greater, so the earlier of two equal formats stays, and an unusable one at -1 never
    // replaces the initial -1.
    if (rank > bestRank) {
      best = static_cast<int>(i);
      bestRank = rank;
    }
  }
  return best;
}

// --- TTextureList -----------------------------------------------------------

void TTextureList::Attach(TDirect3DTexture2* texture) {
  if (std::find(textures_.begin(), textures_.end(), texture) == textures_.end()) {
    textures_.push_back(texture);
  }
}

void TTextureList::Detach(TDirect3DTexture2* texture) {
  textures_.erase(std::remove(textures_.begin(), textures_.end(), texture), textures_.end());
}

void TTextureList::MakeDeviceTextures(TTextureDevice& device) {
  // Newest first; a failure stops here, and the textures not yet reached
  // stay without a device texture.
  for (auto it = textures_.rbegin(); it != textures_.rend(); ++it) {
    (*it)->MakeDeviceTexture(device);
  }
}

void TTextureList::RestoreDeviceTextures() {
  for (auto it = textures_.rbegin(); it != textures_.rend(); ++it) {
    (*it)->RestoreDeviceTexture();
  }
}

void TTextureList::LoadPictures() {
  for (auto it = textures_.rbegin(); it != textures_.rend(); ++it) {
    (*it)->LoadPicture();
  }
}

void TTextureList::DropDeviceTextures() {
  for (auto it = textures_.rbegin(); it != textures_.rend(); ++it) {
    (*it)->DropDeviceTexture();
  }
}

// --- TDirect3DTexture2 ------------------------------------------------------

TDirect3DTexture2::TDirect3DTexture2(TTextureHost& dxdraw, const TDIB& picture,
                                     bool ownsPicture)
    : list_(dxdraw.Textures()),
      ownPicture_(ownsPicture ? std::make_unique<const TDIB>(picture) : nullptr),
      picture_(ownsPicture ? ownPicture_.get() : &picture) {
  list_.Attach(this);
}

TDirect3DTexture2::~TDirect3DTexture2() {
  DropDeviceTexture();
  list_.Detach(this);
}

void TDirect3DTexture2::LoadPicture() {
  // When Load returns false the flag stays false, so the next call tries again.
  if (deviceTexture_ && !pictureLoaded_) pictureLoaded_ = deviceTexture_->Load(*picture_);
}

scene::TTextureSurface* TDirect3DTexture2::AcquireSurface() {
  if (!deviceTexture_) return nullptr;
  LoadPicture();
  // The surface is handed out even if the picture could not be loaded just now.
  return deviceTexture_->AddRefSurface();
}

void TDirect3DTexture2::ReleaseSurface(scene::TTextureSurface* surface) {
  // References live for one frame, and the display component neither drops
  // nor re-makes device textures inside a frame.
  if (surface != nullptr && deviceTexture_) deviceTexture_->ReleaseSurface(surface);
}

void TDirect3DTexture2::MakeDeviceTexture(TTextureDevice& device) {
  // Dropping first releases the old surface before a new one is made, and leaves no device texture
  // behind if CreateTexture throws.
  DropDeviceTexture();
  deviceTexture_ = device.CreateTexture(*picture_);
  pictureLoaded_ = false;
}

void TDirect3DTexture2::RestoreDeviceTexture() {
  if (!deviceTexture_) return;
  deviceTexture_->Restore();
  pictureLoaded_ = false;
}

void TDirect3DTexture2::DropDeviceTexture() {
  deviceTexture_.reset();
  pictureLoaded_ = false;
}

}  // namespace framework
