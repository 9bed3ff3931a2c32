/*
 * ASCII lower-casing, splitting text at its scheme, and percent-decoding into UTF-8 text. The raw
 * decoded bytes are wiped once they are no longer needed.
 */
#include "core/import/link_text.hpp"

#include "base/wipe.hpp"
#include "core/text/hex_digit.hpp"
#include "core/text/utf8.hpp"

namespace vestrel {
std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    // Only ASCII letters change; bytes of multi-byte UTF-8 sequences are left alone.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

std::optional<std::pair<std::string, std::string_view>> split_scheme(std::string_view text) {
  const auto colon = text.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  return std::pair{ascii_lower(text.substr(0, colon)), text.substr(colon + 1)};
}

std::string percent_decode(std::string_view text) {
  std::string bytes;
  bytes.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Both digits must lie inside the text: "%41" becomes "A", while "%4" at the end stays as
    // written.
    if (text[i] == '%' && i + 2 < text.size()) {
      const int high = hex_digit_value(text[i + 1]);
      const int low = hex_digit_value(text[i + 2]);
      if (high >= 0 && low >= 0) {
        bytes += static_cast<char>(high * 16 + low);
        i += 2;
        continue;
      }
    }
    bytes += text[i];
  }
  std::string decoded = decode_utf8_lossy(bytes);
  wipe_string(bytes);  // a link's secret passes through here
  return decoded;
}

}  // namespace vestrel
