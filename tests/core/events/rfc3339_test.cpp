/*
 * Tests the RFC 3339 millisecond formatter and parser together with two helpers they rely on,
 * days_from_civil and parse_decimal_field; formatting is checked against fixed texts and by
 * parsing its output back.
 */
#include "core/events/rfc3339.hpp"

#include <gtest/gtest.h>

namespace vestrel {
namespace {

TEST(Rfc3339, Format) {
  // Negative times round down, so -1 ms is the last millisecond of 1969; years past 9999 take more
  // digits, and year -1 is written as a sign and three digits.
  const std::vector<std::pair<std::int64_t, std::string>> cases = {
      {0, "1970-01-01T00:00:00.000Z"},
      {-1, "1969-12-31T23:59:59.999Z"},
      {253402300799999, "9999-12-31T23:59:59.999Z"},
      {253402300800000, "10000-01-01T00:00:00.000Z"},
      {1709337600123, "2024-03-02T00:00:00.123Z"},
      {951782400000, "2000-02-29T00:00:00.000Z"},
      {-62167219200000, "0000-01-01T00:00:00.000Z"},
      {-62167219200001, "-001-12-31T23:59:59.999Z"},
  };
  for (const auto& [ms, text] : cases) {
    EXPECT_EQ(format_rfc3339_millis(ms), text) << ms;
  }
  for (std::int64_t ms : {0LL, -1LL, 1709337600123LL, 253402300799999LL, 86399999LL}) {
    EXPECT_EQ(parse_rfc3339_millis(format_rfc3339_millis(ms)), ms);
  }
}

TEST(Rfc3339, Parse) {
  const std::int64_t base = parse_rfc3339_millis("2024-01-01T06:30:00.500Z").value();
  const std::int64_t second = 1000;
  // Offsets are subtracted to reach UTC (12:00 at +05:30 is 06:30), fractions of any length round
  // half up to milliseconds (.1235 gives 124, .9995 carries into the next second), and a day past
  // the month's end, second 60 or hour -1 roll into the neighbouring date or minute. A fraction is
  // required, 'T' and 'Z' must be upper case, the offset needs its colon and nothing may follow.
  const std::vector<std::pair<std::string, std::optional<std::int64_t>>> cases = {
      {"2024-01-01T12:00:00.5+05:30", base},
      {"2024-01-01T06:30:00.5+00:00", base},
      {"2024-01-01T06:30:00.5-00:00", base},
      {"2024-01-01T06:30:00.05Z", base - 450},
      {"2024-01-01T06:30:00.1234Z", base - 500 + 123},
      {"2024-01-01T06:30:00.1235Z", base - 500 + 124},
      {"2024-01-01T06:30:00.9995Z", base - 500 + second},
      {"2024-01-01T06:30:00.123999999Z", base - 500 + 124},
      {"2024-02-31T00:00:00.000Z", parse_rfc3339_millis("2024-03-02T00:00:00.000Z")},
      {"2023-02-31T00:00:00.000Z", parse_rfc3339_millis("2023-03-03T00:00:00.000Z")},
      {"2024-01-01T06:29:60.500Z", base},
      {"+024-01-01T06:30:00.5Z", parse_rfc3339_millis("0024-01-01T06:30:00.5Z")},
      {"2024-01-01T-1:30:00.0Z", parse_rfc3339_millis("2023-12-31T23:30:00.0Z")},
      {"2024-01-01T06:30:00Z", std::nullopt},
      {"2024-01-01T06:30:00.5z", std::nullopt},
      {"2024-01-01t06:30:00.5Z", std::nullopt},
      {"2024-01-01 06:30:00.5Z", std::nullopt},
      {"2024-01-01T06:30:00.5", std::nullopt},
      {"2024-01-01T06:30:00.5Z ", std::nullopt},
      {"2024-01-01T06:30:00.5Z\n", std::nullopt},
      {"2024-01-01T06:30:00.5+0530", std::nullopt},
      {"2024-01-01T06:30:00.5+05:3\xc3\xa9", std::nullopt},
      {"2024-13-01T06:30:00.5Z", std::nullopt},
      {"2024-00-01T06:30:00.5Z", std::nullopt},
      {"2024-01-32T06:30:00.5Z", std::nullopt},
      {"2024-01-01T24:00:00.5Z", std::nullopt},
      {"2024-01-01T06:60:00.5Z", std::nullopt},
      {"2024-01-01T06:30:61.5Z", std::nullopt},
      {"20\xc3\xa9-01-01T06:30:00.5Z", std::nullopt},
      {"-----01-01T06:30:00.5Z", std::nullopt},
  };
  for (const auto& [text, expected] : cases) {
    EXPECT_EQ(parse_rfc3339_millis(text), expected) << text;
  }
}

TEST(Rfc3339, CivilDaysAndDecimalFields) {
  EXPECT_EQ(days_from_civil(1970, 1, 1), 0);
  EXPECT_EQ(days_from_civil(2024, 3, 2), 19784);
  // February 31 of 2024, a leap year, counts as March 2, the same day number 19784.
  EXPECT_EQ(days_from_civil(2024, 2, 31), 19784);
  EXPECT_EQ(days_from_civil(1969, 12, 31), -1);

  // Fields are half-open ranges [begin, end): [1, 4) is "+12", [10, 30) is '-' and 19 digits
  // giving INT64_MIN, while [31, 50) is the same digits without the sign, one past INT64_MAX.
  const std::string_view text = "x+12-0 007-9223372036854775808 9223372036854775808 +\xc3\xa9";
  EXPECT_EQ(parse_decimal_field(text, 1, 4), 12);
  EXPECT_EQ(parse_decimal_field(text, 4, 6), 0);
  EXPECT_EQ(parse_decimal_field(text, 7, 10), 7);
  EXPECT_EQ(parse_decimal_field(text, 10, 30), INT64_MIN);
  EXPECT_EQ(parse_decimal_field(text, 31, 50), std::nullopt);  // overflow
  EXPECT_EQ(parse_decimal_field(text, 51, 52), std::nullopt);  // a sign alone
  EXPECT_EQ(parse_decimal_field(text, 52, 53), std::nullopt);  // splits a character
  // An end before the begin, or an empty range, gives no value.
  EXPECT_EQ(parse_decimal_field(text, 4, 3), std::nullopt);
  EXPECT_EQ(parse_decimal_field(text, 3, 3), std::nullopt);
  EXPECT_EQ(parse_decimal_field(text, 5, 7), std::nullopt);  // "0 "
}

}  // namespace
}  // namespace vestrel
