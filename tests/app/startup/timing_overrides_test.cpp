/*
 * Timing overrides are read from text as name=value entries, separated by spaces, tabs or commas.
 * A value is kept in milliseconds only for a known name with a positive integer no longer than the
 * program's own delay. Every other entry lands in ignored as written.
 */
#include "app/startup/timing_overrides.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace vestrel {
namespace {

using std::chrono::milliseconds;

TEST(TimingOverrides, OnlyShortensKnownDelays) {
  struct Case {
    std::string text;
    std::optional<milliseconds> clipboard_clear;
    std::optional<milliseconds> auto_lock_minute;
    std::optional<milliseconds> sync_period;
    std::optional<milliseconds> realtime_pause;
    std::vector<std::string> ignored;
  };
  // The program's own clipboard delay is 30000 ms, so clipboard_clear=30000 is kept and 30001 is
  // ignored.
  const Case cases[] = {
      {"", {}, {}, {}, {}, {}},
      {"clipboard_clear=3000 auto_lock_minute=2000", milliseconds(3000), milliseconds(2000), {}, {}, {}},
      {" sync_period=5000,realtime_pause=1000\t", {}, {}, milliseconds(5000), milliseconds(1000), {}},
      {"clipboard_clear=30000", milliseconds(30000), {}, {}, {}, {}},
      // Longer than the program's own, zero, negative, not a number, unknown, no value.
      {"clipboard_clear=30001 auto_lock_minute=0 sync_period=-5 realtime_pause=1e3 idle=5 sync_period",
       {}, {}, {}, {}, {"clipboard_clear=30001", "auto_lock_minute=0", "sync_period=-5", "realtime_pause=1e3",
                        "idle=5", "sync_period"}},
      {"clipboard_clear=99999999999999999999999", {}, {}, {}, {}, {"clipboard_clear=99999999999999999999999"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const TimingOverrides parsed = parse_timing_overrides(c.text);
    EXPECT_EQ(parsed.clipboard_clear, c.clipboard_clear);
    EXPECT_EQ(parsed.auto_lock_minute, c.auto_lock_minute);
    EXPECT_EQ(parsed.sync_period, c.sync_period);
    EXPECT_EQ(parsed.realtime_pause, c.realtime_pause);
    // Ignored entries keep their input order and text. A value too large to fit, and a name with
    // no value, are listed there too.
    EXPECT_EQ(parsed.ignored, c.ignored);
  }
}

}  // namespace
}  // namespace vestrel
