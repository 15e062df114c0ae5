// TWaylandClient: the connection to the compositor and what it offers: the
// globals the program binds, the outputs as they come and go, and the
// seat's keyboard and pointer, read into the few facts the saver acts on.
//
// Does: bind wl_compositor, xdg_wm_base (answering its pings),
// zwlr_layer_shell_v1, ext_idle_notifier_v1, KDE's org_kde_kwin_idle,
// wp_viewporter and wp_fractional_scale_manager_v1 where offered; follow
// each wl_output's integer scale (an output of version 1, which has no
// done, is complete as it comes); read keys through the seat's keymap
// (xkbcommon), so that a key is told by its symbol whatever the layout, a
// keymap said to be larger than its file refused; hide the pointer over
// the program's surfaces where asked; ask only for what the versions bound
// have.
// Deliberately does not: repeat keys, bind more than the first seat, or
// cover more than 16 outputs (the rest are held back, and taken as those
// go).
#pragma once

#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>

struct xdg_wm_base;
struct zwlr_layer_shell_v1;
struct ext_idle_notifier_v1;
struct org_kde_kwin_idle;
struct wp_viewporter;
struct wp_fractional_scale_manager_v1;

namespace wayland {

struct TOutput {
  wl_output* output = nullptr;
  std::uint32_t name = 0;  // the registry's
  std::int32_t scale = 1;  // wl_output.scale
  bool done = false;       // its first description is complete
};

// A key pressed, as the saver's rules need it.
struct TKeyPress {
  xkb_keysym_t symbol = XKB_KEY_NoSymbol;
  bool control = false;
  bool otherModifiers = false;  // Shift, Alt, Super held
};

// What the client reports, to the saver or the idle wait.
class TClientListener {
 public:
  virtual ~TClientListener() = default;
  virtual void OutputAdded(TOutput&) {}
  virtual void OutputRemoved(TOutput&) {}
  virtual void OutputChanged(TOutput&) {}  // its scale changed
  virtual void KeyPressed(const TKeyPress&) {}
  virtual void ButtonPressed(std::uint32_t /*button, linux/input-event-codes.h*/) {}
  // The keyboard's focus came to one of `surface`, or left it.
  virtual void KeyboardEntered(wl_surface*) {}
  virtual void KeyboardLeft(wl_surface*) {}
};

class TWaylandClient {
 public:
  // Connects and reads the globals (two round trips, with a deadline on
  // the compositor's answers); throws std::runtime_error with the one line
  // to print when there is no compositor to connect to, or it closes the
  // connection or does not answer.
  TWaylandClient();
  ~TWaylandClient();
  TWaylandClient(const TWaylandClient&) = delete;
  TWaylandClient& operator=(const TWaylandClient&) = delete;

  wl_display* Display() const { return display_; }
  wl_compositor* Compositor() const { return compositor_; }
  xdg_wm_base* WmBase() const { return wmBase_; }
  zwlr_layer_shell_v1* LayerShell() const { return layerShell_; }
  ext_idle_notifier_v1* IdleNotifier() const { return idleNotifier_; }
  org_kde_kwin_idle* KdeIdle() const { return kdeIdle_; }
  wp_viewporter* Viewporter() const { return viewporter_; }
  wp_fractional_scale_manager_v1* FractionalScale() const { return fractionalScale_; }
  wl_seat* Seat() const { return seat_; }
  bool HasKeyboard() const { return keyboard_ != nullptr; }
  std::map<std::uint32_t, std::unique_ptr<TOutput>>& Outputs() { return outputs_; }
  // How many outputs have been announced or withdrawn so far (counted at
  // the registry's event, before an output's description comes).
  std::uint64_t OutputEvents() const { return outputEvents_; }
  TOutput* OutputOf(wl_output* output);

  // Who hears of outputs and input; none for nobody.
  void SetListener(TClientListener* listener) { listener_ = listener; }
  // Whether the pointer is hidden over the program's surfaces.
  void SetHidePointer(bool hide) { hidePointer_ = hide; }

 private:
  static const wl_registry_listener RegistryListener;
  static const wl_seat_listener SeatListener;
  static const wl_keyboard_listener KeyboardListener;
  static const wl_pointer_listener PointerListener;
  static const wl_output_listener OutputListener;

  static void Global(void* data, wl_registry*, std::uint32_t name, const char* interface,
                     std::uint32_t version);
  static void GlobalRemove(void* data, wl_registry*, std::uint32_t name);
  // Binds the output `name` offered at `version`, or holds it back when
  // as many as are covered are bound.
  void AddOutput(std::uint32_t name, std::uint32_t version);
  static void Capabilities(void* data, wl_seat*, std::uint32_t capabilities);
  static void Keymap(void* data, wl_keyboard*, std::uint32_t format, std::int32_t fd,
                     std::uint32_t size);
  static void KeyboardEnter(void* data, wl_keyboard*, std::uint32_t, wl_surface* surface,
                            wl_array*);
  static void KeyboardLeave(void* data, wl_keyboard*, std::uint32_t, wl_surface* surface);
  static void Key(void* data, wl_keyboard*, std::uint32_t, std::uint32_t, std::uint32_t key,
                  std::uint32_t state);
  static void Modifiers(void* data, wl_keyboard*, std::uint32_t, std::uint32_t depressed,
                        std::uint32_t latched, std::uint32_t locked, std::uint32_t group);
  static void PointerEnter(void* data, wl_pointer*, std::uint32_t serial, wl_surface*,
                           wl_fixed_t, wl_fixed_t);
  static void Button(void* data, wl_pointer*, std::uint32_t, std::uint32_t, std::uint32_t button,
                     std::uint32_t state);
  static void OutputScale(void* data, wl_output*, std::int32_t factor);
  static void OutputDone(void* data, wl_output*);

  wl_display* display_ = nullptr;
  wl_registry* registry_ = nullptr;
  wl_compositor* compositor_ = nullptr;
  xdg_wm_base* wmBase_ = nullptr;
  zwlr_layer_shell_v1* layerShell_ = nullptr;
  ext_idle_notifier_v1* idleNotifier_ = nullptr;
  org_kde_kwin_idle* kdeIdle_ = nullptr;
  wp_viewporter* viewporter_ = nullptr;
  wp_fractional_scale_manager_v1* fractionalScale_ = nullptr;
  wl_seat* seat_ = nullptr;
  wl_keyboard* keyboard_ = nullptr;
  wl_pointer* pointer_ = nullptr;
  xkb_context* xkb_ = nullptr;
  xkb_keymap* keymap_ = nullptr;
  xkb_state* keyState_ = nullptr;
  std::map<std::uint32_t, std::unique_ptr<TOutput>> outputs_;
  std::map<std::uint32_t, std::uint32_t> withheldOutputs_;  // the registry's names, versions
  std::uint64_t outputEvents_ = 0;
  TClientListener* listener_ = nullptr;
  bool hidePointer_ = false;
};

}  // namespace wayland
