// TD3DDevice7: the scene's 3D device on a real IDirect3DDevice7.
//
// Does: forward each scene operation to the device, handing over the
// scene's records as they lie (their layouts are checked at compile time
// against the platform's), and the texture surfaces as the
// IDirectDrawSurface7 objects they are.
// Deliberately does not: examine any result, hold a reference to the device
// (the display component owns it and outlives this object), or offer
// anything the scene does not call.
#pragma once

#include <cstdint>

#include "scene/Device.h"

struct IDirect3DDevice7;

namespace framework {

class TD3DDevice7 final : public scene::TDirect3DDevice {
 public:
  explicit TD3DDevice7(IDirect3DDevice7* device) : device_(device) {}

  IDirect3DDevice7* Interface() const { return device_; }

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

 private:
  IDirect3DDevice7* device_;
};

}  // namespace framework
