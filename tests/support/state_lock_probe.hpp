#pragma once
// Checks, from inside something the window calls (a stand-in file writer, say), that other
// threads can take the shared state meanwhile: a thread of its own asks for the state and the
// caller waits a while for it to get it. When the frame does hold the state, that thread stays
// blocked until the hold ends; the probe joins it when it is dropped, after the frame.
#include <chrono>
#include <future>
#include <thread>
#include <vector>

#include "app/shared_ui_state.hpp"

namespace vestrel::test_support {

class StateLockProbe {
 public:
  explicit StateLockProbe(SharedUiHandle shared) : shared_(std::move(shared)) {}
  StateLockProbe(const StateLockProbe&) = delete;
  StateLockProbe& operator=(const StateLockProbe&) = delete;
  ~StateLockProbe() {
    for (std::thread& t : threads_) t.join();
  }

  // Whether another thread took the state within `wait` (generous: only a held state waits it out).
  bool another_thread_can_lock(std::chrono::milliseconds wait = std::chrono::seconds(5)) {
    auto taken = std::make_shared<std::promise<void>>();
    std::future<void> done = taken->get_future();
    threads_.emplace_back([shared = shared_, taken] {
      { auto hold = shared->lock(); }
      taken->set_value();
    });
    return done.wait_for(wait) == std::future_status::ready;
  }

 private:
  SharedUiHandle shared_;
  std::vector<std::thread> threads_;
};

}  // namespace vestrel::test_support
