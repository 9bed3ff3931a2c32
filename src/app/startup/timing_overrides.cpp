/*
 * Reads "name=milliseconds" pairs from a text split on blanks, commas, tabs and newlines. Each
 * pair is matched against a table whose entries point to a TimingOverrides member and cap its
 * value. A pair that fails to parse, names no entry or exceeds the cap is kept as text in
 * `ignored`. A later pair for the same name overwrites an earlier one.
 */
#include "app/startup/timing_overrides.hpp"

#include <charconv>
#include <cstdlib>

namespace vestrel {
namespace {

using std::chrono::milliseconds;

struct Delay {
  std::string_view name;
  // Pointer to the member this entry writes, so one loop serves every delay.
  std::optional<milliseconds> TimingOverrides::*slot;
  milliseconds longest;
};

constexpr Delay kDelays[] = {
    {"clipboard_clear", &TimingOverrides::clipboard_clear, milliseconds(30'000)},
    {"auto_lock_minute", &TimingOverrides::auto_lock_minute, milliseconds(60'000)},
    {"sync_period", &TimingOverrides::sync_period, milliseconds(60'000)},
    {"realtime_pause", &TimingOverrides::realtime_pause, milliseconds(60'000)},
};

bool is_separator(char c) { return c == ' ' || c == ',' || c == '\t' || c == '\n'; }

bool apply(TimingOverrides& overrides, std::string_view pair) {
  const auto equals = pair.find('=');
  if (equals == std::string_view::npos) return false;
  const std::string_view name = pair.substr(0, equals);
  const std::string_view digits = pair.substr(equals + 1);
  long long value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // The whole text after '=' must read as a positive number: "5x", "", "-3" and "0" are all
  // refused.
  if (error != std::errc{} || end != digits.data() + digits.size() || value <= 0) return false;
  for (const Delay& delay : kDelays) {
    if (delay.name != name) continue;
    // The cap itself is still taken: clipboard_clear=30000 is set, 30001 is ignored.
    if (milliseconds(value) > delay.longest) return false;
    overrides.*delay.slot = milliseconds(value);
    return true;
  }
  return false;
}

}  // namespace

TimingOverrides parse_timing_overrides(std::string_view text) {
  TimingOverrides overrides;
  std::size_t at = 0;
  while (at < text.size()) {
    if (is_separator(text[at])) {
      ++at;
      continue;
    }
    std::size_t end = at;
    while (end < text.size() && !is_separator(text[end])) ++end;
    const std::string_view pair = text.substr(at, end - at);
    if (!apply(overrides, pair)) overrides.ignored.emplace_back(pair);
    at = end;
  }
  return overrides;
}

TimingOverrides timing_overrides_from_environment() {
  const char* text = std::getenv(std::string(kTestTimingsVariable).c_str());
  return text == nullptr ? TimingOverrides{} : parse_timing_overrides(text);
}

}  // namespace vestrel
