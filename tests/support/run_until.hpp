#pragma once
// Runs an io_context in short slices until a condition holds or a time limit passes, so a test can
// wait on work done by its own runtime and by a server on another thread alike.
#include <boost/asio/io_context.hpp>
#include <chrono>

namespace vestrel::test_support {

// Long enough for anything a network test waits on, the realtime channel's own 15 s connection
// deadline included, on a busy machine or under a sanitizer.
inline constexpr std::chrono::milliseconds kNetworkWait{20000};

template <class Condition>
bool run_until(boost::asio::io_context& io, Condition done, std::chrono::milliseconds limit = kNetworkWait) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    if (io.stopped()) io.restart();
    io.run_for(std::chrono::milliseconds(2));
  }
  return true;
}

}  // namespace vestrel::test_support
