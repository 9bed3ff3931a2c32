#pragma once
// The program's version: the one constant that the user agent, the update comparison and the
// settings page's version row are built from.
#include <array>
#include <cstddef>
#include <string_view>

namespace vestrel {

inline constexpr std::string_view kVestrelVersion = "1.0.0";

namespace detail {

// `first` followed by `second`, as a NUL-terminated array usable in constant expressions.
template <std::size_t Size>
constexpr std::array<char, Size + 1> joined(std::string_view first, std::string_view second) {
  std::array<char, Size + 1> out{};
  std::size_t at = 0;
  for (const char c : first) out[at++] = c;
  for (const char c : second) out[at++] = c;
  return out;
}

inline constexpr std::string_view kUserAgentProduct = "Vestrel-Windows/";
inline constexpr auto kUserAgentText =
    joined<kUserAgentProduct.size() + kVestrelVersion.size()>(kUserAgentProduct, kVestrelVersion);

}  // namespace detail

// "Vestrel-Windows/" followed by the version.
inline constexpr std::string_view kVestrelUserAgent(detail::kUserAgentText.data(), detail::kUserAgentText.size() - 1);

}  // namespace vestrel
