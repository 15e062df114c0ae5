// TGLApi: the OpenGL entry points the GL device backend and its textures
// call, as one table, so that the translation of Direct3D calls into GL can
// be checked call by call without a GL context.
//
// Does: name each fixed-function GL 1.x call the backend makes, with GL's
// own argument types; MakeSystemGL gives the table that calls libGL in the
// context current on this thread.
// Deliberately does not: make or choose a context, load extensions, or
// check GL errors (the device examines no result, as on Windows).
#pragma once

#include <GL/gl.h>

#include <memory>

namespace framework {

class TGLApi {
 public:
  virtual ~TGLApi() = default;

  virtual void Viewport(GLint x, GLint y, GLsizei width, GLsizei height) = 0;
  virtual void DepthRange(GLclampd nearValue, GLclampd farValue) = 0;
  virtual void MatrixMode(GLenum mode) = 0;
  virtual void LoadMatrixf(const GLfloat* m) = 0;
  virtual void MultMatrixf(const GLfloat* m) = 0;

  virtual void Enable(GLenum cap) = 0;
  virtual void Disable(GLenum cap) = 0;
  virtual void CullFace(GLenum mode) = 0;
  virtual void FrontFace(GLenum mode) = 0;
  virtual void DepthFunc(GLenum func) = 0;
  virtual void DepthMask(GLboolean flag) = 0;
  virtual void ShadeModel(GLenum mode) = 0;

  virtual void ClearColor(GLclampf r, GLclampf g, GLclampf b, GLclampf a) = 0;
  virtual void ClearDepth(GLclampd depth) = 0;
  virtual void ClearStencil(GLint s) = 0;
  virtual void Scissor(GLint x, GLint y, GLsizei width, GLsizei height) = 0;
  virtual void Clear(GLbitfield mask) = 0;

  virtual GLuint GenTexture() = 0;
  virtual void DeleteTexture(GLuint name) = 0;
  virtual void BindTexture(GLenum target, GLuint name) = 0;
  virtual void TexParameteri(GLenum target, GLenum pname, GLint param) = 0;
  virtual void TexEnvi(GLenum target, GLenum pname, GLint param) = 0;
  virtual void PixelStorei(GLenum pname, GLint param) = 0;
  virtual void TexImage2D(GLenum target, GLint level, GLint internalFormat, GLsizei width,
                          GLsizei height, GLint border, GLenum format, GLenum type,
                          const void* pixels) = 0;

  virtual void EnableClientState(GLenum array) = 0;
  virtual void DisableClientState(GLenum array) = 0;
  virtual void VertexPointer(GLint size, GLenum type, GLsizei stride, const void* pointer) = 0;
  virtual void ColorPointer(GLint size, GLenum type, GLsizei stride, const void* pointer) = 0;
  virtual void TexCoordPointer(GLint size, GLenum type, GLsizei stride, const void* pointer) = 0;
  virtual void DrawElements(GLenum mode, GLsizei count, GLenum type, const void* indices) = 0;
  virtual void DrawArrays(GLenum mode, GLint first, GLsizei count) = 0;
};

// The table that calls libGL.
std::unique_ptr<TGLApi> MakeSystemGL();

}  // namespace framework
