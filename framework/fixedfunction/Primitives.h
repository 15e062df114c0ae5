// Direct3D 7's values that the GL-family devices turn into GL's: cull
// modes, the stencil clear flag, and the primitive types with the GL
// primitive each is drawn as. The GL values are the ones every GL and
// OpenGL ES header defines (GL_POINTS 0 to GL_TRIANGLE_FAN 6); the devices
// check them against their own headers when they are compiled.
#pragma once

#include <cstdint>

#include "scene/Device.h"

namespace framework {

constexpr std::uint32_t D3DCULL_CW = 2;
constexpr std::uint32_t D3DCULL_CCW = 3;
constexpr std::uint32_t D3DCLEAR_STENCIL = 4;

constexpr std::uint32_t D3DPT_POINTLIST = 1;
constexpr std::uint32_t D3DPT_LINELIST = 2;
constexpr std::uint32_t D3DPT_LINESTRIP = 3;
constexpr std::uint32_t D3DPT_TRIANGLEFAN = 6;

// GL's primitives, by their values in GL's headers.
namespace glmode {
constexpr std::uint32_t Points = 0x0000;
constexpr std::uint32_t Lines = 0x0001;
constexpr std::uint32_t LineStrip = 0x0003;
constexpr std::uint32_t Triangles = 0x0004;
constexpr std::uint32_t TriangleStrip = 0x0005;
constexpr std::uint32_t TriangleFan = 0x0006;
}  // namespace glmode

// GL's primitive for a Direct3D primitive type; false for an unknown type.
inline bool GLPrimitive(std::uint32_t type, std::uint32_t& mode) {
  switch (type) {
    case D3DPT_POINTLIST: mode = glmode::Points; return true;
    case D3DPT_LINELIST: mode = glmode::Lines; return true;
    case D3DPT_LINESTRIP: mode = glmode::LineStrip; return true;
    case scene::D3DPT_TRIANGLELIST: mode = glmode::Triangles; return true;
    case scene::D3DPT_TRIANGLESTRIP: mode = glmode::TriangleStrip; return true;
    case D3DPT_TRIANGLEFAN: mode = glmode::TriangleFan; return true;
    default: return false;
  }
}

// Included after a GL header: its values are the ones above.
#define QM_CHECK_GL_PRIMITIVES()                                                          \
  static_assert(GL_POINTS == glmode::Points && GL_LINES == glmode::Lines &&              \
                GL_LINE_STRIP == glmode::LineStrip && GL_TRIANGLES == glmode::Triangles && \
                GL_TRIANGLE_STRIP == glmode::TriangleStrip &&                            \
                GL_TRIANGLE_FAN == glmode::TriangleFan && sizeof(GLenum) == sizeof(std::uint32_t), \
                "GL's primitive values")

}  // namespace framework
