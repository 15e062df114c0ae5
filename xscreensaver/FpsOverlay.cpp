/*
 * Measures frame rate and load, turns them into lines of text, and draws those lines as one image
 * over the finished frame. Draw drives it all: the counter says when a period has ended, FpsLines
 * formats the figures, ComposeFpsImage rasterises them with whichever font opened, and
 * glDrawPixels puts the result in the corner. Text is composed on the CPU and kept between frames,
 * so most of the work happens only when a line changes. Time slept has to be reported through
 * Slept before the frame that ends the period.
 */
#include "xscreensaver/FpsOverlay.h"

#include <X11/Xft/Xft.h>
#include <GL/gl.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>

namespace hack {

namespace {

// Where the lines go: this far from the left and the bottom edge.
constexpr int Margin = 10;
// The built-in font: 5 by 7 glyphs, drawn at this many pixels a dot.
constexpr int BitmapWidth = 5, BitmapHeight = 7, BitmapScale = 2;

// Top row first, the leftmost dot in the highest of 5 bits.
struct TBitmapGlyph {
  char c;
  std::uint8_t rows[BitmapHeight];
};

// Each row is five dots: the top of '1' is 0x04, binary 00100, so only the middle dot is inked. A
// character missing here is drawn as a blank.
constexpr TBitmapGlyph BitmapGlyphs[] = {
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

class TBuiltInFont final : public TFpsFont {
 public:
  int Ascent() const override { return BitmapHeight * BitmapScale; }
  int Descent() const override { return 2 * BitmapScale; }
  const TGlyph& Glyph(char c) override {
    // Each glyph is built on first use. References into a std::map survive later insertions, so a
    // glyph handed out stays valid while others are added.
    auto [at, made] = glyphs_.try_emplace(c);
    if (!made) return at->second;
    TGlyph& glyph = at->second;
    // Five dots and one of spacing, 12 pixels. It is set before the search, so a character without
    // a glyph still moves the pen.
    glyph.advance = (BitmapWidth + 1) * BitmapScale;
    for (const TBitmapGlyph& g : BitmapGlyphs) {
      if (g.c != c) continue;
      glyph.width = BitmapWidth * BitmapScale;
      glyph.height = BitmapHeight * BitmapScale;
      // The bitmap's top is its full height above the baseline, so its last row rests on the
      // baseline.
      glyph.top = glyph.height;
      glyph.coverage.assign(static_cast<std::size_t>(glyph.width * glyph.height), 0);
      for (int y = 0; y < glyph.height; ++y) {
        for (int x = 0; x < glyph.width; ++x) {
          // Dividing by the scale repeats each dot in both directions: x of 4 and 5 both test 0x10
          // >> 2, the middle dot.
          if (g.rows[y / BitmapScale] & (0x10 >> (x / BitmapScale))) {
            glyph.coverage[static_cast<std::size_t>(y * glyph.width + x)] = 255;
          }
        }
      }
    }
    return glyph;  // a character it has no glyph of is a space
  }

 private:
  std::map<char, TGlyph> glyphs_;
};

// A font of fontconfig's, opened through Xft; its glyphs rendered by
// FreeType on this side of the connection, once each.
class TXftFont final : public TFpsFont {
 public:
  TXftFont(Display* display, XftFont* font) : display_(display), font_(font) {}
  ~TXftFont() override { XftFontClose(display_, font_); }
  int Ascent() const override { return font_->ascent; }
  int Descent() const override { return font_->descent; }
  const TGlyph& Glyph(char c) override {
    // The entry is made before rendering, so a character that fails to load is remembered as an
    // empty glyph of no width and is not tried again.
    auto [at, made] = glyphs_.try_emplace(c);
    if (!made) return at->second;
    TGlyph& glyph = at->second;
    FT_Face face = XftLockFace(font_);
    // The cast keeps a char above 127 from becoming a negative, hence huge, character code.
    if (face != nullptr && FT_Load_Char(face, static_cast<unsigned char>(c), FT_LOAD_RENDER) == 0) {
      const FT_GlyphSlot slot = face->glyph;
      const FT_Bitmap& bitmap = slot->bitmap;
      glyph.width = static_cast<int>(bitmap.width);
      glyph.height = static_cast<int>(bitmap.rows);
      glyph.left = slot->bitmap_left;
      glyph.top = slot->bitmap_top;
      // FreeType gives the advance in 64ths of a pixel; adding 32 rounds to the nearest: 608 (9.5
      // pixels) gives 10, 607 gives 9.
      glyph.advance = static_cast<int>((slot->advance.x + 32) >> 6);
      glyph.coverage.assign(static_cast<std::size_t>(glyph.width * glyph.height), 0);
      for (int y = 0; y < glyph.height; ++y) {
        // Rows are stepped by pitch, not width, because FreeType may pad them.
        const unsigned char* row = bitmap.buffer + y * bitmap.pitch;
        for (int x = 0; x < glyph.width; ++x) {
          const bool mono = bitmap.pixel_mode == FT_PIXEL_MODE_MONO;
          const std::uint8_t value =
              mono ? ((row[x / 8] & (0x80 >> (x % 8))) ? 255 : 0) : row[x];
          glyph.coverage[static_cast<std::size_t>(y * glyph.width + x)] = value;
        }
      }
    }
    // The face is unlocked whether or not the character loaded, to match each successful lock.
    if (face != nullptr) XftUnlockFace(font_);
    return glyph;
  }

 private:
  Display* display_;
  XftFont* font_;
  std::map<char, TGlyph> glyphs_;
};

// 9236 as "9,236".
std::string Grouped(std::uint64_t n) {
  const std::string digits = std::to_string(n);
  std::string grouped;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // A comma goes in wherever the digits still to come are a multiple of three: in 9236, at i =
    // 1, three are left. The test on i keeps one from leading, as in 236.
    if (i > 0 && (digits.size() - i) % 3 == 0) grouped += ',';
    grouped += digits[i];
  }
  return grouped;
}

int TextWidth(const std::string& text, TFpsFont& font) {
  int width = 0;
  for (char c : text) width += font.Glyph(c).advance;
  return width;
}

}  // namespace

bool TFpsCounter::Frame(TClock::time_point now) {
  // The first frame only sets the starting time. Sleep reported before it is dropped, as it
  // belongs to no measured period.
  if (!started_) {
    started_ = true;
    since_ = now;
    slept_ = 0;
    return false;
  }
  ++frames_;
  // With 30 frames and 0.92 s slept in 1.05 s, the rate is 28.6 and the load 100 × (1 − 0.92 /
  // 1.05), about 12.4%. Until a full second has passed the old figures stand.
  const double seconds = std::chrono::duration<double>(now - since_).count();
  if (seconds < 1.0) return false;
  fps_ = frames_ / seconds;
  // The clamp keeps the load from going below zero when the reported sleep adds up to more than
  // the time passed.
  load_ = std::clamp(100.0 * (1.0 - slept_ / seconds), 0.0, 100.0);
  measured_ = true;
  frames_ = 0;
  slept_ = 0;
  // The next period starts at the frame that ended this one, so no time falls between periods.
  since_ = now;
  return true;
}

TFpsLines FpsLines(const TFpsCounter& counter, std::uint64_t polygons) {
  char fps[32] = "-", load[32] = "-";
  if (counter.Measured()) {
    std::snprintf(fps, sizeof fps, "%.1f", counter.FramesPerSecond());
    std::snprintf(load, sizeof load, "%.1f%%", counter.LoadPercent());
  }
  TFpsLines lines{{"FPS:", fps}, {"Load:", load}};
  // A count of zero leaves the line out altogether, which also makes the image one line shorter.
  if (polygons > 0) lines.emplace_back("Polys:", Grouped(polygons));
  return lines;
}

std::unique_ptr<TFpsFont> MakeBuiltInFont() { return std::make_unique<TBuiltInFont>(); }

// The caller owns the font; the display has to stay open while the font is in use.
std::unique_ptr<TFpsFont> MakeXftFont(Display* display, int screen, int pixels) {
  const std::string name = "monospace:bold:pixelsize=" + std::to_string(pixels);
  XftFont* font = XftFontOpenName(display, screen, name.c_str());
  if (font == nullptr) return nullptr;
  return std::make_unique<TXftFont>(display, font);
}

TFpsImage ComposeFpsImage(const TFpsLines& lines, TFpsFont& font) {
  // One pixel all round for the outline.
  constexpr int Pad = 1;
  int labels = 0, values = 0;
  for (const auto& [label, value] : lines) {
    labels = std::max(labels, TextWidth(label, font));
    values = std::max(values, TextWidth(value, font));
  }
  // The values start one space after the widest label. In the built-in font "Polys:" is 72 pixels
  // wide, so they start 84 pixels after the labels do.
  const int valueX = labels + font.Glyph(' ').advance;
  const int lineHeight = font.Ascent() + font.Descent();
  TFpsImage image;
  image.width = 2 * Pad + valueX + values;
  image.height = 2 * Pad + static_cast<int>(lines.size()) * lineHeight;
  // The ink, top row first.
  std::vector<std::uint8_t> ink(static_cast<std::size_t>(image.width * image.height), 0);
  auto put = [&](const std::string& text, int x, int baseline) {
    for (char c : text) {
      const TGlyph& glyph = font.Glyph(c);
      for (int gy = 0; gy < glyph.height; ++gy) {
        const int y = baseline - glyph.top + gy;
        // Ink that a glyph puts outside the layout is cut off here and in the test on px, so it
        // cannot write past the buffer.
        if (y < 0 || y >= image.height) continue;
        for (int gx = 0; gx < glyph.width; ++gx) {
          const int px = x + glyph.left + gx;
          if (px < 0 || px >= image.width) continue;
          std::uint8_t& at = ink[static_cast<std::size_t>(y * image.width + px)];
          // The larger coverage wins where glyphs overlap; a sum could pass 255 and wrap.
          at = std::max(at, glyph.coverage[static_cast<std::size_t>(gy * glyph.width + gx)]);
        }
      }
      x += glyph.advance;
    }
  };
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // In the built-in font the baselines are at 15, 33 and 51: the pad, 18 for each line above,
    // and the ascent.
    const int baseline = Pad + static_cast<int>(i) * lineHeight + font.Ascent();
    put(lines[i].first, Pad, baseline);
    put(lines[i].second, Pad + valueX, baseline);
  }
  // White ink over a black outline: the ink grown by a pixel each way, and
  // solid wherever it is half inked or more, so that nothing under it
  // shows next to the white.
  image.rgba.resize(static_cast<std::size_t>(image.width * image.height) * 4);
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      int outline = 0;
      for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
          const int nx = x + dx, ny = y + dy;
          if (nx >= 0 && ny >= 0 && nx < image.width && ny < image.height) {
            outline = std::max<int>(outline, ink[static_cast<std::size_t>(ny * image.width + nx)]);
          }
        }
      }
      // Doubling makes coverage of 128 or more solid, while 100 gives a softer 200.
      outline = std::min(255, 2 * outline);
      const int white = ink[static_cast<std::size_t>(y * image.width + x)];
      // White laid over the outline: white 100 on outline 200 gives 100 + 155 × 200 / 255 = 221.
      // The outline is black and adds only to the alpha, so the premultiplied colour is just the
      // white coverage.
      const int alpha = white + (255 - white) * outline / 255;
      std::uint8_t* pixel =
          &image.rgba[static_cast<std::size_t>(((image.height - 1 - y) * image.width + x) * 4)];
      pixel[0] = pixel[1] = pixel[2] = static_cast<std::uint8_t>(white);
      pixel[3] = static_cast<std::uint8_t>(alpha);
    }
  }
  return image;
}

TFpsOverlay::TFpsOverlay(Display* display, int screen)
    : font_(MakeXftFont(display, screen, 18)) {
  // From here on font_ is never null, which Draw relies on.
  if (!font_) font_ = MakeBuiltInFont();
  const char* log = std::getenv("QUELLMOOR_FPS_LOG");
  log_ = log != nullptr && std::string(log) == "1";
}

TFpsOverlay::~TFpsOverlay() = default;

void TFpsOverlay::Draw(std::uint32_t width, std::uint32_t height, std::uint64_t polygons) {
  const bool measured = counter_.Frame(TFpsCounter::TClock::now());
  // The lines change only with new figures or another polygon count; in
  // every other frame the image made before is drawn again.
  if (measured || polygons != polygons_ || image_.rgba.empty()) {
    TFpsLines lines = FpsLines(counter_, polygons);
    // Printing is tied to a new measurement, so a change in the polygon count alone prints
    // nothing.
    if (measured && log_) {
      std::string text;
      for (const auto& [label, value] : lines) text += (text.empty() ? "" : " | ") + label + " " + value;
      std::fprintf(stderr, "quellmoor: fps: %s\n", text.c_str());
    }
    // New figures often format to the same text, and then the image is kept.
    if (lines != lines_ || image_.rgba.empty()) {
      image_ = ComposeFpsImage(lines, *font_);
      lines_ = std::move(lines);
    }
    polygons_ = polygons;
  }

  // The scene's state is saved here and put back at the end. The client push covers the pixel
  // unpacking settings, which the first one does not.
  glPushAttrib(GL_ALL_ATTRIB_BITS);
  glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
  // Pixels from glDrawPixels pass through texturing, fog and the fragment tests like any others,
  // so what the scene left enabled would recolour or reject them.
  glDisable(GL_TEXTURE_2D);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_LIGHTING);
  glDisable(GL_FOG);
  glDisable(GL_ALPHA_TEST);
  glDisable(GL_SCISSOR_TEST);
  glEnable(GL_BLEND);
  glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);  // the colour is premultiplied
  glViewport(0, 0, static_cast<GLsizei>(width), static_cast<GLsizei>(height));
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  // One unit is one pixel with the origin at the lower left, so the raster position below is
  // Margin pixels from both edges.
  glOrtho(0, width, 0, height, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  // A row length of 0 means rows as wide as the image, matching how the pixels are packed.
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  glPixelZoom(1.0f, 1.0f);
  glRasterPos2i(Margin, Margin);
  glDrawPixels(image_.width, image_.height, GL_RGBA, GL_UNSIGNED_BYTE, image_.rgba.data());
  // The matrices are popped by hand, each in its own mode, because the attribute stack saves the
  // matrix mode but not the matrices.
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glPopClientAttrib();
  glPopAttrib();
}

}  // namespace hack
