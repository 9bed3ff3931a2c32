#pragma once
// Shorter delays for the program under test, read from the environment variable
// "VESTREL_TEST_TIMINGS": blank- or comma-separated "name=milliseconds" pairs, e.g.
// "clipboard_clear=3000 auto_lock_minute=2000". The names:
//   clipboard_clear   how long a copied code stays on the clipboard (30 s)
//   auto_lock_minute  what one minute of the auto-lock setting lasts (60 s)
//   sync_period       the worker's periodic sync (60 s)
//   realtime_pause    the pause before realtime connects again (60 s)
// A value can only shorten its delay: one above the program's own, or of 0 ms, is ignored, as is
// any pair that does not read; each ignored pair is named in `ignored`.
#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vestrel {

inline constexpr std::string_view kTestTimingsVariable = "VESTREL_TEST_TIMINGS";

struct TimingOverrides {
  std::optional<std::chrono::milliseconds> clipboard_clear;
  std::optional<std::chrono::milliseconds> auto_lock_minute;
  std::optional<std::chrono::milliseconds> sync_period;
  std::optional<std::chrono::milliseconds> realtime_pause;
  std::vector<std::string> ignored;
};

[[nodiscard]] TimingOverrides parse_timing_overrides(std::string_view text);

// The overrides of this process's environment (none when the variable is unset).
[[nodiscard]] TimingOverrides timing_overrides_from_environment();

}  // namespace vestrel
