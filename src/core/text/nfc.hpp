#pragma once
// Unicode NFC of secret text, in buffers that zero-fill themselves.
#include "base/secret_bytes.hpp"

#include <optional>
#include <string_view>

namespace vestrel {

// The NFC form of UTF-8 text as UTF-8 bytes (ill-formed input bytes become U+FFFD); none when ICU
// reports a failure.
std::optional<SecretBytes> normalize_nfc_secret(std::string_view utf8);

}  // namespace vestrel
