#include "core/events/canonical_json.hpp"

namespace vestrel {

// nlohmann's default object is a std::map<std::string, ...>, whose ordering is byte order, and its
// dump() without indentation writes exactly the canonical escapes. Invalid UTF-8 cannot come from a
// parsed document; for a hand-built one it is replaced instead of throwing.
void write_canonical_json(const Json& value, std::string& out) {
  out += value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace vestrel
