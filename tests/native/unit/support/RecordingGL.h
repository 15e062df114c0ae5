// TRecordingGL: a stand-in for the GL entry points that records every call
// with its arguments, in order, so that a test reads what the GL device and
// its textures asked of GL. It draws nothing; GenTexture hands out 1, 2, 3 ...
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "framework/gl/GLApi.h"

namespace testsupport {

struct TGLCall {
  std::string name;                 // "Viewport", "LoadMatrixf", ...
  std::vector<double> args;         // the numbers passed, in order
  std::array<float, 16> matrix{};   // LoadMatrixf, MultMatrixf
  const void* pointer = nullptr;    // the array or pixels passed
  std::vector<std::uint8_t> pixels; // TexImage2D's pixels, copied
};

class TRecordingGL final : public framework::TGLApi {
 public:
  std::vector<TGLCall> Calls;
  // While set, calls go unrecorded (to count what the caller alone allocates).
  bool Silent = false;

  // The calls of that name, in order.
  std::vector<const TGLCall*> Of(const std::string& name) const;
  // The names of all calls, in order.
  std::vector<std::string> Names() const;

  void Viewport(GLint x, GLint y, GLsizei width, GLsizei height) override;
  void DepthRange(GLclampd nearValue, GLclampd farValue) override;
  void MatrixMode(GLenum mode) override;
  void LoadMatrixf(const GLfloat* m) override;
  void MultMatrixf(const GLfloat* m) override;
  void Enable(GLenum cap) override;
  void Disable(GLenum cap) override;
  void CullFace(GLenum mode) override;
  void FrontFace(GLenum mode) override;
  void DepthFunc(GLenum func) override;
  void DepthMask(GLboolean flag) override;
  void ShadeModel(GLenum mode) override;
  void ClearColor(GLclampf r, GLclampf g, GLclampf b, GLclampf a) override;
  void ClearDepth(GLclampd depth) override;
  void ClearStencil(GLint s) override;
  void Scissor(GLint x, GLint y, GLsizei width, GLsizei height) override;
  void Clear(GLbitfield mask) override;
  GLuint GenTexture() override;
  void DeleteTexture(GLuint name) override;
  void BindTexture(GLenum target, GLuint name) override;
  void TexParameteri(GLenum target, GLenum pname, GLint param) override;
  void TexEnvi(GLenum target, GLenum pname, GLint param) override;
  void PixelStorei(GLenum pname, GLint param) override;
  void TexImage2D(GLenum target, GLint level, GLint internalFormat, GLsizei width, GLsizei height,
                  GLint border, GLenum format, GLenum type, const void* pixels) override;
  void EnableClientState(GLenum array) override;
  void DisableClientState(GLenum array) override;
  void VertexPointer(GLint size, GLenum type, GLsizei stride, const void* pointer) override;
  void ColorPointer(GLint size, GLenum type, GLsizei stride, const void* pointer) override;
  void TexCoordPointer(GLint size, GLenum type, GLsizei stride, const void* pointer) override;
  void DrawElements(GLenum mode, GLsizei count, GLenum type, const void* indices) override;
  void DrawArrays(GLenum mode, GLint first, GLsizei count) override;

 private:
  TGLCall& Add(const char* name, std::initializer_list<double> args, const void* pointer = nullptr);
  GLuint nextTexture_ = 1;
  TGLCall unrecorded_;
};

}  // namespace testsupport
