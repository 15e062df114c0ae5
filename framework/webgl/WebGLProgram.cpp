#include "framework/webgl/WebGLProgram.h"

#include <string>

#include "framework/webgl/WebGLDevice.h"

namespace framework {

namespace {

// gl_Position = P (MV p), in that order, as the fixed-function pipeline
// computes it: eye coordinates first, then clip coordinates.
constexpr const char* VertexShader = R"(
attribute vec3 position;
attribute vec4 colour;
attribute vec3 planeS;
attribute vec3 planeU;
attribute vec3 planeV;
attribute vec4 anchor;
uniform mat4 modelView;
uniform mat4 projection;
varying vec4 litColour;
varying vec3 s;
varying vec3 u;
varying vec3 v;
varying vec4 origin;
void main() {
  gl_Position = projection * (modelView * vec4(position, 1.0));
  gl_PointSize = 1.0;
  litColour = colour;
  s = planeS;
  u = planeU;
  v = planeV;
  origin = anchor;
}
)";

// The texture coordinate of the pixel, from the planes of its triangle's
// corners (see TexelPlanes.h), which are the same at all three corners:
// not from the rasteriser's interpolation, which would move the texels by
// its own sub-pixel grid. High precision where there is any: the terrain's
// texture coordinates run well past 1, and medium precision would move its
// texels.
constexpr const char* FragmentShader = R"(
#ifdef GL_FRAGMENT_PRECISION_HIGH
precision highp float;
#else
precision mediump float;
#endif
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

GLuint Compile(GLenum type, const char* source) {
  const GLuint shader = glCreateShader(type);
  glShaderSource(shader, 1, &source, nullptr);
  glCompileShader(shader);
  GLint compiled = GL_FALSE;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
  if (compiled != GL_TRUE) {
    char log[512] = {};
    glGetShaderInfoLog(shader, sizeof log, nullptr, log);
    glDeleteShader(shader);
    throw EWebGLError(std::string("a shader does not compile: ") + log);
  }
  return shader;
}

}  // namespace

TWebGLProgram::TWebGLProgram() {
  const GLuint vertex = Compile(GL_VERTEX_SHADER, VertexShader);
  const GLuint fragment = Compile(GL_FRAGMENT_SHADER, FragmentShader);
  program_ = glCreateProgram();
  glAttachShader(program_, vertex);
  glAttachShader(program_, fragment);
  glBindAttribLocation(program_, Position, "position");
  glBindAttribLocation(program_, Colour, "colour");
  glBindAttribLocation(program_, PlaneS, "planeS");
  glBindAttribLocation(program_, PlaneU, "planeU");
  glBindAttribLocation(program_, PlaneV, "planeV");
  glBindAttribLocation(program_, Anchor, "anchor");
  glLinkProgram(program_);
  glDeleteShader(vertex);
  glDeleteShader(fragment);
  GLint linked = GL_FALSE;
  glGetProgramiv(program_, GL_LINK_STATUS, &linked);
  if (linked != GL_TRUE) {
    glDeleteProgram(program_);
    throw EWebGLError("the shaders do not link");
  }
  modelView_ = glGetUniformLocation(program_, "modelView");
  projection_ = glGetUniformLocation(program_, "projection");
  textured_ = glGetUniformLocation(program_, "textured");
  texture_ = glGetUniformLocation(program_, "picture");
  Use();
  glUniform1i(texture_, 0);  // stage 0
}

TWebGLProgram::~TWebGLProgram() { glDeleteProgram(program_); }

void TWebGLProgram::Use() const { glUseProgram(program_); }

void TWebGLProgram::SetModelView(const float* m) const {
  glUniformMatrix4fv(modelView_, 1, GL_FALSE, m);
}

void TWebGLProgram::SetProjection(const float* m) const {
  glUniformMatrix4fv(projection_, 1, GL_FALSE, m);
}

void TWebGLProgram::SetTextured(bool textured) const { glUniform1i(textured_, textured ? 1 : 0); }

}  // namespace framework
