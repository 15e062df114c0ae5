/*
 * Turns the compositor's events into a few calls on one listener. The constructor connects,
 * registers for the registry's globals and waits through two round trips, so what is announced by
 * then is bound before a listener can be set; a caller finds those outputs in Outputs(), not
 * through OutputAdded. The static callbacks get the client back from libwayland's data pointer and
 * update its fields. Outputs arrive through Global, AddOutput and OutputDone and leave through
 * GlobalRemove. Keys depend on order: Keymap builds the xkb state, Modifiers updates it, Key reads
 * it.
 */
#include "wayland/WaylandClient.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <stdexcept>

#include "ext-idle-notify-v1-client-protocol.h"
#include "fractional-scale-v1-client-protocol.h"
#include "idle-client-protocol.h"
#include "viewporter-client-protocol.h"
#include "wayland/AnswerDeadline.h"
#include "wayland/Connection.h"
#include "wayland/WaylandLog.h"
#include "wlr-layer-shell-unstable-v1-client-protocol.h"
#include "xdg-shell-client-protocol.h"

namespace wayland {

namespace {

// Valid only for listeners registered with the client itself as their data, as those calling it
// here are.
TWaylandClient& Of(void* data) { return *static_cast<TWaylandClient*>(data); }

// Asks for the lower of the two versions: a seat offered at 7 and wanted at 5 is bound at 5, one
// offered at 3 is bound at 3. Above the offered version the bind is a protocol error; above the
// wanted one, events could come for which the listener tables have no handler, and libwayland
// aborts on those.
template <typename T>
T* Bind(wl_registry* registry, std::uint32_t name, const wl_interface* interface,
        std::uint32_t offered, std::uint32_t wanted) {
  return static_cast<T*>(wl_registry_bind(registry, name, interface, std::min(offered, wanted)));
}

// The pong must carry the ping's own serial; a client that leaves pings unanswered may be treated
// as hung.
void Ping(void*, xdg_wm_base* base, std::uint32_t serial) { xdg_wm_base_pong(base, serial); }
const xdg_wm_base_listener WmBaseListener = {.ping = Ping};

// Whether a keymap of `size` bytes lies within its file: mapped past the
// file's end, its reading would fault (SIGBUS). One that does not is
// refused in one line, once.
bool KeymapFits(int fd, std::uint32_t size) {
  struct stat file {};
  // The sign is tested before the cast, since a negative size made unsigned would pass for a huge
  // file. A size equal to the file's fits: 4096 of 4096 is taken, 4097 is not. A failed fstat
  // counts as not fitting.
  if (fstat(fd, &file) == 0 && file.st_size >= 0 && std::uint64_t(file.st_size) >= size) return true;
  static bool said = false;
  SayOnce(said, "the compositor's keymap is said to have " + std::to_string(size) +
                    " bytes, more than its file's " + std::to_string(file.st_size) +
                    "; keys are read without it");
  return false;
}

// The most outputs covered: more than any real desk has, so that a
// compositor's thousand outputs cannot cost a thousand drawing contexts.
constexpr std::size_t MaxOutputs = 16;

}  // namespace

TWaylandClient::TWaylandClient() {
  display_ = ConnectToCompositor();
  // Made before any event is dispatched, because Keymap compiles with it and may run during the
  // round trips below.
  xkb_ = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
  registry_ = wl_display_get_registry(display_);
  // The listener has to be in place before the first round trip dispatches events, or the
  // announced globals would be lost.
  wl_registry_add_listener(registry_, &RegistryListener, this);
  // The globals, then what they tell at once (outputs' scales, the seat's
  // capabilities).
  const bool inTime = AnsweredInTime(display_, [this] {
    // The first trip delivers the globals, and Global sends the binds while it runs; the second
    // waits until the compositor has handled those binds and sent their first events. It is
    // skipped when the first fails.
    if (wl_display_roundtrip(display_) >= 0) wl_display_roundtrip(display_);
  });
  if (!inTime) throw std::runtime_error(NoAnswerLine());
  // The round trips' results are not passed out of the lambda, so a connection that broke in time
  // is found here.
  if (const std::string failure = ConnectionFailure(display_); !failure.empty()) {
    throw std::runtime_error(failure);
  }
}

// The display goes last, because the other Wayland objects are proxies on its connection. The
// listener is not told of the outputs that go here.
TWaylandClient::~TWaylandClient() {
  if (keyState_) xkb_state_unref(keyState_);
  if (keymap_) xkb_keymap_unref(keymap_);
  if (keyboard_) wl_keyboard_destroy(keyboard_);
  if (pointer_) wl_pointer_destroy(pointer_);
  // TOutput does not destroy its wl_output, so this must happen before the map is cleared.
  for (auto& [name, output] : outputs_) wl_output_destroy(output->output);
  outputs_.clear();
  if (seat_) wl_seat_destroy(seat_);
  if (fractionalScale_) wp_fractional_scale_manager_v1_destroy(fractionalScale_);
  if (viewporter_) wp_viewporter_destroy(viewporter_);
  if (idleNotifier_) ext_idle_notifier_v1_destroy(idleNotifier_);
  if (kdeIdle_) org_kde_kwin_idle_destroy(kdeIdle_);
  if (layerShell_) zwlr_layer_shell_v1_destroy(layerShell_);
  if (wmBase_) xdg_wm_base_destroy(wmBase_);
  if (compositor_) wl_compositor_destroy(compositor_);
  if (registry_) wl_registry_destroy(registry_);
  if (xkb_) xkb_context_unref(xkb_);
  wl_display_disconnect(display_);
}

// A linear search, short because at most MaxOutputs are held. The result stays valid until
// GlobalRemove takes the output: the map holds pointers, so adding others does not move it.
TOutput* TWaylandClient::OutputOf(wl_output* output) {
  for (auto& [name, known] : outputs_) {
    if (known->output == output) return known.get();
  }
  return nullptr;
}

// The listeners' tables are filled in member by member from zeroed ones:
// newer libwayland headers add members, for events of versions newer than
// those bound, which never come.

// --- the registry --------------------------------------------------------------

const wl_registry_listener TWaylandClient::RegistryListener = {.global = Global,
                                                               .global_remove = GlobalRemove};

void TWaylandClient::Global(void* data, wl_registry* registry, std::uint32_t name,
                            const char* interface, std::uint32_t version) {
  TWaylandClient& self = Of(data);
  // As a string_view, so that the comparisons below are of the text and not of pointers. An
  // interface that matches no branch is ignored.
  const std::string_view kind = interface;
  if (kind == wl_compositor_interface.name) {
    self.compositor_ = Bind<wl_compositor>(registry, name, &wl_compositor_interface, version, 4);
  } else if (kind == xdg_wm_base_interface.name) {
    self.wmBase_ = Bind<xdg_wm_base>(registry, name, &xdg_wm_base_interface, version, 1);
    xdg_wm_base_add_listener(self.wmBase_, &WmBaseListener, &self);
  } else if (kind == zwlr_layer_shell_v1_interface.name) {
    self.layerShell_ =
        Bind<zwlr_layer_shell_v1>(registry, name, &zwlr_layer_shell_v1_interface, version, 4);
  } else if (kind == ext_idle_notifier_v1_interface.name) {
    self.idleNotifier_ =
        Bind<ext_idle_notifier_v1>(registry, name, &ext_idle_notifier_v1_interface, version, 1);
  } else if (kind == org_kde_kwin_idle_interface.name) {
    self.kdeIdle_ = Bind<org_kde_kwin_idle>(registry, name, &org_kde_kwin_idle_interface, version, 1);
  } else if (kind == wp_viewporter_interface.name) {
    self.viewporter_ = Bind<wp_viewporter>(registry, name, &wp_viewporter_interface, version, 1);
  } else if (kind == wp_fractional_scale_manager_v1_interface.name) {
    self.fractionalScale_ = Bind<wp_fractional_scale_manager_v1>(
        registry, name, &wp_fractional_scale_manager_v1_interface, version, 1);
  } else if (kind == wl_seat_interface.name && self.seat_ == nullptr) {
    self.seat_ = Bind<wl_seat>(registry, name, &wl_seat_interface, version, 5);
    wl_seat_add_listener(self.seat_, &SeatListener, &self);
  } else if (kind == wl_output_interface.name) {
    self.AddOutput(name, version);
  }
}

void TWaylandClient::AddOutput(std::uint32_t name, std::uint32_t version) {
  // Also reached from GlobalRemove, after a place has come free. With 16 bound, the 17th is only
  // noted with its version, so that it can be bound later; it does not count in outputEvents_
  // until then.
  if (outputs_.size() >= MaxOutputs) {
    // Held back until one of those covered goes.
    withheldOutputs_[name] = version;
    static bool said = false;
    SayOnce(said, "the compositor has more than " + std::to_string(MaxOutputs) +
                      " outputs; the saver covers " + std::to_string(MaxOutputs) + " of them");
    return;
  }
  ++outputEvents_;
  auto output = std::make_unique<TOutput>();
  output->name = name;
  output->output = Bind<wl_output>(registry_, name, &wl_output_interface, version, 3);
  wl_output_add_listener(output->output, &OutputListener, this);
  // The map must hold the output before its events are dispatched, since OutputScale and
  // OutputDone find it through OutputOf.
  TOutput& added = *(outputs_[name] = std::move(output));
  // Reported when its first description is done (OutputDone); an output
  // of version 1 has no done, and its description is all there is.
  if (wl_output_get_version(added.output) < WL_OUTPUT_DONE_SINCE_VERSION) {
    added.done = true;
    if (listener_) listener_->OutputAdded(added);
  }
}

void TWaylandClient::GlobalRemove(void* data, wl_registry*, std::uint32_t name) {
  TWaylandClient& self = Of(data);
  // A withheld output was never bound, counted or reported, so forgetting it is all there is to
  // do.
  if (self.withheldOutputs_.erase(name) > 0) return;
  const auto found = self.outputs_.find(name);
  // The registry withdraws globals of every kind by number; those that are not outputs end here.
  if (found == self.outputs_.end()) return;
  ++self.outputEvents_;
  // Taken out of the map first, so that the listener no longer finds it in Outputs(), while the
  // object itself lives to the end of this function.
  std::unique_ptr<TOutput> output = std::move(found->second);
  self.outputs_.erase(found);
  // One whose description never finished was not announced, so its going is not either. The
  // wl_output is destroyed only afterwards and can still be used during the call.
  if (output->done && self.listener_) self.listener_->OutputRemoved(*output);
  wl_output_destroy(output->output);
  if (!self.withheldOutputs_.empty()) {
    // The pair is copied, not referenced, because the entry is erased before AddOutput uses it.
    // One output went, so one is taken: the one with the lowest registry name.
    const auto [next, version] = *self.withheldOutputs_.begin();
    self.withheldOutputs_.erase(self.withheldOutputs_.begin());
    self.AddOutput(next, version);
  }
}

// --- outputs ---------------------------------------------------------------------

const wl_output_listener TWaylandClient::OutputListener = [] {
  wl_output_listener listener{};
  listener.geometry = [](void*, wl_output*, std::int32_t, std::int32_t, std::int32_t,
                         std::int32_t, std::int32_t, const char*, const char*, std::int32_t) {};
  listener.mode = [](void*, wl_output*, std::uint32_t, std::int32_t, std::int32_t,
                     std::int32_t) {};
  listener.done = OutputDone;
  listener.scale = OutputScale;
  return listener;
}();

void TWaylandClient::OutputScale(void* data, wl_output* output, std::int32_t factor) {
  TWaylandClient& self = Of(data);
  // Only stored here; the listener hears of it at the done event that closes the group of changes.
  // A factor of 0 or less becomes 1, so the scale can be used as a divisor.
  if (TOutput* known = self.OutputOf(output)) known->scale = std::max(factor, 1);
}

void TWaylandClient::OutputDone(void* data, wl_output* output) {
  TWaylandClient& self = Of(data);
  TOutput* known = self.OutputOf(output);
  if (known == nullptr) return;
  const bool first = !known->done;
  // Set even when nobody listens, so a listener set later gets OutputChanged, not OutputAdded, for
  // this output.
  known->done = true;
  if (!self.listener_) return;
  if (first) {
    self.listener_->OutputAdded(*known);
  } else {
    // Any later done leads here, whatever part of the description changed, so the scale may be the
    // same as before.
    self.listener_->OutputChanged(*known);
  }
}

// --- the seat ----------------------------------------------------------------------

const wl_seat_listener TWaylandClient::SeatListener = [] {
  wl_seat_listener listener{};
  listener.capabilities = Capabilities;
  listener.name = [](void*, wl_seat*, const char*) {};
  return listener;
}();

// Each event gives the whole set of capabilities, which is compared with the devices held, so a
// repeated event does nothing. If keyboard and pointer are followed by pointer alone, the keyboard
// is let go and the pointer stays.
void TWaylandClient::Capabilities(void* data, wl_seat* seat, std::uint32_t capabilities) {
  TWaylandClient& self = Of(data);
  const bool keyboard = capabilities & WL_SEAT_CAPABILITY_KEYBOARD;
  const bool pointer = capabilities & WL_SEAT_CAPABILITY_POINTER;
  if (keyboard && !self.keyboard_) {
    self.keyboard_ = wl_seat_get_keyboard(seat);
    wl_keyboard_add_listener(self.keyboard_, &KeyboardListener, &self);
  } else if (!keyboard && self.keyboard_) {
    // Released where the seat's version has the request, else let go of.
    if (wl_keyboard_get_version(self.keyboard_) >= WL_KEYBOARD_RELEASE_SINCE_VERSION) {
      wl_keyboard_release(self.keyboard_);
    } else {
      wl_keyboard_destroy(self.keyboard_);
    }
    // Cleared so that HasKeyboard turns false and a keyboard that comes back is fetched anew.
    self.keyboard_ = nullptr;
  }
  if (pointer && !self.pointer_) {
    self.pointer_ = wl_seat_get_pointer(seat);
    wl_pointer_add_listener(self.pointer_, &PointerListener, &self);
  } else if (!pointer && self.pointer_) {
    if (wl_pointer_get_version(self.pointer_) >= WL_POINTER_RELEASE_SINCE_VERSION) {
      wl_pointer_release(self.pointer_);
    } else {
      wl_pointer_destroy(self.pointer_);
    }
    self.pointer_ = nullptr;
  }
}

const wl_keyboard_listener TWaylandClient::KeyboardListener = [] {
  wl_keyboard_listener listener{};
  listener.keymap = Keymap;
  listener.enter = KeyboardEnter;
  listener.leave = KeyboardLeave;
  listener.key = Key;
  listener.modifiers = Modifiers;
  listener.repeat_info = [](void*, wl_keyboard*, std::int32_t, std::int32_t) {};
  return listener;
}();

// Replaces the keymap and its state together, and only once the new one has compiled; if the
// mapping or the compiling fails, or the format is another, the old pair stays in use. The
// descriptor belongs to the receiver, so each path leads to the close at the end.
void TWaylandClient::Keymap(void* data, wl_keyboard*, std::uint32_t format, std::int32_t fd,
                            std::uint32_t size) {
  TWaylandClient& self = Of(data);
  if (format == WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1 && size > 0 && !KeymapFits(fd, size)) {
    // Keys are then told as without a keymap: any ends the saver.
    if (self.keyState_) xkb_state_unref(self.keyState_);
    if (self.keymap_) xkb_keymap_unref(self.keymap_);
    self.keyState_ = nullptr;
    self.keymap_ = nullptr;
  } else if (format == WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1 && size > 0) {
    void* text = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    if (text != MAP_FAILED) {
      // The length is bounded by strnlen because the announced size usually counts a closing zero
      // byte, which is not part of the text, and because the text might lack one. The compiled
      // keymap does not refer to the mapping, which can go right after.
      xkb_keymap* keymap = xkb_keymap_new_from_buffer(
          self.xkb_, static_cast<const char*>(text), strnlen(static_cast<const char*>(text), size),
          XKB_KEYMAP_FORMAT_TEXT_V1, XKB_KEYMAP_COMPILE_NO_FLAGS);
      munmap(text, size);
      if (keymap) {
        if (self.keyState_) xkb_state_unref(self.keyState_);
        if (self.keymap_) xkb_keymap_unref(self.keymap_);
        self.keymap_ = keymap;
        // A new state has no modifiers active; the next Modifiers event fills them in.
        self.keyState_ = xkb_state_new(keymap);
      }
    }
  }
  close(fd);
}

void TWaylandClient::KeyboardEnter(void* data, wl_keyboard*, std::uint32_t, wl_surface* surface,
                                   wl_array*) {
  // The keys already down when the focus came are not presses made here.
  TWaylandClient& self = Of(data);
  // libwayland passes a null surface when the program has already destroyed it while the event was
  // on its way.
  if (self.listener_ && surface) self.listener_->KeyboardEntered(surface);
}

void TWaylandClient::KeyboardLeave(void* data, wl_keyboard*, std::uint32_t, wl_surface* surface) {
  TWaylandClient& self = Of(data);
  if (self.listener_ && surface) self.listener_->KeyboardLeft(surface);
}

void TWaylandClient::Key(void* data, wl_keyboard*, std::uint32_t, std::uint32_t, std::uint32_t key,
                         std::uint32_t state) {
  TWaylandClient& self = Of(data);
  // Releases are dropped, so a key pressed elsewhere and let go here does nothing.
  if (state != WL_KEYBOARD_KEY_STATE_PRESSED || !self.listener_) return;
  // Without a key state the press is still reported, with no symbol and no modifiers.
  TKeyPress press;
  if (self.keyState_) {
    // XKB's key codes are the evdev codes the protocol gives, plus 8.
    press.symbol = xkb_state_key_get_one_sym(self.keyState_, key + 8);
    const auto active = [&](const char* name) {
      // The call gives 1 for active, 0 for inactive and -1 for a name the keymap lacks, so the
      // test must be for more than 0.
      return xkb_state_mod_name_is_active(self.keyState_, name, XKB_STATE_MODS_EFFECTIVE) > 0;
    };
    press.control = active(XKB_MOD_NAME_CTRL);
    // Caps Lock and Num Lock are left out, so a press under them still counts as plain.
    press.otherModifiers = active(XKB_MOD_NAME_SHIFT) || active(XKB_MOD_NAME_ALT) ||
                           active(XKB_MOD_NAME_LOGO);
  }
  self.listener_->KeyPressed(press);
}

void TWaylandClient::Modifiers(void* data, wl_keyboard*, std::uint32_t, std::uint32_t depressed,
                               std::uint32_t latched, std::uint32_t locked, std::uint32_t group) {
  TWaylandClient& self = Of(data);
  // The compositor's masks replace the state's instead of adding to it. The two zeros are the
  // depressed and latched layouts; the group goes in as the locked one.
  if (self.keyState_) xkb_state_update_mask(self.keyState_, depressed, latched, locked, 0, 0, group);
}

const wl_pointer_listener TWaylandClient::PointerListener = [] {
  wl_pointer_listener listener{};
  listener.enter = PointerEnter;
  listener.leave = [](void*, wl_pointer*, std::uint32_t, wl_surface*) {};
  listener.motion = [](void*, wl_pointer*, std::uint32_t, wl_fixed_t, wl_fixed_t) {};
  listener.button = Button;
  listener.axis = [](void*, wl_pointer*, std::uint32_t, std::uint32_t, wl_fixed_t) {};
  // These four events come with version 5, the highest the seat is bound at, and need handlers
  // even though nothing is done with them.
  listener.frame = [](void*, wl_pointer*) {};
  listener.axis_source = [](void*, wl_pointer*, std::uint32_t) {};
  listener.axis_stop = [](void*, wl_pointer*, std::uint32_t, std::uint32_t) {};
  listener.axis_discrete = [](void*, wl_pointer*, std::uint32_t, std::int32_t) {};
  return listener;
}();

void TWaylandClient::PointerEnter(void* data, wl_pointer* pointer, std::uint32_t serial,
                                  wl_surface*, wl_fixed_t, wl_fixed_t) {
  // No cursor surface: none is shown while the pointer is over ours.
  if (Of(data).hidePointer_) wl_pointer_set_cursor(pointer, serial, nullptr, 0, 0);
}

void TWaylandClient::Button(void* data, wl_pointer*, std::uint32_t, std::uint32_t,
                            std::uint32_t button, std::uint32_t state) {
  TWaylandClient& self = Of(data);
  // Only the press is passed on; motion and scrolling have empty handlers and never reach the
  // listener.
  if (state == WL_POINTER_BUTTON_STATE_PRESSED && self.listener_) {
    self.listener_->ButtonPressed(button);
  }
}

}  // namespace wayland
