/*
 * Converts between Unix milliseconds and UTC timestamp text. Formatting uses flooring division to
 * split the value into days and time of day, then turns the days into a date through 400-year eras
 * of March-based years. days_from_civil runs that calendar backwards. Parsing reads fixed-position
 * fields with parse_decimal_field, rounds the fraction to milliseconds and subtracts any zone
 * offset, returning none on refusal or overflow.
 */
#include "core/events/rfc3339.hpp"

#include "base/checked_math.hpp"

namespace vestrel {
namespace {

// Rounds toward negative infinity where / truncates: floor_div(-1, 1000) is -1, not 0, so times
// before the epoch land in the earlier second and day.
std::int64_t floor_div(std::int64_t a, std::int64_t b) {
  std::int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

// A minus sign counts toward the width, so -5 at width 4 gives "-005"; values longer than the
// width are written whole.
void append_padded(std::string& out, std::int64_t value, int width) {
  std::string digits = std::to_string(value < 0 ? -value : value);
  if (value < 0) {
    out += '-';
    --width;
  }
  for (int i = static_cast<int>(digits.size()); i < width; ++i) out += '0';
  out += digits;
}

// True for bytes of the form 10xxxxxx, which can only continue a multi-byte UTF-8 character.
bool is_utf8_continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

}  // namespace

std::string format_rfc3339_millis(std::int64_t ms) {
  // For ms -1 this gives ms_part 999, secs -1, days -1 and second_of_day 86399, so the text is
  // 1969-12-31T23:59:59.999Z.
  const std::int64_t ms_part = ms - floor_div(ms, 1000) * 1000;
  const std::int64_t secs = floor_div(ms, 1000);
  const std::int64_t days = floor_div(secs, 86400);
  const std::int64_t second_of_day = secs - days * 86400;

  // 146097 is the number of days in 400 Gregorian years. For days 0 the steps give era 4,
  // day_of_era 135080, year_of_era 369, day_of_year 306 and mp 10, hence month 1, day 1.
  const std::int64_t z = days + 719468;
  const std::int64_t era = floor_div(z, 146097);
  const std::int64_t day_of_era = z - era * 146097;
  const std::int64_t year_of_era =
      (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
  std::int64_t year = year_of_era + era * 400;
  const std::int64_t day_of_year = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
  const std::int64_t mp = (5 * day_of_year + 2) / 153;
  const std::int64_t day = day_of_year - (153 * mp + 2) / 5 + 1;
  const std::int64_t month = mp < 10 ? mp + 3 : mp - 9;
  // January and February close the March-based year, so the example's year 1969 becomes 1970.
  if (month <= 2) ++year;

  std::string out;
  out.reserve(24);
  append_padded(out, year, 4);
  out += '-';
  append_padded(out, month, 2);
  out += '-';
  append_padded(out, day, 2);
  out += 'T';
  append_padded(out, second_of_day / 3600, 2);
  out += ':';
  append_padded(out, second_of_day % 3600 / 60, 2);
  out += ':';
  append_padded(out, second_of_day % 60, 2);
  out += '.';
  append_padded(out, ms_part, 3);
  out += 'Z';
  return out;
}

// Inverse of the date step in format_rfc3339_millis: 1970-01-01 gives y2 1969, era 4, day_of_year
// 306 and day_of_era 135080, hence 0.
std::int64_t days_from_civil(std::int64_t y, std::int64_t m, std::int64_t d) {
  const std::int64_t y2 = m <= 2 ? y - 1 : y;
  const std::int64_t era = floor_div(y2, 400);
  const std::int64_t year_of_era = y2 - era * 400;
  const std::int64_t day_of_year = (153 * ((m + 9) % 12) + 2) / 5 + d - 1;
  const std::int64_t day_of_era = 365 * year_of_era + year_of_era / 4 - year_of_era / 100 + day_of_year;
  return era * 146097 + day_of_era - 719468;
}

// Refuses an empty slice, a lone sign, or an edge that falls inside a multi-byte character. A
// leading '-' lets a year such as "-005" read as -5.
std::optional<std::int64_t> parse_decimal_field(std::string_view text, std::size_t start, std::size_t end) {
  if (start > end || end > text.size()) return std::nullopt;
  if (start < text.size() && is_utf8_continuation(text[start])) return std::nullopt;
  if (end < text.size() && is_utf8_continuation(text[end])) return std::nullopt;
  std::string_view slice = text.substr(start, end - start);
  if (slice.empty()) return std::nullopt;
  bool negative = false;
  if (slice.front() == '+' || slice.front() == '-') {
    negative = slice.front() == '-';
    slice.remove_prefix(1);
    if (slice.empty()) return std::nullopt;
  }
  std::int64_t value = 0;
  for (char c : slice) {
    if (c < '0' || c > '9') return std::nullopt;
    // Accumulate negatively so that the most negative value fits.
    auto next = checked_mul(value, 10);
    if (!next) return std::nullopt;
    next = checked_sub(*next, c - '0');
    if (!next) return std::nullopt;
    value = *next;
  }
  if (negative) return value;
  // value holds minus the magnitude, so "+12" ends at -12 and returns 12; only a minus sign keeps
  // the magnitude of INT64_MIN.
  if (value == INT64_MIN) return std::nullopt;
  return -value;
}

std::optional<std::int64_t> parse_rfc3339_millis(std::string_view text) {
  // 21 bytes reach the first fraction digit, which follows the '.' at index 19.
  if (text.size() < 21) return std::nullopt;
  if (text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' || text[16] != ':' || text[19] != '.') {
    return std::nullopt;
  }
  const auto year = parse_decimal_field(text, 0, 4);
  const auto month = parse_decimal_field(text, 5, 7);
  const auto day = parse_decimal_field(text, 8, 10);
  const auto hour = parse_decimal_field(text, 11, 13);
  const auto minute = parse_decimal_field(text, 14, 16);
  const auto second = parse_decimal_field(text, 17, 19);
  if (!year || !month || !day || !hour || !minute || !second) return std::nullopt;
  // Second 60 counts as one past 59, so 23:59:60 equals the next day's 00:00:00. The day is
  // checked only against 31.
  if (*month < 1 || *month > 12 || *day < 1 || *day > 31 || *hour > 23 || *minute > 59 || *second > 60) {
    return std::nullopt;
  }

  std::size_t pos = 20;
  std::int64_t millis = 0;
  int fraction_digits = 0;
  bool round_up = false;
  // Keeps three fraction digits and rounds on the fourth: ".1236" gives 124, ".5" scales to 500,
  // and ".9995" gives 1000.
  while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
    if (fraction_digits < 3) millis = millis * 10 + (text[pos] - '0');
    if (fraction_digits == 3) round_up = text[pos] >= '5';
    ++fraction_digits;
    ++pos;
  }
  if (fraction_digits == 0) return std::nullopt;
  for (int i = fraction_digits; i < 3; ++i) millis *= 10;
  if (round_up) ++millis;

  // A numeric offset is subtracted, so 12:00+02:00 reads as 10:00Z. Its hours and minutes are not
  // range-checked.
  std::int64_t offset = 0;
  const std::string_view zone = text.substr(pos);
  if (zone == "Z") {
    offset = 0;
  } else if (zone.size() == 6 && (zone[0] == '+' || zone[0] == '-') && zone[3] == ':') {
    const auto off_hours = parse_decimal_field(text, pos + 1, pos + 3);
    const auto off_minutes = parse_decimal_field(text, pos + 4, pos + 6);
    if (!off_hours || !off_minutes) return std::nullopt;
    auto magnitude = checked_mul(*off_hours, 3600);
    if (!magnitude) return std::nullopt;
    magnitude = checked_add(*magnitude, *off_minutes * 60);
    if (!magnitude) return std::nullopt;
    offset = zone[0] == '+' ? *magnitude : -*magnitude;
  } else {
    return std::nullopt;
  }

  // The date fields are at most four characters each, so only the sums below can overflow, and
  // only through a pathological offset.
  const std::int64_t days = days_from_civil(*year, *month, *day);
  auto seconds = checked_add(days * 86400 + *hour * 3600 + *minute * 60, *second);
  if (!seconds) return std::nullopt;
  seconds = checked_sub(*seconds, offset);
  if (!seconds) return std::nullopt;
  auto result = checked_mul(*seconds, 1000);
  if (!result) return std::nullopt;
  // Rounded millis of 1000 carry into the next second here.
  return checked_add(*result, millis);
}

}  // namespace vestrel
