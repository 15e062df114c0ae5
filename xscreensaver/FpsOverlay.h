// TFpsOverlay: what XScreenSaver's GL hacks show with -fps, in the lower
// left corner, the values aligned:
//   FPS:   28.6
//   Load:  12.3%
//   Polys: 9,236
// in white with a one-pixel black outline and no box, drawn into the back
// buffer just before it is presented.
//
// Does: count the frames presented and, once a second or more has passed,
// work out the rate and the load over that time ("Load" is the share of
// the time the hack did not sleep: 100 × (1 − slept ÷ passed), so never
// over 100%); show the polygons of the last frame, when there are some;
// draw with a real font (Xft's monospace bold, from fontconfig), or, where
// none opens, with a small built-in one; leave the GL state as it found it.
// Under QUELLMOOR_FPS_LOG=1 (for the tests) it also prints the figures to
// standard error each time they change, as "quellmoor: fps: FPS: 28.6 |
// Load: 12.3% | Polys: 9,236".
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// Xlib's display, without Xlib's macros here.
struct _XDisplay;

namespace hack {

// Rate and load over the last whole second or more, counted as frames are
// presented: the first frame starts the count, and each later one ends
// the time since the one before.
class TFpsCounter {
 public:
  using TClock = std::chrono::steady_clock;
  void Slept(double seconds) { slept_ += seconds; }
  // Counts one frame; true when the figures are new.
  bool Frame(TClock::time_point now);
  bool Measured() const { return measured_; }
  double FramesPerSecond() const { return fps_; }
  double LoadPercent() const { return load_; }

 private:
  bool started_ = false;
  TClock::time_point since_;
  double slept_ = 0;
  int frames_ = 0;
  double fps_ = 0, load_ = 0;
  bool measured_ = false;
};

// (label, value) of each line; before the first second the rate and the
// load are "-".
using TFpsLines = std::vector<std::pair<std::string, std::string>>;
TFpsLines FpsLines(const TFpsCounter& counter, std::uint64_t polygons);

// A font's glyph, as coverage: 0 nothing, 255 all ink.
struct TGlyph {
  int width = 0, height = 0;
  int left = 0, top = 0;  // of the bitmap from the pen, top up from the baseline
  int advance = 0;
  std::vector<std::uint8_t> coverage;  // rows top first
};

class TFpsFont {
 public:
  virtual ~TFpsFont() = default;
  virtual int Ascent() const = 0;
  virtual int Descent() const = 0;
  // The glyph of an ASCII character (a space has no ink).
  virtual const TGlyph& Glyph(char c) = 0;
};

// The built-in font: 5 by 7 glyphs at twice their size, for a machine with
// no font that fontconfig can open.
std::unique_ptr<TFpsFont> MakeBuiltInFont();
// Xft's monospace bold at `pixels` high; null if none opens.
std::unique_ptr<TFpsFont> MakeXftFont(_XDisplay* display, int screen, int pixels);

// The lines laid out and outlined, ready for glDrawPixels: RGBA with the
// colour premultiplied by its alpha, the bottom row first.
struct TFpsImage {
  int width = 0, height = 0;
  std::vector<std::uint8_t> rgba;
};
TFpsImage ComposeFpsImage(const TFpsLines& lines, TFpsFont& font);

class TFpsOverlay {
 public:
  TFpsOverlay(_XDisplay* display, int screen);
  ~TFpsOverlay();
  void Slept(double seconds) { counter_.Slept(seconds); }
  // Counts one frame of `polygons` and draws the lines into the current GL
  // context.
  void Draw(std::uint32_t width, std::uint32_t height, std::uint64_t polygons);

 private:
  std::unique_ptr<TFpsFont> font_;
  TFpsCounter counter_;
  bool log_ = false;
  TFpsLines lines_;
  std::uint64_t polygons_ = 0;  // of the last frame
  TFpsImage image_;
};

}  // namespace hack
