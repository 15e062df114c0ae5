// frame_check: the scene's frames drawn through the GL device on the X
// display's GL into a 1024x768 window, for the frame tests
// (tests/native/test_frames.py), each draw textured with one texel of its
// own: white on the terrain (its lit colours as they are), pure green on
// the sky, so that a sky pixel shows as one with green alone. Before each
// frame the colour buffer is
// filled with magenta, which no frame of the scene has, so that a pixel the
// frame leaves alone shows; each frame is drawn inside an occlusion query,
// which counts the fragments that passed the depth test and were shaded.
//
//   frame_check OUT_DIR cuts|plain CLOCK_MS...
//
// writes OUT_DIR/frame-CLOCK_MS.ppm for each clock and prints one line each:
// "CLOCK_MS SAMPLES_PASSED".
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/glx.h>
#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "framework/gl/GLApi.h"
#include "framework/gl/GLDevice.h"
#include "framework/gl/GLTexture.h"
#include "scene/Frame.h"
#include "scene/SceneSetup.h"
#include "scene/SceneStorage.h"

namespace {

constexpr int Width = 1024, Height = 768;

class TCheckDisplay final : public scene::TFrameDisplay {
 public:
  explicit TCheckDisplay(framework::TGLDevice& device) : device_(device) {}
  bool CanDraw() override { return true; }
  scene::TDirect3DDevice& Device() override { return device_; }
  std::uint32_t SurfaceWidth() const override { return Width; }
  std::uint32_t SurfaceHeight() const override { return Height; }
  bool HasZBuffer() const override { return true; }
  void Flip() override {}

 private:
  framework::TGLDevice& device_;
};

// A texture of one texel, which the frame modulates its lit colours by.
class TOneTexel final : public scene::TTextureSource {
 public:
  explicit TOneTexel(const unsigned char (&rgba)[4]) {
    glGenTextures(1, &surface_.name);
    glBindTexture(GL_TEXTURE_2D, surface_.name);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
  }
  scene::TTextureSurface* AcquireSurface() override { return &surface_; }
  void ReleaseSurface(scene::TTextureSurface*) override {}

 private:
  scene::TTextureSurface surface_;
};

std::uint32_t Clock;
std::uint32_t ReadClock() { return Clock; }

struct TGeometry {
  scene::TSkyVertices sky;
  scene::TTerrainVertices terrain;
  scene::TTerrainIndices indices;
};

bool WritePpm(const std::string& path) {
  std::vector<unsigned char> pixels(3 * Width * Height);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadBuffer(GL_BACK);
  glReadPixels(0, 0, Width, Height, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  std::fprintf(file, "P6\n%d %d\n255\n", Width, Height);
  for (int row = Height - 1; row >= 0; --row) {  // GL's rows run upwards
    std::fwrite(&pixels[3 * Width * row], 1, 3 * Width, file);
  }
  return std::fclose(file) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4 || (std::strcmp(argv[2], "cuts") != 0 && std::strcmp(argv[2], "plain") != 0)) {
    std::fprintf(stderr, "usage: frame_check OUT_DIR cuts|plain CLOCK_MS...\n");
    return 2;
  }
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "frame_check: no X display\n");
    return 1;
  }
  int attributes[] = {GLX_RGBA, GLX_DOUBLEBUFFER, GLX_RED_SIZE, 8, GLX_GREEN_SIZE, 8,
                      GLX_BLUE_SIZE, 8, GLX_DEPTH_SIZE, 24, None};
  XVisualInfo* visual = glXChooseVisual(display, DefaultScreen(display), attributes);
  if (visual == nullptr) {
    std::fprintf(stderr, "frame_check: no GL visual with a depth buffer\n");
    return 1;
  }
  XSetWindowAttributes set{};
  const Window root = RootWindow(display, visual->screen);
  set.colormap = XCreateColormap(display, root, visual->visual, AllocNone);
  const Window window = XCreateWindow(display, root, 0, 0, Width, Height, 0, visual->depth,
                                      InputOutput, visual->visual, CWColormap, &set);
  XMapWindow(display, window);
  GLXContext context = glXCreateContext(display, visual, nullptr, True);
  if (context == nullptr || !glXMakeCurrent(display, window, context)) {
    std::fprintf(stderr, "frame_check: no GL context\n");
    return 1;
  }

  const std::unique_ptr<framework::TGLApi> gl = framework::MakeSystemGL();
  framework::TGLDevice device(*gl, std::strcmp(argv[2], "cuts") == 0);
  device.Reset(Width, Height, true);
  TCheckDisplay frames(device);
  auto geometry = std::make_unique<TGeometry>();
  scene::InitializeSurface(device, Width, Height, geometry->sky, geometry->terrain,
                           geometry->indices);
  TOneTexel terrainTexel({255, 255, 255, 255}), skyTexel({0, 255, 0, 255});
  GLuint query = 0;
  glGenQueries(1, &query);

  int status = 0;
  for (int i = 3; i < argc; ++i) {
    Clock = static_cast<std::uint32_t>(std::strtoul(argv[i], nullptr, 10));
    glClearColor(1.0f, 0.0f, 1.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glBeginQuery(GL_SAMPLES_PASSED, query);
    scene::DrawFrame(frames, &terrainTexel, &skyTexel, geometry->sky, geometry->terrain, geometry->indices,
                     ReadClock);
    glEndQuery(GL_SAMPLES_PASSED);
    GLuint samples = 0;
    glGetQueryObjectuiv(query, GL_QUERY_RESULT, &samples);
    const std::string path = std::string(argv[1]) + "/frame-" + argv[i] + ".ppm";
    if (!WritePpm(path)) {
      std::fprintf(stderr, "frame_check: cannot write %s\n", path.c_str());
      status = 1;
    }
    std::printf("%s %u\n", argv[i], samples);
  }
  glDeleteQueries(1, &query);
  glXMakeCurrent(display, None, nullptr);
  glXDestroyContext(display, context);
  XDestroyWindow(display, window);
  XCloseDisplay(display);
  return status;
}
