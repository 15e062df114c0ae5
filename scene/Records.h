// Scene records: the Direct3D 7 vertex, matrix and colour layouts that the
// 3D device reads straight from memory, and the small constructors that the
// geometry builders fill them with.
//
// These are our own definitions, kept free of the Windows headers so the
// scene builds and is tested natively. The Windows device backend checks at
// compile time that they match the platform's records byte for byte.
#pragma once

#include <cstddef>
#include <cstdint>

namespace scene {

using D3DCOLOR = std::uint32_t;
using TColor = std::uint32_t;  // Windows colour value 0x00BBGGRR

struct D3DVECTOR {
  float x, y, z;
};

struct D3DCOLORVALUE {
  float r, g, b, a;
};

// Terrain vertex: position, normal, one texture coordinate pair.
struct D3DVERTEX {
  float x, y, z;
  float nx, ny, nz;
  float tu, tv;
};

// Pre-lit sky vertex: position, reserved word, diffuse, specular, texture pair.
struct D3DLVERTEX {
  float x, y, z;
  std::uint32_t reserved;
  D3DCOLOR color;
  D3DCOLOR specular;
  float tu, tv;
};

// Row-major; points are row vectors multiplied on the left.
struct D3DMATRIX {
  float _11, _12, _13, _14;
  float _21, _22, _23, _24;
  float _31, _32, _33, _34;
  float _41, _42, _43, _44;
};

// <d3d.h> defines the vertex-format codes as macros of the same values;
// in a file that includes it first, those macros stand in for these.
#ifndef D3DFVF_XYZ
constexpr std::uint32_t D3DFVF_XYZ = 0x002;
constexpr std::uint32_t D3DFVF_NORMAL = 0x010;
constexpr std::uint32_t D3DFVF_RESERVED1 = 0x020;
constexpr std::uint32_t D3DFVF_DIFFUSE = 0x040;
constexpr std::uint32_t D3DFVF_SPECULAR = 0x080;
constexpr std::uint32_t D3DFVF_TEX1 = 0x100;
constexpr std::uint32_t D3DFVF_VERTEX = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1;
constexpr std::uint32_t D3DFVF_LVERTEX =
    D3DFVF_XYZ | D3DFVF_RESERVED1 | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | D3DFVF_TEX1;
#endif
static_assert(D3DFVF_VERTEX == 0x112);
static_assert(D3DFVF_LVERTEX == 0x1E2);

static_assert(sizeof(D3DVECTOR) == 12);
static_assert(sizeof(D3DCOLORVALUE) == 16);
static_assert(sizeof(D3DVERTEX) == 32);
static_assert(offsetof(D3DVERTEX, nx) == 12);
static_assert(offsetof(D3DVERTEX, tu) == 24);
static_assert(offsetof(D3DVERTEX, tv) == 28);
static_assert(sizeof(D3DLVERTEX) == 32);
static_assert(offsetof(D3DLVERTEX, reserved) == 12);
static_assert(offsetof(D3DLVERTEX, color) == 16);
static_assert(offsetof(D3DLVERTEX, specular) == 20);
static_assert(offsetof(D3DLVERTEX, tu) == 24);
static_assert(offsetof(D3DLVERTEX, tv) == 28);
static_assert(sizeof(D3DMATRIX) == 64);
static_assert(offsetof(D3DMATRIX, _31) == 32);
static_assert(offsetof(D3DMATRIX, _44) == 60);

inline D3DVECTOR MakeVector(float x, float y, float z) { return D3DVECTOR{x, y, z}; }

inline D3DVERTEX MakeVertex(D3DVECTOR position, D3DVECTOR normal, float tu, float tv) {
  return D3DVERTEX{position.x, position.y, position.z, normal.x, normal.y, normal.z, tu, tv};
}

inline D3DLVERTEX MakeLVertex(D3DVECTOR position, D3DCOLOR color, D3DCOLOR specular, float tu,
                              float tv) {
  return D3DLVERTEX{position.x, position.y, position.z, 0u, color, specular, tu, tv};
}

// Windows colour (0x00BBGGRR) plus alpha to a packed 0xAARRGGBB device colour.
constexpr D3DCOLOR ColorToRGBA(TColor color, std::uint8_t alpha) {
  const std::uint32_t r = color & 0xFFu;
  const std::uint32_t g = (color >> 8) & 0xFFu;
  const std::uint32_t b = (color >> 16) & 0xFFu;
  return (std::uint32_t{alpha} << 24) | (r << 16) | (g << 8) | b;
}

struct TSinCos {
  float sin;
  float cos;
};

// Sine and cosine of a 32-bit angle, computed in double and rounded to 32 bits.
TSinCos SinCos(float angle);

inline D3DVECTOR VectorScale(D3DVECTOR v, float s) { return D3DVECTOR{v.x * s, v.y * s, v.z * s}; }

}  // namespace scene
