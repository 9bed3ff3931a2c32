#include "app/startup/arguments.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vestrel {
namespace {

TEST(StartArguments, OptionsAndTheFirstLink) {
  struct Case {
    std::vector<std::string_view> arguments;
    bool hidden;
    bool timing;
    std::optional<std::string> link;
  };
  const Case cases[] = {
      {{}, false, false, std::nullopt},
      {{"--hidden"}, true, false, std::nullopt},
      {{"VESTREL://auth-callback#a", "--hidden", "vestrel://second"}, true, false, "VESTREL://auth-callback#a"},
      {{"--startup-timing"}, false, true, std::nullopt},
      {{"--hidden=1", "-hidden", "--startup-timing=x", "vestrel:/x"}, false, false, std::nullopt},
  };
  for (const Case& c : cases) {
    const StartArguments parsed = parse_start_arguments(c.arguments);
    // The argument count is streamed so a failure shows which case it came from.
    EXPECT_EQ(parsed.start_hidden, c.hidden) << c.arguments.size();
    EXPECT_EQ(parsed.startup_timing, c.timing) << c.arguments.size();
    EXPECT_EQ(parsed.deep_link, c.link) << c.arguments.size();
  }
}

}  // namespace
}  // namespace vestrel
