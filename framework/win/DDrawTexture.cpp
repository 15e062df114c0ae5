/*
 * Makes Direct3D 7 textures from pictures and keeps them filled across surface losses. The texture
 * device asks the 3D device once for its formats and limits, picks a format, and creates a
 * surface, plus a palette if the format is palettized. A new texture holds no picture yet: Load
 * writes it in, and after a loss Restore must run before Load can succeed. Failures in creation
 * throw EDirect3DTextureError, while a surface found lost during Load merely yields false so that
 * the caller can try again.
 */
#include "framework/win/DDrawTexture.h"

// Our headers before the platform's: the platform defines some of the
// scene's code names (D3DFVF_..., D3DCLEAR_...) as macros.
#include "framework/core/DIB.h"
#include "framework/core/Textures.h"

#include <windows.h>

#include <ddraw.h>
#include <d3d.h>

#include <vector>

namespace framework {

namespace {

// The texel layout of a pixel format, or false when the picture cannot go
// into it (FourCC, luminance, bump maps, other palette sizes).
bool ToTexelFormat(const DDPIXELFORMAT& pf, TTexelFormat& format) {
  // DDPF_ALPHA marks an alpha-only format and is refused; DDPF_ALPHAPIXELS, colour with alpha
  // beside it, is accepted further down.
  constexpr DWORD Unusable = DDPF_FOURCC | DDPF_LUMINANCE | DDPF_BUMPDUDV | DDPF_ZBUFFER |
                             DDPF_ALPHA | DDPF_PALETTEINDEXED1 | DDPF_PALETTEINDEXED2 |
                             DDPF_PALETTEINDEXED4 | DDPF_PALETTEINDEXEDTO8 | DDPF_YUV;
  if ((pf.dwFlags & Unusable) != 0) return false;
  // This test must precede the RGB one, because palettized formats usually carry DDPF_RGB as well
  // and would otherwise be taken for 8-bit direct colour.
  if ((pf.dwFlags & DDPF_PALETTEINDEXED8) != 0) {
    format = TTexelFormat{true, 8, 0, 0, 0, 0};
    return true;
  }
  if ((pf.dwFlags & DDPF_RGB) == 0) return false;
  // The alpha mask means something only when DDPF_ALPHAPIXELS is set, so without the flag it is
  // recorded as 0.
  format = TTexelFormat{false,
                        pf.dwRGBBitCount,
                        pf.dwRBitMask,
                        pf.dwGBitMask,
                        pf.dwBBitMask,
                        (pf.dwFlags & DDPF_ALPHAPIXELS) != 0 ? pf.dwRGBAlphaBitMask : 0};
  return true;
}

HRESULT CALLBACK CollectFormat(DDPIXELFORMAT* pf, void* context) {
  // The format is copied because the pointer is good only during the callback.
  static_cast<std::vector<DDPIXELFORMAT>*>(context)->push_back(*pf);
  return D3DENUMRET_OK;
}

// Takes over the caller's reference to the surface and to the palette, and gives both back on
// destruction. A null palette means the format is direct colour.
class TDirectDrawTexture final : public TDeviceTexture {
 public:
  TDirectDrawTexture(IDirectDrawSurface7* surface, IDirectDrawPalette* palette,
                     const TTexelFormat& format, int width, int height)
      : surface_(surface), palette_(palette), format_(format), width_(width), height_(height) {}

  ~TDirectDrawTexture() override {
    if (palette_ != nullptr) palette_->Release();
    surface_->Release();
  }

  // A copy would release the same two references a second time.
  TDirectDrawTexture(const TDirectDrawTexture&) = delete;
  TDirectDrawTexture& operator=(const TDirectDrawTexture&) = delete;

  bool Load(const TDIB& picture) override {
    if (palette_ != nullptr) {
      PALETTEENTRY entries[TDIB::PaletteSize];
      for (int i = 0; i < TDIB::PaletteSize; ++i) {
        const TRGBQuad& c = picture.Palette()[i];
        entries[i] = PALETTEENTRY{c.rgbRed, c.rgbGreen, c.rgbBlue, 0};
      }
      palette_->SetEntries(0, 0, TDIB::PaletteSize, entries);
    }
    DDSURFACEDESC2 locked{};
    locked.dwSize = sizeof locked;
    // Unless the lock fails, it must be matched by Unlock before the surface can be drawn from.
    // DDLOCK_WAIT retries while the surface is busy instead of failing at once.
    const HRESULT hr =
        surface_->Lock(nullptr, &locked, DDLOCK_WAIT | DDLOCK_WRITEONLY | DDLOCK_NOSYSLOCK, nullptr);
    // A surface lost meanwhile gets its picture on the next use.
    if (hr == DDERR_SURFACELOST) return false;
    if (FAILED(hr)) throw EDirect3DTextureError();
    // Rows are lPitch bytes apart, which can exceed the texel bytes: a 100-texel row at 24 bits
    // holds 300 bytes but may be padded to 304.
    WriteTexels(picture, format_, locked.lpSurface, locked.lPitch, width_, height_);
    surface_->Unlock(nullptr);
    return true;
  }

  void Restore() override {
    // Restoring brings back the surface's memory, not its contents, so Load has to follow. If the
    // restore fails, Load meets the loss again and returns false.
    if (surface_->IsLost() == DDERR_SURFACELOST) surface_->Restore();
  }

  scene::TTextureSurface* AddRefSurface() override {
    // Each surface handed out carries its own reference, to be given back through ReleaseSurface.
    // It keeps the surface alive even if this object goes first.
    surface_->AddRef();
    return reinterpret_cast<scene::TTextureSurface*>(surface_);
  }

  void ReleaseSurface(scene::TTextureSurface* surface) override {
    if (surface != nullptr) reinterpret_cast<IDirectDrawSurface7*>(surface)->Release();
  }

 private:
  IDirectDrawSurface7* surface_;
  IDirectDrawPalette* palette_;
  TTexelFormat format_;
  int width_;
  int height_;
};

class TDirectDrawTextureDevice final : public TTextureDevice {
 public:
  TDirectDrawTextureDevice(IDirectDraw7* ddraw, IDirect3DDevice7* device)
      : ddraw_(ddraw), device_(device) {}

  std::unique_ptr<TDeviceTexture> CreateTexture(const TDIB& picture) override {
    if (ddraw_ == nullptr || device_ == nullptr || picture.Empty()) {
      throw EDirect3DTextureError();
    }
    if (!enumerated_) Enumerate();

    std::vector<TTexelFormat> layouts;
    std::vector<const DDPIXELFORMAT*> sources;
    // The two lists grow together, so one index serves both. If the first of three formats is
    // FourCC and the others are RGB, index 1 means formats_[2]. The pointers reach into formats_,
    // which must not change before the surface is described.
    for (const DDPIXELFORMAT& pf : formats_) {
      TTexelFormat layout;
      if (ToTexelFormat(pf, layout)) {
        layouts.push_back(layout);
        sources.push_back(&pf);
      }
    }
    const int chosen = ChooseTextureFormat(layouts);
    if (chosen < 0) throw EDirect3DTextureError();

    const DWORD width = static_cast<DWORD>(picture.Width());
    const DWORD height = static_cast<DWORD>(picture.Height());
    // A limit of 0 counts as not stated. With a limit of 256, a width of 256 passes and 257
    // throws.
    if ((caps_.dwMaxTextureWidth != 0 && width > caps_.dwMaxTextureWidth) ||
        (caps_.dwMaxTextureHeight != 0 && height > caps_.dwMaxTextureHeight)) {
      throw EDirect3DTextureError();
    }

    // A hardware device keeps managed textures for us across losses; a
    // software one draws from system memory.
    const bool hardware = (caps_.dwDevCaps & D3DDEVCAPS_HWRASTERIZATION) != 0;
    DDSURFACEDESC2 desc{};
    desc.dwSize = sizeof desc;
    desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
    desc.dwWidth = width;
    desc.dwHeight = height;
    desc.ddpfPixelFormat = *sources[static_cast<std::size_t>(chosen)];
    // A managed texture must leave the choice of memory to Direct3D, so the system memory flag and
    // the managed flag are alternatives.
    desc.ddsCaps.dwCaps = DDSCAPS_TEXTURE | (hardware ? 0 : DDSCAPS_SYSTEMMEMORY);
    desc.ddsCaps.dwCaps2 = hardware ? DDSCAPS2_TEXTUREMANAGE : 0;

    IDirectDrawSurface7* surface = nullptr;
    if (FAILED(ddraw_->CreateSurface(&desc, &surface, nullptr)) || surface == nullptr) {
      throw EDirect3DTextureError();
    }

    IDirectDrawPalette* palette = nullptr;
    const TTexelFormat& layout = layouts[static_cast<std::size_t>(chosen)];
    if (layout.palettized) {
      // The palette starts black and gets its colours in Load. DDPCAPS_ALLOW256 makes all 256
      // entries settable, including the first and last.
      PALETTEENTRY black[TDIB::PaletteSize] = {};
      if (FAILED(ddraw_->CreatePalette(DDPCAPS_8BIT | DDPCAPS_ALLOW256, black, &palette,
                                       nullptr)) ||
          FAILED(surface->SetPalette(palette))) {
        // No texture object owns these yet, so they are released by hand. The palette is null if
        // its creation failed, and set if only attaching it did.
        if (palette != nullptr) palette->Release();
        surface->Release();
        throw EDirect3DTextureError();
      }
    }
    return std::make_unique<TDirectDrawTexture>(surface, palette, layout,
                                                static_cast<int>(width),
                                                static_cast<int>(height));
  }

 private:
  // Runs on the first CreateTexture and not again, so the formats and limits hold for this one
  // device; another device needs a new object.
  void Enumerate() {
    formats_.clear();
    device_->EnumTextureFormats(&CollectFormat, &formats_);
    caps_ = D3DDEVICEDESC7{};
    device_->GetCaps(&caps_);
    enumerated_ = true;
  }

  IDirectDraw7* ddraw_;
  IDirect3DDevice7* device_;
  bool enumerated_ = false;
  std::vector<DDPIXELFORMAT> formats_;
  D3DDEVICEDESC7 caps_{};
};

}  // namespace

// The pointers are stored without a check here; a null one shows up as an exception at the first
// CreateTexture.
std::unique_ptr<TTextureDevice> MakeDirectDrawTextureDevice(IDirectDraw7* ddraw,
                                                            IDirect3DDevice7* device) {
  return std::make_unique<TDirectDrawTextureDevice>(ddraw, device);
}

}  // namespace framework
