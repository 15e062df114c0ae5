/*
 * Turns GL calls into records that a test can read back. Each override passes its name, its
 * numbers as doubles and its pointer, if it has one, to Add, which appends a TGLCall to Calls and
 * returns a reference to it. LoadMatrixf, MultMatrixf and TexImage2D then use that reference to
 * copy in the data behind the pointer. Of and Names read the list afterwards without changing it.
 */
#include "RecordingGL.h"

#include <algorithm>
#include <cstring>

namespace testsupport {

// The pointers lead into Calls itself, so the next recorded call may leave them dangling when the
// vector grows. Fetch them after the calls under test are done. A name that was not called gives
// an empty vector.
std::vector<const TGLCall*> TRecordingGL::Of(const std::string& name) const {
  std::vector<const TGLCall*> found;
  for (const TGLCall& call : Calls) {
    if (call.name == name) found.push_back(&call);
  }
  return found;
}

std::vector<std::string> TRecordingGL::Names() const {
  std::vector<std::string> names;
  for (const TGLCall& call : Calls) names.push_back(call.name);
  return names;
}

// The reference is good only until the next Add, since push_back may move the records. The callers
// that use it fill in their record at once.
TGLCall& TRecordingGL::Add(const char* name, std::initializer_list<double> args, const void* pointer) {
  // The test comes before the record's string and vector are built, so a silent call allocates
  // nothing here. The caller still gets a real record to write into, one scratch object shared by
  // all silent calls.
  if (Silent) return unrecorded_;
  Calls.push_back(TGLCall{name, std::vector<double>(args), {}, pointer, {}});
  return Calls.back();
}

// A double holds every 32-bit integer exactly, so tests can compare for equality. The casts are
// written out because braces refuse to narrow an integer variable to double.
void TRecordingGL::Viewport(GLint x, GLint y, GLsizei w, GLsizei h) { Add("Viewport", {double(x), double(y), double(w), double(h)}); }
void TRecordingGL::DepthRange(GLclampd n, GLclampd f) { Add("DepthRange", {n, f}); }
void TRecordingGL::MatrixMode(GLenum mode) { Add("MatrixMode", {double(mode)}); }
// The 16 floats are copied as they lie, so the record keeps its values when the caller reuses the
// matrix. The copy is made in silence too, into the scratch record's fixed array.
void TRecordingGL::LoadMatrixf(const GLfloat* m) {
  std::memcpy(Add("LoadMatrixf", {}, m).matrix.data(), m, 16 * sizeof(float));
}
void TRecordingGL::MultMatrixf(const GLfloat* m) {
  std::memcpy(Add("MultMatrixf", {}, m).matrix.data(), m, 16 * sizeof(float));
}
void TRecordingGL::Enable(GLenum cap) { Add("Enable", {double(cap)}); }
void TRecordingGL::Disable(GLenum cap) { Add("Disable", {double(cap)}); }
void TRecordingGL::CullFace(GLenum mode) { Add("CullFace", {double(mode)}); }
void TRecordingGL::FrontFace(GLenum mode) { Add("FrontFace", {double(mode)}); }
void TRecordingGL::DepthFunc(GLenum func) { Add("DepthFunc", {double(func)}); }
void TRecordingGL::DepthMask(GLboolean flag) { Add("DepthMask", {double(flag)}); }
void TRecordingGL::ShadeModel(GLenum mode) { Add("ShadeModel", {double(mode)}); }
void TRecordingGL::ClearColor(GLclampf r, GLclampf g, GLclampf b, GLclampf a) { Add("ClearColor", {r, g, b, a}); }
void TRecordingGL::ClearDepth(GLclampd depth) { Add("ClearDepth", {depth}); }
void TRecordingGL::ClearStencil(GLint s) { Add("ClearStencil", {double(s)}); }
void TRecordingGL::Scissor(GLint x, GLint y, GLsizei w, GLsizei h) { Add("Scissor", {double(x), double(y), double(w), double(h)}); }
void TRecordingGL::Clear(GLbitfield mask) { Add("Clear", {double(mask)}); }
GLuint TRecordingGL::GenTexture() {
  // The counter moves on even while Silent is set, so no two textures share a name, and a deleted
  // name is not handed out again.
  const GLuint name = nextTexture_++;
  Add("GenTexture", {double(name)});
  return name;
}
void TRecordingGL::DeleteTexture(GLuint name) { Add("DeleteTexture", {double(name)}); }
void TRecordingGL::BindTexture(GLenum target, GLuint name) { Add("BindTexture", {double(target), double(name)}); }
void TRecordingGL::TexParameteri(GLenum target, GLenum pname, GLint param) { Add("TexParameteri", {double(target), double(pname), double(param)}); }
void TRecordingGL::TexEnvi(GLenum target, GLenum pname, GLint param) { Add("TexEnvi", {double(target), double(pname), double(param)}); }
void TRecordingGL::PixelStorei(GLenum pname, GLint param) { Add("PixelStorei", {double(pname), double(param)}); }
void TRecordingGL::TexImage2D(GLenum target, GLint level, GLint internalFormat, GLsizei width,
                              GLsizei height, GLint border, GLenum format, GLenum type,
                              const void* pixels) {
  TGLCall& call = Add("TexImage2D", {double(target), double(level), double(internalFormat), double(width),
                                     double(height), double(border), double(format), double(type)},
                      pixels);
  // Silent is asked again here because assign would allocate in the scratch record. Null pixels or
  // an empty size leave the copy empty.
  if (!Silent && pixels != nullptr && width > 0 && height > 0) {
    const auto* bytes = static_cast<const std::uint8_t*>(pixels);
    // Four bytes a pixel are read whatever format and type say, so a 2 by 2 image needs 16 bytes
    // behind the pointer. The sizes are widened before multiplying so that the product is not
    // formed in int.
    call.pixels.assign(bytes, bytes + std::size_t(width) * std::size_t(height) * 4);
  }
}
void TRecordingGL::EnableClientState(GLenum array) { Add("EnableClientState", {double(array)}); }
void TRecordingGL::DisableClientState(GLenum array) { Add("DisableClientState", {double(array)}); }
// For the vertex arrays and the indices only the address is kept, not the contents. A test that
// reads through it must do so while the caller's array is alive.
void TRecordingGL::VertexPointer(GLint size, GLenum type, GLsizei stride, const void* p) { Add("VertexPointer", {double(size), double(type), double(stride)}, p); }
void TRecordingGL::ColorPointer(GLint size, GLenum type, GLsizei stride, const void* p) { Add("ColorPointer", {double(size), double(type), double(stride)}, p); }
void TRecordingGL::TexCoordPointer(GLint size, GLenum type, GLsizei stride, const void* p) { Add("TexCoordPointer", {double(size), double(type), double(stride)}, p); }
void TRecordingGL::DrawElements(GLenum mode, GLsizei count, GLenum type, const void* indices) { Add("DrawElements", {double(mode), double(count), double(type)}, indices); }
void TRecordingGL::DrawArrays(GLenum mode, GLint first, GLsizei count) { Add("DrawArrays", {double(mode), double(first), double(count)}); }

}  // namespace testsupport
