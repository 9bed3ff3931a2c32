/*
 * Turns the command line into StartArguments: flags are set wherever they appear, and the first
 * argument opening with the sign-in scheme, in any ASCII case, is kept whole.
 */
#include "app/startup/arguments.hpp"

namespace vestrel {
namespace {

bool starts_with_scheme(std::string_view text) {
  constexpr std::string_view scheme = "vestrel://";
  if (text.size() < scheme.size()) return false;
  for (std::size_t i = 0; i < scheme.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != scheme[i]) return false;
  }
  return true;
}

}  // namespace

StartArguments parse_start_arguments(std::span<const std::string_view> arguments) {
  StartArguments result;
  for (std::string_view argument : arguments) {
    if (argument == "--hidden") result.start_hidden = true;
    if (argument == "--startup-timing") result.startup_timing = true;
    // Once a link is kept, later matches are skipped.
    if (!result.deep_link && starts_with_scheme(argument)) result.deep_link = std::string(argument);
  }
  return result;
}

}  // namespace vestrel
