// The single-instance hand-over's texts: the first line as the request a listener reads (against
// a fixed token), the whole input as "instance.lock".
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "app/startup/instance_line.hpp"
#include "core/text/utf8.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  constexpr std::string_view token = "0123456789abcdef0123456789abcdef";
  const std::string_view line = text.substr(0, text.find('\n'));
  if (const auto request = vestrel::parse_instance_request(line, token)) {
    if (line.substr(0, token.size()) != token) __builtin_trap();  // accepted without the token
    if (!vestrel::is_valid_utf8(line)) __builtin_trap();           // accepted bytes that are not text
    if (const auto* url = std::get_if<vestrel::InstanceUrl>(&*request)) {
      if (url->link.empty() || url->link.size() > vestrel::kInstanceLinkLimit) __builtin_trap();
    }
  }
  (void)vestrel::parse_instance_lock(text);
  (void)vestrel::trim_blanks(text);
  return 0;
}
