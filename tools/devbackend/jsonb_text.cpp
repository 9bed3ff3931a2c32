/*
 * Prints a JSON value the way PostgreSQL prints jsonb. Objects are walked with their keys sorted
 * shorter first and then bytewise, arrays keep their order, and scalars use nlohmann's own dump.
 * Items are separated by ", " and keys by ": ".
 */
#include "devbackend/jsonb_text.hpp"

#include <algorithm>
#include <vector>

namespace vestrel::devbackend {
namespace {

void append(std::string& out, const nlohmann::json& value) {
  if (value.is_object()) {
    std::vector<const std::string*> keys;
    // These pointers point into value's own keys, so they stay valid while value is alive and
    // unchanged.
    for (const auto& [key, _] : value.items()) keys.push_back(&key);
    std::sort(keys.begin(), keys.end(), [](const std::string* a, const std::string* b) {
      // For example, keys bb, c and a are printed as {"a": …, "c": …, "bb": …}.
      return a->size() != b->size() ? a->size() < b->size() : *a < *b;
    });
    out += '{';
    for (std::size_t i = 0; i < keys.size(); ++i) {
      if (i != 0) out += ", ";
      // Dumping the key as a JSON string adds quotes and escapes.
      out += nlohmann::json(*keys[i]).dump();
      out += ": ";
      append(out, value.at(*keys[i]));
    }
    out += '}';
  } else if (value.is_array()) {
    out += '[';
    for (std::size_t i = 0; i < value.size(); ++i) {
      if (i != 0) out += ", ";
      append(out, value[i]);
    }
    out += ']';
  } else {
    out += value.dump();
  }
}

}  // namespace

std::string jsonb_text(const nlohmann::json& value) {
  std::string out;
  append(out, value);
  return out;
}

}  // namespace vestrel::devbackend
