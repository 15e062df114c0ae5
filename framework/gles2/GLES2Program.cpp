#include "framework/gles2/GLES2Program.h"

#include <string>

#include "framework/gles2/GLES2Device.h"

namespace framework {

namespace {

// gl_Position = P (MV p), in that order, as the fixed-function pipeline
// computes it: eye coordinates first, then clip coordinates.
//
// For a textured triangle (see TexelPlanes.h) each corner also carries the
// whole triangle, and all three corners find the same planes of its texture
// coordinates from it, in the same arithmetic: the corners' window
// positions, homogeneous, (X, Y, w) with X = x sx + w ox, relative to an
// anchor, the window position of the corner nearest the eye (largest w, so
// that triangles cut by the near plane work too). For a pixel
// p = (X - anchor, Y - anchor, 1), with r_i = c_j x c_k for the corners
// i, j, k in turn, the perspective-correct barycentric weights are
// proportional to r_i . p; so the texture coordinate is
//   anchor's (u, v) + (U . p, V . p) / (S . p),
// with S = sum r_i, U = sum (u_i - u_anchor) r_i and V the same for v. The
// weights are known only up to a common factor, so the planes are scaled
// near 1, far from float's limits.
constexpr const char* VertexShader = R"(
attribute vec3 position;
attribute vec4 colour;
attribute vec3 corner0;
attribute vec3 corner1;
attribute vec3 corner2;
attribute vec4 texel01;
attribute vec2 texel2;
uniform mat4 modelView;
uniform mat4 projection;
uniform mat4 clip;
uniform vec4 window;
uniform bool textured;
varying vec4 litColour;
varying vec3 s;
varying vec3 u;
varying vec3 v;
varying vec4 origin;
vec3 relative(vec4 c, vec2 anchor) {
  return vec3(c.xy * window.xy + c.w * (window.zw - anchor), c.w);
}
void main() {
  gl_Position = projection * (modelView * vec4(position, 1.0));
  gl_PointSize = 1.0;
  litColour = colour;
  s = vec3(0.0);
  u = vec3(0.0);
  v = vec3(0.0);
  origin = vec4(0.0);
  if (textured) {
    vec4 c0 = clip * vec4(corner0, 1.0);
    vec4 c1 = clip * vec4(corner1, 1.0);
    vec4 c2 = clip * vec4(corner2, 1.0);
    vec2 t0 = texel01.xy;
    vec2 t1 = texel01.zw;
    vec2 t2 = texel2;
    vec4 n = c0;
    vec2 tn = t0;
    if (c1.w > n.w) { n = c1; tn = t1; }
    if (c2.w > n.w) { n = c2; tn = t2; }
    // Where its w is positive; else the triangle lies behind the eye and
    // draws nothing.
    float nw = n.w > 0.0 ? n.w : 1.0;
    vec2 anchor = n.xy / nw * window.xy + window.zw;
    vec3 k0 = relative(c0, anchor);
    vec3 k1 = relative(c1, anchor);
    vec3 k2 = relative(c2, anchor);
    vec3 r0 = cross(k1, k2);
    vec3 r1 = cross(k2, k0);
    vec3 r2 = cross(k0, k1);
    vec3 sum = r0 + r1 + r2;
    vec2 d0 = t0 - tn;
    vec2 d1 = t1 - tn;
    vec2 d2 = t2 - tn;
    float size = abs(sum.z) > 0.0 ? 1.0 / abs(sum.z) : 1.0;
    s = sum * size;
    u = (d0.x * r0 + d1.x * r1 + d2.x * r2) * size;
    v = (d0.y * r0 + d1.y * r1 + d2.y * r2) * size;
    origin = vec4(anchor, tn);
  }
}
)";

// High precision where there is any, before both fragment shaders: the
// terrain's texture coordinates run well past 1, and medium precision would
// move its texels.
constexpr const char* FragmentPrecision = R"(
#ifdef GL_FRAGMENT_PRECISION_HIGH
precision highp float;
#else
precision mediump float;
#endif
)";

// The texture coordinate of the pixel, from the planes of its triangle
// (the same at all three corners): not from the rasteriser's
// interpolation, which would move the texels by its own sub-pixel grid.
constexpr const char* FragmentShader = R"(
uniform bool textured;
uniform sampler2D picture;
varying vec4 litColour;
varying vec3 s;
varying vec3 u;
varying vec3 v;
varying vec4 origin;
void main() {
  if (textured) {
    vec3 p = vec3(gl_FragCoord.xy - origin.xy, 1.0);
    vec2 texel = origin.zw + vec2(dot(u, p), dot(v, p)) / dot(s, p);
    gl_FragColor = texture2D(picture, texel) * litColour;
  } else {
    gl_FragColor = litColour;
  }
}
)";

// Where the rasteriser's sub-pixel grid is as fine as the native GL's:
// the texture coordinates interpolated as the fixed-function pipeline
// does, with no planes to find.
constexpr const char* InterpolatedVertexShader = R"(
attribute vec3 position;
attribute vec4 colour;
attribute vec2 texCoord;
uniform mat4 modelView;
uniform mat4 projection;
varying vec4 litColour;
varying vec2 texel;
void main() {
  gl_Position = projection * (modelView * vec4(position, 1.0));
  gl_PointSize = 1.0;
  litColour = colour;
  texel = texCoord;
}
)";

constexpr const char* InterpolatedFragmentShader = R"(
uniform bool textured;
uniform sampler2D picture;
varying vec4 litColour;
varying vec2 texel;
void main() {
  gl_FragColor = textured ? texture2D(picture, texel) * litColour : litColour;
}
)";

// `source` after `preamble` (empty for none).
GLuint Compile(GLenum type, const char* source, const char* preamble = "") {
  const GLuint shader = glCreateShader(type);
  const char* const parts[] = {preamble, source};
  glShaderSource(shader, 2, parts, nullptr);
  glCompileShader(shader);
  GLint compiled = GL_FALSE;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
  if (compiled != GL_TRUE) {
    char log[512] = {};
    glGetShaderInfoLog(shader, sizeof log, nullptr, log);
    glDeleteShader(shader);
    throw EGLES2Error(std::string("a shader does not compile: ") + log);
  }
  return shader;
}

}  // namespace

TGLES2Program::TGLES2Program(bool planes) : planes_(planes) {
  const GLuint vertex = Compile(GL_VERTEX_SHADER, planes ? VertexShader : InterpolatedVertexShader);
  const GLuint fragment =
      Compile(GL_FRAGMENT_SHADER, planes ? FragmentShader : InterpolatedFragmentShader,
              FragmentPrecision);
  program_ = glCreateProgram();
  glAttachShader(program_, vertex);
  glAttachShader(program_, fragment);
  glBindAttribLocation(program_, Position, "position");
  glBindAttribLocation(program_, Colour, "colour");
  glBindAttribLocation(program_, TexCoord, "texCoord");
  glBindAttribLocation(program_, Corner0, "corner0");
  glBindAttribLocation(program_, Corner1, "corner1");
  glBindAttribLocation(program_, Corner2, "corner2");
  glBindAttribLocation(program_, Texel01, "texel01");
  glBindAttribLocation(program_, Texel2, "texel2");
  glLinkProgram(program_);
  glDeleteShader(vertex);
  glDeleteShader(fragment);
  GLint linked = GL_FALSE;
  glGetProgramiv(program_, GL_LINK_STATUS, &linked);
  if (linked != GL_TRUE) {
    glDeleteProgram(program_);
    throw EGLES2Error("the shaders do not link");
  }
  modelView_ = glGetUniformLocation(program_, "modelView");
  projection_ = glGetUniformLocation(program_, "projection");
  clip_ = glGetUniformLocation(program_, "clip");
  window_ = glGetUniformLocation(program_, "window");
  textured_ = glGetUniformLocation(program_, "textured");
  texture_ = glGetUniformLocation(program_, "picture");
  Use();
  glUniform1i(texture_, 0);  // stage 0
}

TGLES2Program::~TGLES2Program() {
  // A program lost with its context is gone already.
  if (glIsProgram(program_)) glDeleteProgram(program_);
}

void TGLES2Program::Use() const { glUseProgram(program_); }

void TGLES2Program::SetModelView(const float* m) const {
  glUniformMatrix4fv(modelView_, 1, GL_FALSE, m);
}

void TGLES2Program::SetProjection(const float* m) const {
  glUniformMatrix4fv(projection_, 1, GL_FALSE, m);
}

void TGLES2Program::SetCorners(const float* clip, const float* window) const {
  glUniformMatrix4fv(clip_, 1, GL_FALSE, clip);
  glUniform4fv(window_, 1, window);
}

void TGLES2Program::SetTextured(bool textured) const { glUniform1i(textured_, textured ? 1 : 0); }

}  // namespace framework
