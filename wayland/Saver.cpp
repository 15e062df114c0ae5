/*
 * Keeps the views that show the scene and turns what the compositor and the user do into one end
 * reason. The constructor builds the views and then registers with the client, whose callbacks add
 * and drop views, judge keys and buttons and feed the keyboard watch. DrawDue drops closed views,
 * draws the others and checks the deadline for being shown; NextDue tells when to call it again.
 * The outcome is left in end_ for the caller to read, and drawing does not stop by itself once it
 * is set.
 */
#include "wayland/Saver.h"

#include <linux/input-event-codes.h>

#include <algorithm>

namespace wayland {

TSaver::TSaver(TWaylandClient& client, const TEgl& egl, const framework::TScenePictures& pictures,
               bool window, unsigned delayMicroseconds)
    : client_(client),
      egl_(egl),
      pictures_(pictures),
      role_(window ? TRole::Window : client.LayerShell() ? TRole::Layer : TRole::FullScreen),
      delay_(delayMicroseconds),
      outputEventsSeen_(client.OutputEvents()) {
  if (role_ != TRole::Window) {
    for (auto& [name, output] : client.Outputs()) {
      if (output->done) OutputAdded(*output);
    }
  }
  // A window, or a toplevel on the output the compositor gives where it
  // has told of none.
  if (views_.empty() && role_ != TRole::Layer) {
    // A Layer view cannot be made this way: its constructor reads the output it is given, which is
    // null here.
    views_.push_back(std::make_unique<TOutputView>(client, egl, pictures, role_, nullptr, delay_));
  }
  client.SetHidePointer(role_ != TRole::Window);
  client.SetListener(this);
}

TSaver::~TSaver() {
  client_.SetListener(nullptr);
  client_.SetHidePointer(false);
  // A pending callback holds a pointer to this object, so it must not outlive it.
  if (sync_) wl_callback_destroy(sync_);
  views_.clear();
  // The surfaces go from the screen now, not at the next request.
  wl_display_flush(client_.Display());
}

void TSaver::OutputAdded(TOutput& output) {
  if (role_ == TRole::Window) return;
  views_.push_back(std::make_unique<TOutputView>(client_, egl_, pictures_, role_, &output, delay_));
}

void TSaver::OutputRemoved(TOutput& output) {
  // Its surface goes with it; the others draw on.
  std::erase_if(views_, [&](const auto& view) {
    if (view->Output() != &output) return false;
    // The watch is told while the view, and so its surface pointer, still exists; returning true
    // destroys both.
    keyboard_.Removed(view->Surface());
    return true;
  });
}

void TSaver::OutputChanged(TOutput&) {
  for (const auto& view : views_) view->ScaleChanged();
}

void TSaver::DrawDue(TClock::time_point now) {
  std::erase_if(views_, [&](const auto& view) {
    if (!view->Closed()) return false;
    // A closed layer surface is merely dropped, and the saver runs on with the views left; a
    // closed toplevel ends it.
    if (role_ != TRole::Layer) end_ = TEnd::Closed;
    keyboard_.Removed(view->Surface());
    return true;
  });
  for (const auto& view : views_) view->DrawIfDue(now);
  CheckShown(now);
  // Stored last, so a leave that arrives between two calls is compared with the count from before
  // its burst.
  outputEventsSeen_ = client_.OutputEvents();
}

void TSaver::CheckShown(TClock::time_point now) {
  if (!shown_) {
    shown_ = std::any_of(views_.begin(), views_.end(),
                         [](const auto& view) { return view->Shown(); });
    // With first frames at 10.0 s and 10.3 s and no view shown, this is due at 11.0 s. An end
    // already set, such as Closed, is kept.
    const auto due = ShownDue();
    if (due && now >= *due && end_ == TEnd::Running) end_ = TEnd::NotShown;
  }
  // Another program holding the keyboard (a lock) keeps it from coming.
  if (!checkedFirstAsk_ && std::any_of(views_.begin(), views_.end(), [](const auto& view) {
        return view->AskedForKeyboard();
      })) {
    checkedFirstAsk_ = true;
    CheckKeyboard();
  }
}

std::optional<TClock::time_point> TSaver::ShownDue() const {
  // A window is only tried: out of sight on another workspace, it waits.
  if (role_ == TRole::Window || shown_) return std::nullopt;
  std::optional<TClock::time_point> first;
  for (const auto& view : views_) {
    const auto frame = view->FirstFrame();
    if (frame && (!first || *frame < *first)) first = frame;
  }
  if (!first) return std::nullopt;
  return *first + NotShownSeconds;
}

std::optional<TClock::time_point> TSaver::NextDue() const {
  // Views waiting for a frame callback report no time, so without this deadline the caller could
  // sleep past it.
  std::optional<TClock::time_point> next = ShownDue();
  for (const auto& view : views_) {
    const auto due = view->NextDue();
    if (due && (!next || *due < *next)) next = due;
  }
  return next;
}

bool TSaver::Ours(wl_surface* surface) const {
  return std::any_of(views_.begin(), views_.end(),
                     [&](const auto& view) { return view->Surface() == surface; });
}

void TSaver::KeyPressed(const TKeyPress& press) {
  if (role_ == TRole::Window) {
    const bool quit = press.symbol == XKB_KEY_q || press.symbol == XKB_KEY_Q ||
                      press.symbol == XKB_KEY_Escape ||
                      (press.control && (press.symbol == XKB_KEY_c || press.symbol == XKB_KEY_C));
    if (quit) end_ = TEnd::Input;
    return;
  }
  // Any key but a plain Tab, as on Windows.
  const bool plainTab = press.symbol == XKB_KEY_Tab && !press.control && !press.otherModifiers;
  if (!plainTab) end_ = TEnd::Input;
}

void TSaver::ButtonPressed(std::uint32_t button) {
  if (role_ == TRole::Window) return;
  if (button == BTN_LEFT || button == BTN_RIGHT || button == BTN_MIDDLE) end_ = TEnd::Input;
}

void TSaver::KeyboardEntered(wl_surface* surface) {
  if (Ours(surface)) keyboard_.Entered(surface);
}

void TSaver::KeyboardLeft(wl_surface* surface) {
  // Not filtered by Ours, unlike the enter: the view may already be gone when the leave comes.
  keyboard_.Left(surface, client_.OutputEvents() != outputEventsSeen_);
  CheckKeyboard();
}

void TSaver::CheckKeyboard() {
  // One sync at a time: a set sync_ means an answer is still on its way.
  if (role_ == TRole::Window || sync_) return;
  static const wl_callback_listener listener = {.done = Synced};
  sync_ = wl_display_sync(client_.Display());
  wl_callback_add_listener(sync_, &listener, this);
}

void TSaver::Synced(void* data, wl_callback* callback, std::uint32_t) {
  TSaver& self = *static_cast<TSaver*>(data);
  wl_callback_destroy(callback);
  self.sync_ = nullptr;
  // The watch is asked first, so it gets each sync even when an end is already set.
  if (self.keyboard_.Synced(self.client_.HasKeyboard()) && self.end_ == TEnd::Running) {
    self.end_ = TEnd::KeyboardLost;
  }
}

}  // namespace wayland
