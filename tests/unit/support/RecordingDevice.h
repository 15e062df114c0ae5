// Test stand-ins for what the scene and the texture objects talk to: a
// device that records every call with its arguments, a display component, a
// texture source and a clock that write into the same record, so one ordered
// list shows a whole set-up or frame; and a texture device whose textures
// log their lifecycle.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/core/TextureHost.h"
#include "scene/Device.h"
#include "scene/FrameHost.h"

namespace testsupport {

enum class TCallKind {
  SetViewport,
  SetMaterial,
  SetTransform,
  SetRenderState,
  SetLight,
  LightEnable,
  Clear,
  BeginScene,
  EndScene,
  SetTexture,
  DrawIndexedPrimitive,
  DrawPrimitive,
  // Not device calls: the display component, texture sources and clock.
  CanDraw,
  Flip,
  ReadClock,
  AcquireSurface,
  ReleaseSurface,
};

const char* CallName(TCallKind kind);

// One call with whatever it passed; fields a call does not use stay zero.
struct TRecordedCall {
  TCallKind kind{};
  std::uint32_t state = 0;  // transform or render state, light index, stage, primitive type
  std::uint32_t value = 0;  // render state value, LightEnable flag, clear flags, fvf
  scene::D3DVIEWPORT7 viewport{};
  scene::D3DMATERIAL7 material{};
  scene::D3DMATRIX matrix{};
  scene::D3DLIGHT7 light{};
  std::uint32_t rectCount = 0;
  scene::D3DRECT rect{};
  scene::D3DCOLOR color = 0;
  float z = 0.0f;
  std::uint32_t stencil = 0;
  const void* vertices = nullptr;
  std::uint32_t vertexCount = 0;
  const std::uint16_t* indices = nullptr;
  std::uint32_t indexCount = 0;
  std::uint32_t flags = 0;
  scene::TTextureSurface* texture = nullptr;
  const void* source = nullptr;  // the texture source of Acquire/ReleaseSurface
  // The x87 control word when the call was made (0 where there is no x87).
  std::uint16_t x87ControlWord = 0;
};

// The x87 control word now; 0 where there is no x87 unit.
std::uint16_t ReadX87ControlWord();
// Loads an x87 control word; does nothing where there is no x87 unit.
void WriteX87ControlWord(std::uint16_t word);

class TRecordingDevice : public scene::TDirect3DDevice {
 public:
  std::vector<TRecordedCall> Calls;
  // Runs after each call has been recorded; a test may throw from it to
  // make that call fail.
  std::function<void(const TRecordedCall&)> OnCall;

  void Record(const TRecordedCall& call);
  std::vector<TCallKind> Kinds() const;
  std::vector<const TRecordedCall*> Of(TCallKind kind) const;

  void SetViewport(const scene::D3DVIEWPORT7& viewport) override;
  void SetMaterial(const scene::D3DMATERIAL7& material) override;
  void SetTransform(std::uint32_t state, const scene::D3DMATRIX& matrix) override;
  void SetRenderState(std::uint32_t state, std::uint32_t value) override;
  void SetLight(std::uint32_t index, const scene::D3DLIGHT7& light) override;
  void LightEnable(std::uint32_t index, std::uint32_t enable) override;
  void Clear(std::uint32_t count, const scene::D3DRECT* rects, std::uint32_t flags,
             scene::D3DCOLOR color, float z, std::uint32_t stencil) override;
  void BeginScene() override;
  void EndScene() override;
  void SetTexture(std::uint32_t stage, scene::TTextureSurface* texture) override;
  void DrawIndexedPrimitive(std::uint32_t type, std::uint32_t fvf, const void* vertices,
                            std::uint32_t vertexCount, const std::uint16_t* indices,
                            std::uint32_t indexCount, std::uint32_t flags) override;
  void DrawPrimitive(std::uint32_t type, std::uint32_t fvf, const void* vertices,
                     std::uint32_t vertexCount, std::uint32_t flags) override;
};

// A display component that can or cannot draw, of a given surface size and
// with or without a z-buffer; records CanDraw and Flip into its device.
class TFakeFrameDisplay : public scene::TFrameDisplay {
 public:
  TRecordingDevice Recorder;
  bool Drawable = true;
  std::uint32_t Width = 640;
  std::uint32_t Height = 480;
  bool ZBuffer = true;

  bool CanDraw() override;
  scene::TDirect3DDevice& Device() override { return Recorder; }
  std::uint32_t SurfaceWidth() const override { return Width; }
  std::uint32_t SurfaceHeight() const override { return Height; }
  bool HasZBuffer() const override { return ZBuffer; }
  void Flip() override;
};

// Hands out a fixed surface and counts the references it has out.
class TFakeTextureSource : public scene::TTextureSource {
 public:
  TFakeTextureSource(TRecordingDevice& journal, scene::TTextureSurface* surface)
      : journal_(journal), surface_(surface) {}

  int Outstanding = 0;
  bool FailAcquire = false;  // AcquireSurface throws (a picture that cannot be put in)

  scene::TTextureSurface* AcquireSurface() override;
  void ReleaseSurface(scene::TTextureSurface* surface) override;

 private:
  TRecordingDevice& journal_;
  scene::TTextureSurface* surface_;
};

// The frame's clock: returns Ticks and records the reading in Journal (if set).
struct TFakeClock {
  static std::uint32_t Ticks;
  static TRecordingDevice* Journal;
  static std::uint32_t Read();
};

// A distinct fake surface address for tests (never dereferenced).
scene::TTextureSurface* FakeSurface(int n);

// A texture device whose textures write their lifecycle into Log as lines
// like "make sky", "load sky", "restore sky", "drop sky". Pictures are named
// by registering them in Names.
class TFakeTextureDevice : public framework::TTextureDevice {
 public:
  std::vector<std::string> Log;
  std::vector<std::pair<const framework::TDIB*, std::string>> Names;
  // Makes CreateTexture throw EDirect3DTextureError for this picture.
  const framework::TDIB* FailFor = nullptr;
  // The next loads that find their surface lost and take no picture.
  int LostOnLoad = 0;
  // References handed out by AddRefSurface and not yet released.
  int Outstanding = 0;

  std::string NameOf(const framework::TDIB& picture) const;
  std::unique_ptr<framework::TDeviceTexture> CreateTexture(
      const framework::TDIB& picture) override;
};

}  // namespace testsupport
