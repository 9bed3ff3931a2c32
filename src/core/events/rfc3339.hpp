#pragma once
// RFC 3339 timestamps in UTC with exactly three fraction digits: YYYY-MM-DDTHH:MM:SS.mmmZ.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vestrel {

std::string format_rfc3339_millis(std::int64_t unix_millis);

// Reads the forms the stored events use (see the tests for the accepted edges); none for any text
// that is not accepted, or whose value does not fit in 64 bits.
std::optional<std::int64_t> parse_rfc3339_millis(std::string_view text);

// Days from 1970-01-01 to the given proleptic Gregorian date; the day is not checked against the
// month's length. Callers pass field values of at most a few digits.
std::int64_t days_from_civil(std::int64_t year, std::int64_t month, std::int64_t day);

// The integer written in bytes [start, end) of `text`: an optional sign, then ASCII digits.
std::optional<std::int64_t> parse_decimal_field(std::string_view text, std::size_t start, std::size_t end);

}  // namespace vestrel
