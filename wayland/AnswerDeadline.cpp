#include "wayland/AnswerDeadline.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <thread>

namespace wayland {

namespace {

using TClock = std::chrono::steady_clock;

// The thread that asks, while the call runs.
class TAnswerWatch {
 public:
  explicit TAnswerWatch(wl_display* display)
      : display_(display),
        queue_(wl_display_create_queue(display)),
        wrapper_(static_cast<wl_display*>(wl_proxy_create_wrapper(display))),
        done_(eventfd(0, EFD_CLOEXEC)) {
    wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(wrapper_), queue_);
    thread_ = std::thread([this] { Watch(); });
  }
  ~TAnswerWatch() {
    Stop();
    if (question_) wl_callback_destroy(question_);
    wl_proxy_wrapper_destroy(wrapper_);
    wl_event_queue_destroy(queue_);
    close(done_);
  }
  TAnswerWatch(const TAnswerWatch&) = delete;
  TAnswerWatch& operator=(const TAnswerWatch&) = delete;

  // Ends the thread; `passed` is its verdict from then on.
  void Stop() {
    if (!thread_.joinable()) return;
    const std::uint64_t one = 1;
    while (write(done_, &one, sizeof one) < 0 && errno == EINTR) {
    }
    thread_.join();
  }

  bool passed = false;

 private:
  static void Answer(void* data, wl_callback* callback, std::uint32_t) {
    auto& self = *static_cast<TAnswerWatch*>(data);
    wl_callback_destroy(callback);
    self.question_ = nullptr;
  }

  void Ask() {
    static const wl_callback_listener listener = {.done = Answer};
    question_ = wl_display_sync(wrapper_);
    wl_callback_add_listener(question_, &listener, this);
    // Whoever reads the connection may be waiting in it already.
    wl_display_flush(display_);
  }

  // True when Stop asked the thread to end within `milliseconds`.
  bool Done(int milliseconds) const {
    pollfd done = {done_, POLLIN, 0};
    return poll(&done, 1, milliseconds) != 0;
  }

  // The thread never reads the connection: whoever waits on the compositor
  // (libwayland's round trip, Mesa's) reads it and queues the answer, and
  // events it reads are dispatched by it, in order (a protocol error's
  // report among them). Bytes waiting unread mean the compositor is
  // answering and nobody waits on it; only silence for AnswerSeconds, the
  // connection unreadable and the question unanswered, is a stuck one.
  void Watch() {
    Ask();
    auto silentSince = TClock::now();
    for (;;) {
      if (wl_display_dispatch_queue_pending(display_, queue_) < 0) return;
      if (!question_) {
        if (Done(1000)) return;
        Ask();
        silentSince = TClock::now();
        continue;
      }
      if (TClock::now() - silentSince >= std::chrono::seconds(AnswerSeconds)) {
        passed = true;
        // Whoever waits on the connection wakes to find it closed.
        shutdown(wl_display_get_fd(display_), SHUT_RDWR);
        return;
      }
      pollfd fds[] = {{wl_display_get_fd(display_), POLLIN, 0}, {done_, POLLIN, 0}};
      const int ready = poll(fds, 2, 100);
      if (ready > 0 && fds[1].revents != 0) return;
      if (ready > 0 && fds[0].revents != 0) {
        silentSince = TClock::now();
        if (Done(100)) return;
      }
    }
  }

  wl_display* display_;
  wl_event_queue* queue_;
  wl_display* wrapper_;
  int done_;
  wl_callback* question_ = nullptr;
  std::thread thread_;
};

}  // namespace

bool AnsweredInTime(wl_display* display, const std::function<void()>& call) {
  TAnswerWatch watch(display);
  call();
  watch.Stop();
  return !watch.passed;
}

std::string NoAnswerLine() {
  return "the compositor did not answer within " + std::to_string(AnswerSeconds) +
         " s; it may be stuck";
}

}  // namespace wayland
