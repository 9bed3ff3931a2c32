#pragma once
// How the worker and the other threads ask the window for a new frame: a shared callable that
// returns at once, may be called from any thread any number of times, and takes no lock of the
// program's. Always called after the SharedUiState mutex was released (the writer's rule).
#include <functional>
#include <memory>
#include <utility>

namespace vestrel {

class RepaintNotifier {
 public:
  RepaintNotifier() = default;
  explicit RepaintNotifier(std::function<void()> wake)
      : wake_(std::make_shared<const std::function<void()>>(std::move(wake))) {}

  void notify() const {
    if (wake_ && *wake_) (*wake_)();
  }
  void operator()() const { notify(); }
  // Asks for the repaint, then releases this handle.
  void notify_once() {
    notify();
    wake_.reset();
  }

 private:
  std::shared_ptr<const std::function<void()>> wake_;
};

}  // namespace vestrel
