/*
 * Computes lit vertex colours on the CPU for point lights, working in eye space. SetLight and
 * LightEnable fill a fixed table of lights; Light first collects the usable ones, moved by the
 * view matrix, then runs through the vertices, moved by world and view together. For each vertex
 * it sums the ambient and diffuse shares of the lights in range, combines them with the material
 * and writes four clamped floats. Infinities and NaNs may arise on the way and are resolved by
 * Saturate.
 */
#include "framework/fixedfunction/VertexLighting.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace framework {

// The division by a zero attenuation must give IEEE infinities and NaNs.
static_assert(std::numeric_limits<float>::is_iec559);

namespace {

struct TVec3 {
  float x, y, z;
};

TVec3 operator+(TVec3 a, TVec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
TVec3 operator-(TVec3 a, TVec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
TVec3 operator*(TVec3 a, TVec3 b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }
TVec3 operator*(TVec3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
TVec3 operator/(TVec3 a, float s) { return {a.x / s, a.y / s, a.z / s}; }
float Dot(TVec3 a, TVec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

TVec3 Rgb(const scene::D3DCOLORVALUE& c) { return {c.r, c.g, c.b}; }

// A clamped channel; NaN comes out as 0, as on Wine's device here.
float Saturate(float v) {
  // The test is negated because NaN fails every comparison: with v <= 0.0f it would pass on to the
  // next line and come out as 1.
  if (!(v > 0.0f)) return 0.0f;  // NaN, negative, zero
  return v < 1.0f ? v : 1.0f;
}

// p (x, y, z, 1) times m.
void TransformPoint(const scene::D3DMATRIX& m, TVec3 p, float out[4]) {
  out[0] = p.x * m._11 + p.y * m._21 + p.z * m._31 + m._41;
  out[1] = p.x * m._12 + p.y * m._22 + p.z * m._32 + m._42;
  out[2] = p.x * m._13 + p.y * m._23 + p.z * m._33 + m._43;
  out[3] = p.x * m._14 + p.y * m._24 + p.z * m._34 + m._44;
}

// The normals' transform: the inverse of the upper 3 by 3 of m, transposed,
// as the rows of a matrix that multiplies row vectors. A singular m gives
// its own 3 by 3 back.
struct TNormalMatrix {
  float m[3][3];
  TVec3 Apply(TVec3 n) const {
    return {n.x * m[0][0] + n.y * m[1][0] + n.z * m[2][0],
            n.x * m[0][1] + n.y * m[1][1] + n.z * m[2][1],
            n.x * m[0][2] + n.y * m[1][2] + n.z * m[2][2]};
  }
};

TNormalMatrix NormalMatrix(const scene::D3DMATRIX& mv) {
  const float a[3][3] = {{mv._11, mv._12, mv._13}, {mv._21, mv._22, mv._23},
                         {mv._31, mv._32, mv._33}};
  // Cofactors: inverse = cofactor^T / det, so inverse^T = cofactor / det.
  float c[3][3];
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      // Taking the indices cyclically gives each cofactor its sign, so no separate alternating
      // factor is needed.
      const int i1 = (i + 1) % 3, i2 = (i + 2) % 3, j1 = (j + 1) % 3, j2 = (j + 2) % 3;
      c[i][j] = a[i1][j1] * a[i2][j2] - a[i1][j2] * a[i2][j1];
    }
  }
  const float det = a[0][0] * c[0][0] + a[0][1] * c[0][1] + a[0][2] * c[0][2];
  TNormalMatrix n{};
  for (int i = 0; i < 3; ++i) {
    // Scaling x by 2 has det 2 and diagonal cofactors 1, 2, 2, giving 0.5, 1, 1: normals shrink
    // along the axis in which the shape grows, which keeps them perpendicular to its surface.
    for (int j = 0; j < 3; ++j) n.m[i][j] = det != 0.0f ? c[i][j] / det : a[i][j];
  }
  return n;
}

TVec3 ReadVec3(const unsigned char* p) {
  // Copied with memcpy because the vertex bytes need not be aligned for floats.
  TVec3 v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

}  // namespace

void TVertexLighting::SetLight(std::uint32_t index, const scene::D3DLIGHT7& light) {
  // An index beyond the table is ignored without an error, here and in LightEnable.
  if (index < MaxLights) lights_[index] = light;
}

void TVertexLighting::LightEnable(std::uint32_t index, bool enable) {
  if (index < MaxLights) enabled_[index] = enable;
}

void TVertexLighting::Light(const scene::D3DMATRIX& world, const scene::D3DMATRIX& view,
                            const TVertexLayout& layout, const void* vertices,
                            std::uint32_t count, float* rgba) const {
  // World comes first, since row vectors meet the left matrix first.
  const scene::D3DMATRIX modelView = Multiply(world, view);
  const TNormalMatrix normals = NormalMatrix(modelView);

  struct TEyeLight {
    TVec3 position;
    TVec3 diffuse, ambient;
    float range, a0, a1, a2;
  };
  std::array<TEyeLight, MaxLights> active{};
  std::uint32_t activeCount = 0;
  for (std::uint32_t i = 0; i < MaxLights; ++i) {
    const scene::D3DLIGHT7& light = lights_[i];
    // Lights of other types add nothing, even when enabled.
    if (!enabled_[i] || light.dltType != scene::D3DLIGHT_POINT) continue;
    float eye[4];
    // Light positions are already in world space, so they take the view matrix alone, once per
    // call rather than per vertex.
    TransformPoint(view, TVec3{light.dvPosition.x, light.dvPosition.y, light.dvPosition.z}, eye);
    active[activeCount++] = TEyeLight{TVec3{eye[0], eye[1], eye[2]},  // w left out
                                      Rgb(light.dcvDiffuse),
                                      Rgb(light.dcvAmbient),
                                      light.dvRange,
                                      light.dvAttenuation0,
                                      light.dvAttenuation1,
                                      light.dvAttenuation2};
  }

  const scene::D3DCOLORVALUE ambientState = ColorValue(ambient_);
  const TVec3 materialAmbient = Rgb(material_.ambient);
  const TVec3 emissive = Rgb(material_.emissive);
  const auto* bytes = static_cast<const unsigned char*>(vertices);

  // Advances by the layout's stride, so the layout must be a supported one; rgba needs room for 4
  // * count floats.
  for (std::uint32_t v = 0; v < count; ++v, bytes += layout.stride) {
    float eye[4];
    TransformPoint(modelView, ReadVec3(bytes), eye);
    const TVec3 position = TVec3{eye[0], eye[1], eye[2]} / eye[3];
    // Without a normal the zero vector makes facing 0, so such a vertex gets ambient light but no
    // diffuse light.
    const TVec3 normal =
        layout.normal >= 0 ? normals.Apply(ReadVec3(bytes + layout.normal)) : TVec3{0, 0, 0};

    scene::D3DCOLORVALUE diffuseColour = material_.diffuse;
    if (layout.diffuse >= 0) {
      scene::D3DCOLOR packed;
      std::memcpy(&packed, bytes + layout.diffuse, sizeof packed);
      // The vertex colour replaces the material's diffuse colour, alpha included; ambient and
      // emissive still come from the material.
      diffuseColour = ColorValue(packed);
    }

    TVec3 ambient = Rgb(ambientState);
    TVec3 diffuse{0, 0, 0};
    for (std::uint32_t i = 0; i < activeCount; ++i) {
      const TEyeLight& light = active[i];
      const TVec3 toLight = light.position - position;
      const float distance = std::sqrt(Dot(toLight, toLight));
      // Falls from 1 at the light to 0 at its range: range 10 and distance 4 give 0.6. The
      // attenuation is a polynomial in this value, not in the distance.
      const float reach = (light.range - distance) / light.range;
      // Also skips a NaN, which a range and distance of zero would give.
      if (!(reach > 0.0f)) continue;
      const float attenuation = light.a0 + light.a1 * reach + light.a2 * reach * reach;
      // Only the light's own share is divided; the global ambient colour that the sum started with
      // is not.
      ambient = ambient + light.ambient / attenuation;
      // At distance zero the direction is NaN, and Saturate turns the result into 0.
      const float facing = Saturate(Dot(toLight / distance, normal));
      diffuse = diffuse + (light.diffuse * facing) / attenuation;
    }
    const TVec3 colour = emissive + ambient * materialAmbient + diffuse * Rgb(diffuseColour);
    // Clamping waits until here, so the sums may pass 1 on the way. A channel made infinite by a
    // zero attenuation ends as 1, a NaN as 0.
    rgba[4 * v + 0] = Saturate(colour.x);
    rgba[4 * v + 1] = Saturate(colour.y);
    rgba[4 * v + 2] = Saturate(colour.z);
    rgba[4 * v + 3] = Saturate(diffuseColour.a);
  }
}

}  // namespace framework
