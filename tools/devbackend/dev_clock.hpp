#pragma once
// The stand-in's clock: the system's Unix time plus an offset that tests move forward to expire
// codes, tokens and rate limits without waiting.
#include <atomic>
#include <chrono>
#include <cstdint>

namespace vestrel::devbackend {

class DevClock {
 public:
  std::int64_t now() const {
    const auto real = std::chrono::duration_cast<std::chrono::seconds>(
                          std::chrono::system_clock::now().time_since_epoch())
                          .count();
    return static_cast<std::int64_t>(real) + offset_.load();
  }
  void advance(std::int64_t seconds) { offset_ += seconds; }

 private:
  std::atomic<std::int64_t> offset_{0};
};

}  // namespace vestrel::devbackend
