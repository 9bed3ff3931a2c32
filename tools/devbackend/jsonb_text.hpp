#pragma once
// JSON as PostgreSQL prints a jsonb value: object keys ordered by length, then bytewise, with
// ", " and ": " between items. The hosted backend returns JSON columns in this form, so clients
// must not expect their own compact, sorted output back.
#include <nlohmann/json.hpp>
#include <string>

namespace vestrel::devbackend {

std::string jsonb_text(const nlohmann::json& value);

}  // namespace vestrel::devbackend
