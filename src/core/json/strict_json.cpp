/*
 * Parses JSON text strictly and reads record members out of parsed values. parse_json refuses a
 * byte-order mark, then tries the quick reader, and only when that gives up runs nlohmann's parser
 * with a callback that feeds every event to RepeatedKeyWatch. The watch throws TooDeep or
 * RepeatedKey from inside the parse, and parse_json turns those and the library's own exceptions
 * into a JsonError. read_record maps an object or an array onto a MemberSpec list, and the json_*
 * helpers check one value's type and build their messages through describe.
 */
#include "core/json/strict_json.hpp"

#include <algorithm>
#include <limits>
#include <set>

#include "core/encoding/base64.hpp"
#include "core/json/json_cursor.hpp"
#include "core/json/quick_json_reader.hpp"

namespace vestrel {
namespace {

// Carries the repeated key out of the parser callback so the error message can name it.
struct RepeatedKey {
  std::string key;
};
struct TooDeep {};

// For example, describe("missing field", "version", "Manifest") gives "missing field `version` of
// Manifest".
std::string describe(std::string_view what, std::string_view name, std::string_view type_label) {
  std::string out(what);
  out += " `";
  out += name;
  out += "` of ";
  out += type_label;
  return out;
}

// Looks only for the three-byte UTF-8 byte-order mark at the very start of the text.
bool starts_with_bom(std::string_view text) {
  return text.size() >= 3 && static_cast<unsigned char>(text[0]) == 0xEF &&
         static_cast<unsigned char>(text[1]) == 0xBB && static_cast<unsigned char>(text[2]) == 0xBF;
}

// Follows the parser through the document: the keys seen in each open object, and, down to the
// depth of the deepest pointer in `last_key_wins`, each open container's JSON pointer.
class RepeatedKeyWatch {
 public:
  // max_depth_ is the largest count of '/' in any listed pointer. With "/a/b" it is 2, so pointers
  // are built for the root (""), its children ("/a") and their children ("/a/b"), and no deeper.
  RepeatedKeyWatch(LastKeyWins last_key_wins, bool every_object)
      : last_key_wins_(last_key_wins.at), every_object_(every_object) {
    for (const auto pointer : last_key_wins_) {
      max_depth_ = std::max(max_depth_, static_cast<std::size_t>(std::count(pointer.begin(), pointer.end(), '/')));
    }
  }

  // A finished scalar or container counts as one element of the enclosing array. Because of that,
  // a parent's element count at the moment a child opens is that child's index.
  void on_event(Json::parse_event_t event, const Json& parsed) {
    switch (event) {
      case Json::parse_event_t::object_start: open(true); break;
      case Json::parse_event_t::array_start: open(false); break;
      case Json::parse_event_t::object_end:
      case Json::parse_event_t::array_end:
        frames_.pop_back();
        count_element();
        break;
      case Json::parse_event_t::key: on_key(parsed.get_ref<const std::string&>()); break;
      case Json::parse_event_t::value: count_element(); break;
    }
  }

 private:
  // keys collects this object's keys to catch repeats. last_key is the key whose value comes next
  // and names a child's pointer segment. elements counts the finished elements of an array.
  struct Frame {
    bool is_object = false;
    bool last_key_wins = false;
    std::set<std::string, std::less<>> keys;
    std::string pointer;  // filled only down to max_depth_
    std::string last_key;
    std::size_t elements = 0;
  };

  // Builds the child's pointer from the parent's escaped last key or its element index. For
  // example, a parent object whose last key is "a/b" gives the child "/a~1b". Only objects whose
  // pointer is listed get last_key_wins.
  void open(bool is_object) {
    // nlohmann's copy, dump and comparison recurse once per level; no record nests past a few.
    if (frames_.size() >= kJsonMaxDepth) throw TooDeep{};
    Frame frame;
    frame.is_object = is_object;
    if (!last_key_wins_.empty() && frames_.size() <= max_depth_) {
      if (!frames_.empty()) {
        const Frame& parent = frames_.back();
        frame.pointer = parent.pointer + '/' +
                        (parent.is_object ? escaped(parent.last_key) : std::to_string(parent.elements));
      }
      frame.last_key_wins =
          is_object && std::find(last_key_wins_.begin(), last_key_wins_.end(), frame.pointer) != last_key_wins_.end();
    }
    frames_.push_back(std::move(frame));
  }

  // With every_object_ set, no keys are kept, so any repeat passes. In a last_key_wins object the
  // key is still inserted, but a failed insert is let through.
  void on_key(const std::string& key) {
    Frame& frame = frames_.back();
    if (!every_object_ && !frame.keys.insert(key).second && !frame.last_key_wins) throw RepeatedKey{key};
    if (!last_key_wins_.empty()) frame.last_key = key;
  }

  void count_element() {
    if (!frames_.empty() && !frames_.back().is_object) ++frames_.back().elements;
  }

  // Uses JSON Pointer escaping. Going one character at a time means the "~" produced for "/" is
  // never escaped a second time.
  static std::string escaped(std::string_view key) {
    std::string out;
    for (char c : key) {
      if (c == '~') out += "~0";
      else if (c == '/') out += "~1";
      else out += c;
    }
    return out;
  }

  // A non-owning view of the caller's pointers, so the watch must not outlive them.
  std::span<const std::string_view> last_key_wins_;
  bool every_object_ = false;
  std::size_t max_depth_ = 0;
  std::vector<Frame> frames_;
};

}  // namespace

namespace {

// `every_object`: every object keeps the last value of a repeated key (free-form values).
[[nodiscard]] std::expected<Json, JsonError> parse_json(std::string_view text, LastKeyWins last_key_wins, bool every_object) {
  // Checked before either reader runs, so both paths refuse a byte-order mark the same way.
  if (starts_with_bom(text)) return std::unexpected(JsonError{"a byte-order mark is not allowed"});
  // The quick reader gives up on any repeated key, so the full reader decides those.
  if (auto quick = quick_read_json(text, last_key_wins.at)) return std::move(*quick);
  // The full reader: the only one that refuses, so refusals read the same whichever path ran.
  RepeatedKeyWatch watch(last_key_wins, every_object);
  // Always returns true, so the parser keeps every value it reports.
  const Json::parser_callback_t watch_keys = [&watch](int, Json::parse_event_t event, Json& parsed) {
    watch.on_event(event, parsed);
    return true;
  };
  try {
    // With exceptions on, syntax errors arrive as Json::exception. Since comments are not ignored,
    // a comment is a syntax error.
    Json parsed = Json::parse(text.begin(), text.end(), watch_keys, /*allow_exceptions=*/true, /*ignore_comments=*/false);
    // nlohmann's lexer takes a NUL byte for the end of the input, so a value followed by a NUL
    // and anything at all parses; the text goes on, which is trailing text like any other.
    if (const auto nul = text.find('\0'); nul != std::string_view::npos) {
      // The reported byte position is 1-based: a NUL at offset 4 is reported as byte 5.
      return std::unexpected(JsonError{"syntax error at byte " + std::to_string(nul + 1) +
                                       ": unexpected NUL byte; expected end of input"});
    }
    return parsed;
  } catch (const TooDeep&) {
    return std::unexpected(JsonError{"nesting deeper than " + std::to_string(kJsonMaxDepth) + " levels"});
  } catch (const RepeatedKey& repeated) {
    return std::unexpected(JsonError{"duplicate field `" + repeated.key + "`"});
  } catch (const Json::exception& e) {
    return std::unexpected(JsonError{e.what()});
  }
}

}  // namespace

// Refuses a repeated key in every object.
std::expected<Json, JsonError> parse_json_strict(std::string_view text) { return parse_json(text, {}, false); }

// Allows repeats only in the objects at the listed pointers.
std::expected<Json, JsonError> parse_json_strict(std::string_view text, LastKeyWins last_key_wins) {
  return parse_json(text, last_key_wins, false);
}

// Lets any object repeat a key.
std::expected<Json, JsonError> parse_json_value(std::string_view text) { return parse_json(text, {}, true); }

// nlohmann stores non-negative integers as unsigned, so only those need a range check.
// 9223372036854775808 is refused and -1 passes. Floats such as 1.0 are not integers and are
// refused.
bool is_json_i64(const Json& v) {
  if (v.is_number_unsigned()) {
    return v.get<std::uint64_t>() <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  }
  return v.is_number_integer();
}

std::expected<void, JsonError> read_record(const Json& value, std::string_view type_label,
                                           std::span<const MemberSpec> members, std::span<const Json*> found) {
  // Cleared first so that every member the text leaves out reads as nullptr.
  std::fill(found.begin(), found.end(), nullptr);
  if (value.is_object()) {
    for (std::size_t i = 0; i < members.size(); ++i) {
      // Only declared names are looked up, so unknown keys are ignored. The first missing refused
      // member in declared order is the one reported.
      const auto member = value.find(members[i].name);
      if (member != value.end()) {
        found[i] = &*member;
      } else if (members[i].absent == Absent::Refused) {
        return std::unexpected(JsonError{describe("missing field", members[i].name, type_label)});
      }
    }
    return {};
  }
  if (value.is_array()) {
    // An array longer than the member list is always refused.
    if (value.size() > members.size()) {
      return std::unexpected(JsonError{"invalid length " + std::to_string(value.size()) + ", expected " +
                                       std::string(type_label) + " with " + std::to_string(members.size()) +
                                       " elements"});
    }
    for (std::size_t i = 0; i < members.size(); ++i) {
      if (i < value.size()) {
        found[i] = &value[i];
      } else if (members[i].absent != Absent::Default) {
        return std::unexpected(JsonError{"invalid length " + std::to_string(value.size()) + ", expected " +
                                         std::string(type_label) + " with " + std::to_string(members.size()) +
                                         " elements"});
      }
    }
    return {};
  }
  // Any other JSON type, such as a string or a number, is refused with its type name.
  return std::unexpected(JsonError{"invalid type: " + std::string(value.type_name()) + ", expected " +
                                   std::string(type_label)});
}

std::expected<std::string, JsonError> json_string(const Json& v, std::string_view name, std::string_view type_label) {
  if (!v.is_string()) return std::unexpected(JsonError{describe("expected a string for", name, type_label)});
  return v.get<std::string>();
}

std::expected<std::int64_t, JsonError> json_i64(const Json& v, std::string_view name, std::string_view type_label) {
  if (!is_json_i64(v)) return std::unexpected(JsonError{describe("expected an i64 for", name, type_label)});
  return v.get<std::int64_t>();
}

std::expected<bool, JsonError> json_bool(const Json& v, std::string_view name, std::string_view type_label) {
  if (!v.is_boolean()) return std::unexpected(JsonError{describe("expected a boolean for", name, type_label)});
  return v.get<bool>();
}

std::expected<std::vector<std::uint8_t>, JsonError> json_base64(const Json& v, std::string_view name,
                                                                std::string_view type_label) {
  if (!v.is_string()) return std::unexpected(JsonError{describe("expected Base64 text for", name, type_label)});
  // Decodes straight from the stored string, without copying it. A non-string value and invalid
  // Base64 text get different messages.
  auto bytes = base64_decode_strict(v.get_ref<const std::string&>());
  if (!bytes) return std::unexpected(JsonError{describe("invalid Base64 in", name, type_label)});
  return std::move(*bytes);
}

}  // namespace vestrel
