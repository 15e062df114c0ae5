// TVertexLighting: the colours of Direct3D 7's fixed-function vertex
// lighting, worked out on the CPU for each drawn vertex, as the device's
// vertex processing would ("lit by the device"); GL then only interpolates
// and modulates them with the texture.
//
// Why not GL's own lighting: the scene's point light has a range (GL's
// lights have none) and all three attenuation factors 0, so each light term
// is divided by zero. Wine's Direct3D 7 device, on this machine's OpenGL,
// gives a definite picture for that, which is what the Windows build shows
// and what this reproduces exactly:
// - positions are lit in eye space after division by w (the view's w is
//   0.1, so eye distances are ten times the world's), while the light's
//   eye position is its world position times the view, with w left out;
// - Direct3D 7's light range: a light reaches a vertex when
//   (range - distance) / range > 0, and its attenuation is
//   a0 + a1 d' + a2 d'^2 with that normalised d';
// - each term of a light is divided by the attenuation in IEEE arithmetic:
//   with 0 a positive term becomes +infinity and a zero term NaN, and a
//   NaN anywhere in a channel's sum makes that channel NaN;
// - the colour is clamped to [0, 1] per channel, and NaN comes out as 0.
// So the ground within the light's range is (0, 0, 1) before the texture:
// red and green meet the light's zero ambient (0 / 0), blue its 0.5
// (+infinity); the ground and sky beyond the range get only the ambient
// render state times the material's ambient, a half grey.
//
// Does: point lights with range and attenuation, the ambient render state,
// the material's ambient, diffuse and emissive colours, the diffuse colour
// of vertices that carry one (Direct3D's default colour source), normals as
// given (not normalised, Direct3D's default).
// Deliberately does not: directional or spot lights (they give no light),
// specular highlights (specular is off by default, and the scene does not
// turn it on), or any render state that chooses other colour sources.
#pragma once

#include <array>
#include <cstdint>

#include "framework/fixedfunction/Transforms.h"
#include "scene/Device.h"

namespace framework {

class TVertexLighting {
 public:
  static constexpr std::uint32_t MaxLights = 8;

  void SetMaterial(const scene::D3DMATERIAL7& material) { material_ = material; }
  void SetAmbient(scene::D3DCOLOR ambient) { ambient_ = ambient; }
  // Indices from MaxLights on are ignored.
  void SetLight(std::uint32_t index, const scene::D3DLIGHT7& light);
  void LightEnable(std::uint32_t index, bool enable);

  const scene::D3DMATERIAL7& Material() const { return material_; }
  scene::D3DCOLOR Ambient() const { return ambient_; }
  bool Enabled(std::uint32_t index) const { return index < MaxLights && enabled_[index]; }
  const scene::D3DLIGHT7& Light(std::uint32_t index) const { return lights_.at(index); }

  // Writes r, g, b, a (0 to 1) of each of `count` vertices of the given
  // layout into `rgba` (4 floats a vertex), drawn with these transforms.
  void Light(const scene::D3DMATRIX& world, const scene::D3DMATRIX& view,
             const TVertexLayout& layout, const void* vertices, std::uint32_t count,
             float* rgba) const;

 private:
  scene::D3DMATERIAL7 material_{};
  scene::D3DCOLOR ambient_ = 0;
  std::array<scene::D3DLIGHT7, MaxLights> lights_{};
  std::array<bool, MaxLights> enabled_{};
};

}  // namespace framework
