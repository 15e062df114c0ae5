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
  enum class TWait { Answered, Done, TimedOut, Failed };

  static void Answer(void* data, wl_callback* callback, std::uint32_t) {
    auto& self = *static_cast<TAnswerWatch*>(data);
    wl_callback_destroy(callback);
    self.question_ = nullptr;
  }

  void Watch() {
    static const wl_callback_listener listener = {.done = Answer};
    for (;;) {
      question_ = wl_display_sync(wrapper_);
      wl_callback_add_listener(question_, &listener, this);
      switch (WaitForAnswer(TClock::now() + std::chrono::seconds(AnswerSeconds))) {
        case TWait::Answered:
          break;
        case TWait::TimedOut:
          passed = true;
          // Whoever waits on the connection wakes to find it closed.
          shutdown(wl_display_get_fd(display_), SHUT_RDWR);
          return;
        case TWait::Done:
        case TWait::Failed:
          return;
      }
      pollfd done = {done_, POLLIN, 0};
      if (poll(&done, 1, 1000) != 0) return;
    }
  }

  // Reads the connection, beside whoever else reads it, and dispatches
  // this queue until the question is answered.
  TWait WaitForAnswer(TClock::time_point deadline) {
    while (question_) {
      while (wl_display_prepare_read_queue(display_, queue_) != 0) {
        if (wl_display_dispatch_queue_pending(display_, queue_) < 0) return TWait::Failed;
        if (!question_) return TWait::Answered;
      }
      wl_display_flush(display_);
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - TClock::now());
      pollfd fds[] = {{wl_display_get_fd(display_), POLLIN, 0}, {done_, POLLIN, 0}};
      const int ready = left.count() > 0 ? poll(fds, 2, static_cast<int>(left.count())) : 0;
      if (ready > 0 && fds[0].revents != 0) {
        if (wl_display_read_events(display_) < 0) return TWait::Failed;
      } else {
        wl_display_cancel_read(display_);
      }
      if (fds[1].revents != 0) return TWait::Done;
      if (wl_display_dispatch_queue_pending(display_, queue_) < 0) return TWait::Failed;
      if (question_ && TClock::now() >= deadline) return TWait::TimedOut;
    }
    return TWait::Answered;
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
