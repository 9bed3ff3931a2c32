#include "core/json/quick_json_reader.hpp"

#include <algorithm>
#include <cstdint>
#include <string>

#include "core/json/json_cursor.hpp"

namespace vestrel {
namespace {

// Where a value sits in its parent, for the JSON pointers of last-key-wins objects.
struct Place {
  const std::string* parent_pointer = nullptr;  // null: no pointer is tracked at this depth
  const std::string* key = nullptr;             // set when the parent is an object
  std::size_t index = 0;                        // the element number when the parent is an array
};

class QuickReader {
 public:
  QuickReader(std::string_view text, std::span<const std::string_view> last_key_wins)
      : cursor_(text), last_key_wins_(last_key_wins) {
    for (const auto pointer : last_key_wins_) {
      max_pointer_depth_ =
          std::max(max_pointer_depth_, static_cast<std::size_t>(std::count(pointer.begin(), pointer.end(), '/')));
    }
  }

  std::optional<Json> read_document() {
    Json value;
    cursor_.skip_space();
    if (!read_value(value, 0, Place{})) return std::nullopt;
    if (!cursor_.finish()) return std::nullopt;
    return value;
  }

 private:
  void skip_space() { cursor_.skip_space(); }
  bool take(char expected) { return cursor_.take(expected); }

  bool read_value(Json& out, std::size_t depth, const Place& place) {
    if (cursor_.at_end()) return false;
    switch (cursor_.peek()) {
      case '{': return read_object(out, depth, place);
      case '[': return read_array(out, depth, place);
      case '"': {
        cursor_.take('"');
        std::string text;
        if (!cursor_.read_string_body(text)) return false;
        out = std::move(text);
        return true;
      }
      case 't': return read_literal("true", out, true);
      case 'f': return read_literal("false", out, false);
      case 'n': return read_literal("null", out, nullptr);
      default: return read_integer(out);
    }
  }

  template <class Value>
  bool read_literal(std::string_view word, Json& out, Value value) {
    if (!cursor_.take_text(word)) return false;
    out = value;
    return true;
  }

  // Integers only; a fraction, an exponent or a magnitude beyond 64 bits goes to the full reader,
  // which keeps such numbers as doubles.
  bool read_integer(Json& out) {
    const auto integer = cursor_.read_integer();
    if (!integer) return false;
    if (integer->negative) {
      out = static_cast<std::int64_t>(0 - integer->magnitude);  // as nlohmann: a '-' number is always signed
    } else {
      out = integer->magnitude;
    }
    return true;
  }

  // The JSON pointer of a container at `depth`, when a last-key-wins pointer may reach it.
  bool tracks_pointer(std::size_t depth) const { return !last_key_wins_.empty() && depth <= max_pointer_depth_; }

  std::string pointer_of(const Place& place) const {
    if (place.parent_pointer == nullptr) return {};  // the document itself
    std::string pointer = *place.parent_pointer;
    pointer += '/';
    if (place.key == nullptr) {
      pointer += std::to_string(place.index);
      return pointer;
    }
    for (const char c : *place.key) {
      if (c == '~') pointer += "~0";
      else if (c == '/') pointer += "~1";
      else pointer += c;
    }
    return pointer;
  }

  bool read_object(Json& out, std::size_t depth, const Place& place) {
    if (depth >= kQuickJsonMaxDepth) return false;
    cursor_.take(cursor_.peek());
    std::string pointer;
    bool last_key_wins = false;
    const bool tracked = tracks_pointer(depth);
    if (tracked) {
      pointer = pointer_of(place);
      last_key_wins = std::find(last_key_wins_.begin(), last_key_wins_.end(), pointer) != last_key_wins_.end();
    }
    out = Json::object();
    auto& members = out.get_ref<Json::object_t&>();
    skip_space();
    if (take('}')) return true;
    while (true) {
      if (!take('"')) return false;
      std::string key;
      if (!cursor_.read_string_body(key)) return false;
      skip_space();
      if (!take(':')) return false;
      skip_space();
      // Writers put keys in byte order, so the hint at the end usually holds; a repeated key
      // leaves the size as it was.
      const std::size_t size_before = members.size();
      const auto slot = members.emplace_hint(members.end(), std::move(key), nullptr);
      if (members.size() == size_before) {
        if (!last_key_wins) return false;
        slot->second = nullptr;
      }
      const Place child{tracked ? &pointer : nullptr, &slot->first, 0};
      if (!read_value(slot->second, depth + 1, child)) return false;
      skip_space();
      if (take('}')) return true;
      if (!take(',')) return false;
      skip_space();
    }
  }

  bool read_array(Json& out, std::size_t depth, const Place& place) {
    if (depth >= kQuickJsonMaxDepth) return false;
    cursor_.take(cursor_.peek());
    const bool tracked = tracks_pointer(depth);
    const std::string pointer = tracked ? pointer_of(place) : std::string();
    out = Json::array();
    auto& elements = out.get_ref<Json::array_t&>();
    skip_space();
    if (take(']')) return true;
    while (true) {
      const Place child{tracked ? &pointer : nullptr, nullptr, elements.size()};
      elements.emplace_back();
      if (!read_value(elements.back(), depth + 1, child)) return false;
      skip_space();
      if (take(']')) return true;
      if (!take(',')) return false;
      skip_space();
    }
  }

  JsonCursor cursor_;
  std::span<const std::string_view> last_key_wins_;
  std::size_t max_pointer_depth_ = 0;
};

}  // namespace

std::optional<Json> quick_read_json(std::string_view text, std::span<const std::string_view> last_key_wins) {
  return QuickReader(text, last_key_wins).read_document();
}

}  // namespace vestrel
