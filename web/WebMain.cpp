// The entry points the page's script calls (web/page.js): start the scene
// with the two pictures it fetched, and count the frames presented.
#include <emscripten.h>

#include <cstddef>
#include <cstdint>
#include <memory>

#include "framework/core/DIB.h"
#include "web/WebClock.h"
#include "web/WebPage.h"

namespace {

std::unique_ptr<web::TWebPage> page;

void AnimationFrame() { page->Frame(); }

}  // namespace

extern "C" {

// Starts drawing on the canvas #canvas, at every animation frame, with the
// bytes of tex1.bmp and tex2.bmp (the caller's, freed after the call); the
// clock pinned at pinnedClockMs when that is 0 or more. 1 when the scene
// runs, 0 when the canvas gives no WebGL context.
EMSCRIPTEN_KEEPALIVE int quellmoor_start(const std::uint8_t* ground, std::size_t groundSize,
                                         const std::uint8_t* sky, std::size_t skySize,
                                         double pinnedClockMs) {
  if (page) return 1;
  // The pictures first: one that is no picture stops the start (an
  // exception, which reaches the page's script) before the display listens
  // to the page's events.
  framework::TDIB groundPicture, skyPicture;
  groundPicture.LoadFromFile(ground, groundSize);
  skyPicture.LoadFromFile(sky, skySize);
  std::unique_ptr<web::TWebDisplay> display = web::TWebDisplay::Open("#canvas");
  if (!display) return 0;
  if (pinnedClockMs >= 0) {
    web::PinWebClock(static_cast<std::uint32_t>(static_cast<std::uint64_t>(pinnedClockMs)));
  }
  page = std::make_unique<web::TWebPage>(std::move(display), groundPicture, skyPicture);
  // 0 frames a second: on requestAnimationFrame.
  emscripten_set_main_loop(AnimationFrame, 0, 0);
  return 1;
}

EMSCRIPTEN_KEEPALIVE std::uint32_t quellmoor_frames() {
  return page ? page->FramesPresented() : 0;
}

}  // extern "C"
