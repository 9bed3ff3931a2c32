#pragma once
// Canonical JSON: compact, object members sorted by their keys as byte strings at every level,
// strings escaped only where JSON requires (see json_writer.hpp), non-ASCII written raw.
#include <string>

#include "core/json/strict_json.hpp"

namespace vestrel {

void write_canonical_json(const Json& value, std::string& out);

}  // namespace vestrel
