#pragma once
// The program's command line: "--hidden" anywhere starts without showing the window; the first
// argument that begins with "vestrel://" (in any case) is a sign-in link, handed on unchanged;
// "--startup-timing" reports on the error stream when the first frame has been drawn.
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace vestrel {

struct StartArguments {
  bool start_hidden = false;
  bool startup_timing = false;
  std::optional<std::string> deep_link;
};

// `arguments` without the program path.
StartArguments parse_start_arguments(std::span<const std::string_view> arguments);

}  // namespace vestrel
