#pragma once
// A parsed document that held a secret keeps copies of its texts in the JSON library's own
// strings: they are zero-filled before the document is released. (The parser's scratch buffer is
// out of reach.)
#include "base/wipe.hpp"
#include "core/json/strict_json.hpp"

namespace vestrel {

// Zero-fills every string value in `value`, at any depth.
inline void wipe_json_strings(Json& value) noexcept {
  if (auto* text = value.get_ptr<std::string*>()) {
    wipe_string(*text);
  } else if (value.is_structured()) {
    for (auto& element : value) wipe_json_strings(element);
  }
}

}  // namespace vestrel
