/*
 * Turns clock readings into the values the code list uses each frame. One `now` in Unix seconds
 * yields the whole second that codes are computed at, the seconds left in a period, the ring's
 * angle and the tooltip text. The copied mark is timed on the steady clock instead. The functions
 * that take a double map NaN, infinite or out-of-range values to a defined result instead of
 * failing.
 */
#include "ui/codes/code_timing.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace vestrel::ui {

double unix_seconds(std::chrono::system_clock::time_point t) {
  const auto since = t.time_since_epoch();
  // Instants at or before the epoch all give 0.0, so negative fractions never reach the callers.
  if (since.count() <= 0) return 0.0;
  const auto whole = std::chrono::duration_cast<std::chrono::seconds>(since);
  const auto rest = std::chrono::duration_cast<std::chrono::nanoseconds>(since - whole);
  return static_cast<double>(whole.count()) + static_cast<double>(rest.count()) / 1e9;
}

double now_unix_seconds() { return unix_seconds(std::chrono::system_clock::now()); }

std::int64_t code_second(double now) {
  if (std::isnan(now)) return 0;
  const double floored = std::floor(now);
  // 2^63 is exactly representable; every double below it converts without overflow.
  constexpr double kLimit = 9223372036854775808.0;
  if (floored >= kLimit) return std::numeric_limits<std::int64_t>::max();
  if (floored < -kLimit) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(floored);
}

double remaining_seconds(double now, std::uint32_t period) {
  const double p = static_cast<double>(std::max<std::uint32_t>(period, 1));
  const double t = std::isfinite(now) ? now : 0.0;
  // fmod keeps the sign of `t`, so a time before the epoch gives a negative offset. With a period
  // of 30, -5 gives -5, then 25, and so 5 seconds remain; 95 gives 5 and 25 remain; 90 gives 0 and
  // the full 30 remain.
  double into = std::fmod(t, p);
  if (into < 0.0) into += p;
  return p - into;
}

float ring_sweep(double remaining, std::uint32_t period) {
  const double p = static_cast<double>(std::max<std::uint32_t>(period, 1));
  // Example: 15 s left of 30 gives part 0.5, a sweep of pi, half a ring. An infinite remaining
  // time clamps to a full ring.
  const double part = std::isnan(remaining) ? 0.0 : std::clamp(remaining / p, 0.0, 1.0);
  return static_cast<float>(2.0 * std::numbers::pi * part);
}

std::string code_row_tooltip(double remaining) {
  // Rounding up shows 24.2 s left as "25 s". The clamp keeps the value inside the range of long
  // long.
  const double up = std::isfinite(remaining) ? std::clamp(std::ceil(remaining), 0.0, 1e9) : 0.0;
  return "Clique para copiar · troca em " + std::to_string(static_cast<long long>(up)) + " s";
}

bool copied_mark_shown(std::chrono::steady_clock::time_point copied_at, std::chrono::steady_clock::time_point now) {
  if (copied_at > now) return true;
  return now - copied_at < kCopiedMarkTime;
}

}  // namespace vestrel::ui
