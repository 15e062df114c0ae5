#include "xscreensaver/FpsOverlay.h"

#include <GL/gl.h>

#include <algorithm>

#include <ctime>
#include <cstdio>
#include <cstring>

namespace hack {

namespace {

constexpr int GlyphWidth = 5, GlyphHeight = 7, Scale = 2, Margin = 8;

// 5 by 7 glyphs, top row first, the leftmost pixel in the highest of 5 bits.
struct TGlyph {
  char c;
  std::uint8_t rows[GlyphHeight];
};

constexpr TGlyph Glyphs[] = {
    {'0', {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E}}, {'1', {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E}},
    {'2', {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F}}, {'3', {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E}},
    {'4', {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02}}, {'5', {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E}},
    {'6', {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E}}, {'7', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08}},
    {'8', {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E}}, {'9', {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C}},
    {'.', {0x00, 0x00, 0x00, 0x00, 0x00, 0x0C, 0x0C}}, {':', {0x00, 0x0C, 0x0C, 0x00, 0x0C, 0x0C, 0x00}},
    {'-', {0x00, 0x00, 0x00, 0x1F, 0x00, 0x00, 0x00}}, {'F', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x10}},
    {'P', {0x1E, 0x11, 0x11, 0x1E, 0x10, 0x10, 0x10}}, {'S', {0x0F, 0x10, 0x10, 0x0E, 0x01, 0x01, 0x1E}},
    {'L', {0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x1F}}, {'o', {0x00, 0x00, 0x0E, 0x11, 0x11, 0x11, 0x0E}},
    {'a', {0x00, 0x00, 0x0E, 0x01, 0x0F, 0x11, 0x0F}}, {'d', {0x01, 0x01, 0x0D, 0x13, 0x11, 0x11, 0x0F}},
    {'l', {0x0C, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0E}}, {'y', {0x00, 0x00, 0x11, 0x11, 0x0F, 0x01, 0x0E}},
    {'s', {0x00, 0x00, 0x0E, 0x10, 0x0E, 0x01, 0x1E}}, {'%', {0x18, 0x19, 0x02, 0x04, 0x08, 0x13, 0x03}},
    {',', {0x00, 0x00, 0x00, 0x00, 0x0C, 0x04, 0x08}},
};

// The process's CPU time so far, all threads, in seconds.
double CpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// 9236 as "9,236".
std::string Grouped(std::uint64_t n) {
  const std::string digits = std::to_string(n);
  std::string grouped;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) grouped += ',';
    grouped += digits[i];
  }
  return grouped;
}

const TGlyph* GlyphOf(char c) {
  for (const TGlyph& g : Glyphs) {
    if (g.c == c) return &g;
  }
  return nullptr;  // a space
}

// The glyph at Scale times its size as a GL bitmap: rows bottom-up, each
// row in whole bytes, the leftmost pixel in the highest bit.
struct TScaledGlyph {
  static constexpr int Width = GlyphWidth * Scale, Height = GlyphHeight * Scale;
  static constexpr int RowBytes = (Width + 7) / 8;
  GLubyte bits[Height * RowBytes] = {};

  explicit TScaledGlyph(const TGlyph& glyph) {
    for (int y = 0; y < Height; ++y) {
      const std::uint8_t row = glyph.rows[GlyphHeight - 1 - y / Scale];
      for (int x = 0; x < Width; ++x) {
        if (row & (0x10 >> (x / Scale))) bits[y * RowBytes + x / 8] |= 0x80 >> (x % 8);
      }
    }
  }
};

}  // namespace

std::vector<std::string> FpsLines(double framesPerSecond, double loadPercent,
                                  std::uint64_t polygons, bool measured) {
  char fps[32] = "FPS: -", load[32] = "Load: -";
  if (measured) {
    std::snprintf(fps, sizeof fps, "FPS: %.1f", framesPerSecond);
    std::snprintf(load, sizeof load, "Load: %.1f%%", loadPercent);
  }
  return {fps, load, "Polys: " + Grouped(polygons)};
}

TFpsOverlay::TFpsOverlay()
    : since_(TClock::now()), cpuSince_(CpuSeconds()), lines_(FpsLines(0, 0, 0, false)) {}

void TFpsOverlay::Draw(std::uint32_t width, std::uint32_t height, std::uint64_t polygons) {
  ++frames_;
  const TClock::time_point now = TClock::now();
  const double seconds = std::chrono::duration<double>(now - since_).count();
  if (seconds >= 1.0) {
    const double cpu = CpuSeconds();
    fps_ = frames_ / seconds;
    load_ = 100.0 * (cpu - cpuSince_) / seconds;
    measured_ = true;
    frames_ = 0;
    since_ = now;
    cpuSince_ = cpu;
  }
  lines_ = FpsLines(fps_, load_, polygons, measured_);

  glPushAttrib(GL_ALL_ATTRIB_BITS);
  glDisable(GL_TEXTURE_2D);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  glDisable(GL_SCISSOR_TEST);
  glViewport(0, 0, static_cast<GLsizei>(width), static_cast<GLsizei>(height));
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  glOrtho(0, width, 0, height, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();

  const int advance = (GlyphWidth + 1) * Scale;
  const int lineHeight = TScaledGlyph::Height + 2 * Scale;
  std::size_t longest = 0;
  for (const std::string& line : lines_) longest = std::max(longest, line.size());
  const int boxWidth = static_cast<int>(longest) * advance + Margin;
  const int boxHeight = static_cast<int>(lines_.size()) * lineHeight - 2 * Scale + Margin;
  glColor3f(0.0f, 0.0f, 0.0f);
  glRecti(Margin / 2, Margin / 2, Margin / 2 + boxWidth, Margin / 2 + boxHeight);
  glColor3f(1.0f, 1.0f, 0.0f);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  // The first line on top, the last at the bottom.
  for (std::size_t row = 0; row < lines_.size(); ++row) {
    const int y = Margin + static_cast<int>(lines_.size() - 1 - row) * lineHeight;
    glRasterPos2i(Margin, y);
    for (char c : lines_[row]) {
      if (const TGlyph* glyph = GlyphOf(c)) {
        const TScaledGlyph scaled(*glyph);
        glBitmap(TScaledGlyph::Width, TScaledGlyph::Height, 0, 0, advance, 0, scaled.bits);
      } else {
        glBitmap(0, 0, 0, 0, advance, 0, nullptr);
      }
    }
  }

  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glPopAttrib();
}

}  // namespace hack
