#pragma once
// The standard reason phrases of HTTP status codes.
#include <string>
#include <string_view>

namespace vestrel {

// "Not Found" for 404 and so on; "<unknown status code>" for a number without a standard phrase.
std::string_view http_reason_phrase(long status);

// "HTTP ", the number, a space and the reason phrase: "HTTP 404 Not Found".
std::string http_status_text(long status);

}  // namespace vestrel
