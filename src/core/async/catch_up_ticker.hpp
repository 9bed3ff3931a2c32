#pragma once
// A periodic tick that catches up: the first tick is due at once, each next one a whole period
// after the previous due time (never "now + period"), so ticks missed while the owner was busy
// come due back to back until the ticker has caught up with the clock.
//
// Pure bookkeeping on the steady clock; the owner decides how to wait for next_due().
#include <chrono>

namespace vestrel {

class CatchUpTicker {
 public:
  using Clock = std::chrono::steady_clock;

  CatchUpTicker(Clock::duration period, Clock::time_point start = Clock::now()) : period_(period), next_(start) {}

  Clock::time_point next_due() const { return next_; }
  bool due(Clock::time_point now = Clock::now()) const { return now >= next_; }
  // Takes the tick that is due: the next one falls one period after it.
  void take() { next_ += period_; }
  Clock::duration period() const { return period_; }

 private:
  Clock::duration period_;
  Clock::time_point next_;
};

}  // namespace vestrel
