// TGLES2Program: the two small shaders that stand in for the fixed-function
// pipeline the scene was written for, in the GLES 2 context current now.
//
// Does: transform untransformed positions by the model-view and then the
// projection matrix (each as Direct3D stores it, which GL reads as its own
// transpose, see Transforms.h); pass on the colour lit on the CPU, and
// modulate it with stage 0's texture when one is bound (the texture's
// sampling, nearest and repeated, is the texture object's), at the texture
// coordinate found from the planes of the pixel's triangle, which the vertex
// shader finds from the triangle each corner carries, or (`planes` false,
// where the rasteriser's sub-pixel grid is fine enough, see TTexelCorners)
// at the texture coordinate interpolated from the vertices'; points one
// pixel wide.
// Deliberately does not: light anything (TVertexLighting does, on the CPU),
// fog, alpha test or blending, which the scene never turns on.
#pragma once

#include <GLES2/gl2.h>

namespace framework {

class TGLES2Program {
 public:
  // The attribute slots the device feeds.
  static constexpr GLuint Position = 0;
  static constexpr GLuint Colour = 1;
  // A textured triangle's corners and texture coordinates (TTexelCorner).
  static constexpr GLuint Corner0 = 2;
  static constexpr GLuint Corner1 = 3;
  static constexpr GLuint Corner2 = 4;
  static constexpr GLuint Texel01 = 5;
  static constexpr GLuint Texel2 = 6;
  // The vertices' own texture coordinates (without planes).
  static constexpr GLuint TexCoord = 7;

  // Compiles and links the shaders; throws EGLES2Error when the context
  // refuses them.
  explicit TGLES2Program(bool planes);
  ~TGLES2Program();
  TGLES2Program(const TGLES2Program&) = delete;
  TGLES2Program& operator=(const TGLES2Program&) = delete;

  void Use() const;
  // Matrices as Direct3D stores them, 16 floats row by row.
  void SetModelView(const float* m) const;
  void SetProjection(const float* m) const;
  // For textured triangles: the product of all the transforms (Direct3D's
  // order), and where clip coordinates land in window coordinates
  // (half the viewport's width and height, and its centre).
  void SetCorners(const float* clip, const float* window) const;
  void SetTextured(bool textured) const;
  // Whether textured triangles take their texture coordinates from planes.
  bool Planes() const { return planes_; }

 private:
  bool planes_;
  GLuint program_ = 0;
  GLint modelView_ = -1, projection_ = -1, clip_ = -1, window_ = -1, textured_ = -1,
        texture_ = -1;
};

}  // namespace framework
