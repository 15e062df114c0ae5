/*
 * Passes each TGLApi call on to the libGL function of the same purpose, with its arguments
 * unchanged and nothing remembered here. What a call sets therefore lives in the GL context
 * current on the calling thread, and a draw uses the states, matrices and array pointers set there
 * before it. Only texture names change shape on the way: GL takes them as arrays, the table one at
 * a time.
 */
#include "framework/gl/GLApi.h"

namespace framework {

namespace {

class TSystemGL final : public TGLApi {
 public:
  void Viewport(GLint x, GLint y, GLsizei width, GLsizei height) override {
    glViewport(x, y, width, height);
  }
  void DepthRange(GLclampd nearValue, GLclampd farValue) override {
    glDepthRange(nearValue, farValue);
  }
  void MatrixMode(GLenum mode) override { glMatrixMode(mode); }
  void LoadMatrixf(const GLfloat* m) override { glLoadMatrixf(m); }
  void MultMatrixf(const GLfloat* m) override { glMultMatrixf(m); }

  void Enable(GLenum cap) override { glEnable(cap); }
  void Disable(GLenum cap) override { glDisable(cap); }
  void CullFace(GLenum mode) override { glCullFace(mode); }
  void FrontFace(GLenum mode) override { glFrontFace(mode); }
  void DepthFunc(GLenum func) override { glDepthFunc(func); }
  void DepthMask(GLboolean flag) override { glDepthMask(flag); }
  void ShadeModel(GLenum mode) override { glShadeModel(mode); }

  void ClearColor(GLclampf r, GLclampf g, GLclampf b, GLclampf a) override {
    glClearColor(r, g, b, a);
  }
  void ClearDepth(GLclampd depth) override { glClearDepth(depth); }
  void ClearStencil(GLint s) override { glClearStencil(s); }
  void Scissor(GLint x, GLint y, GLsizei width, GLsizei height) override {
    glScissor(x, y, width, height);
  }
  void Clear(GLbitfield mask) override { glClear(mask); }

  GLuint GenTexture() override {
    // An array of one name for GL to fill. It starts at 0, so if GL refuses the call and writes
    // nothing, the result is 0, which GL never gives to a new texture.
    GLuint name = 0;
    glGenTextures(1, &name);
    return name;
  }
  // GL reads the name during the call, so the parameter's address is enough; a name of 0 is
  // ignored.
  void DeleteTexture(GLuint name) override { glDeleteTextures(1, &name); }
  void BindTexture(GLenum target, GLuint name) override { glBindTexture(target, name); }
  void TexParameteri(GLenum target, GLenum pname, GLint param) override {
    glTexParameteri(target, pname, param);
  }
  void TexEnvi(GLenum target, GLenum pname, GLint param) override {
    glTexEnvi(target, pname, param);
  }
  void PixelStorei(GLenum pname, GLint param) override { glPixelStorei(pname, param); }
  void TexImage2D(GLenum target, GLint level, GLint internalFormat, GLsizei width, GLsizei height,
                  GLint border, GLenum format, GLenum type, const void* pixels) override {
    // GL copies the pixels before it returns, reading rows by the PixelStorei settings.
    glTexImage2D(target, level, internalFormat, width, height, border, format, type, pixels);
  }

  void EnableClientState(GLenum array) override { glEnableClientState(array); }
  void DisableClientState(GLenum array) override { glDisableClientState(array); }
  // With no buffer object bound, GL notes only the address here and reads the vertices when a draw
  // is made, so the memory must last until then.
  void VertexPointer(GLint size, GLenum type, GLsizei stride, const void* pointer) override {
    glVertexPointer(size, type, stride, pointer);
  }
  void ColorPointer(GLint size, GLenum type, GLsizei stride, const void* pointer) override {
    glColorPointer(size, type, stride, pointer);
  }
  void TexCoordPointer(GLint size, GLenum type, GLsizei stride, const void* pointer) override {
    glTexCoordPointer(size, type, stride, pointer);
  }
  void DrawElements(GLenum mode, GLsizei count, GLenum type, const void* indices) override {
    glDrawElements(mode, count, type, indices);
  }
  void DrawArrays(GLenum mode, GLint first, GLsizei count) override {
    glDrawArrays(mode, first, count);
  }
};

}  // namespace

std::unique_ptr<TGLApi> MakeSystemGL() { return std::make_unique<TSystemGL>(); }

}  // namespace framework
