#pragma once
// Polls a condition that another thread makes true (the worker, the stand-in backend) until it
// holds or a time limit passes.
#include <chrono>
#include <functional>
#include <thread>

namespace vestrel::test_support {

// Generous, so a loaded machine or a sanitizer build does not fail a test that would pass.
inline constexpr std::chrono::milliseconds kThreadWait{60000};

inline bool eventually(const std::function<bool()>& done, std::chrono::milliseconds limit = kThreadWait) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

}  // namespace vestrel::test_support
