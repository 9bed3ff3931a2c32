/*
 * Maps UTF-8 text to its full lower or upper case through an ICU UTF-8 case map, opened in the
 * root locale on each call. Both public functions share map_case, which yields an empty string for
 * empty or oversized input and whenever ICU reports a failure.
 */
#include "core/text/case_mapping.hpp"

#include <unicode/ucasemap.h>

#include <climits>
#include <memory>

namespace vestrel {
namespace {

using MapFunction = int32_t (*)(const UCaseMap*, char*, int32_t, const char*, int32_t, UErrorCode*);

struct CaseMapCloser {
  void operator()(UCaseMap* map) const { ucasemap_close(map); }
};

std::string map_case(std::string_view text, MapFunction map_function) {
  // The INT32_MAX / 4 cap keeps size * 3 within range and the lengths passed to ICU within
  // int32_t.
  if (text.empty() || text.size() > INT32_MAX / 4) return {};
  UErrorCode status = U_ZERO_ERROR;
  const std::unique_ptr<UCaseMap, CaseMapCloser> map(ucasemap_open("", 0, &status));
  if (U_FAILURE(status)) return {};
  // Full mappings grow a text at most threefold; the second pass covers any surprise.
  std::string out(text.size() * 3, '\0');
  for (int pass = 0; pass < 2; ++pass) {
    status = U_ZERO_ERROR;
    const int32_t length = map_function(map.get(), out.data(), static_cast<int32_t>(out.size()), text.data(),
                                        static_cast<int32_t>(text.size()), &status);
    // On overflow ICU reports the length it needs; the buffer is resized to that length and the
    // second pass maps again.
    if (status == U_BUFFER_OVERFLOW_ERROR) {
      out.assign(static_cast<std::size_t>(length), '\0');
      continue;
    }
    if (U_FAILURE(status)) return {};
    out.resize(static_cast<std::size_t>(length));
    return out;
  }
  // Reached only if the second pass overflows as well.
  return {};
}

}  // namespace

std::string to_lower_full(std::string_view text) { return map_case(text, ucasemap_utf8ToLower); }
std::string to_upper_full(std::string_view text) { return map_case(text, ucasemap_utf8ToUpper); }

}  // namespace vestrel
