#include "core/import/site_list.hpp"

#include <unicode/ucasemap.h>

#include <algorithm>
#include <memory>
#include <unordered_set>

#include "core/text/utf8.hpp"

namespace vestrel {
namespace {

bool is_separator(char32_t c) { return c == U',' || c == U';' || is_unicode_white_space(c); }

// Splits at separators; malformed UTF-8 becomes U+FFFD so every piece is well-formed.
std::vector<std::string> split_pieces(std::string_view text) {
  std::vector<std::string> pieces;
  std::string piece;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const char32_t c = next_code_point(text, pos).value_or(U'\uFFFD');
    if (is_separator(c)) {
      if (!piece.empty()) pieces.push_back(std::move(piece));
      piece.clear();
    } else {
      append_utf8(piece, c);
    }
  }
  if (!piece.empty()) pieces.push_back(std::move(piece));
  return pieces;
}

struct CaseMapClose {
  void operator()(UCaseMap* map) const { ucasemap_close(map); }
};

using CaseMap = std::unique_ptr<UCaseMap, CaseMapClose>;

CaseMap root_case_map() {
  UErrorCode status = U_ZERO_ERROR;
  CaseMap map(ucasemap_open("", 0, &status));
  if (U_FAILURE(status)) map.reset();
  return map;
}

// Full Unicode lower case (root locale), e.g. "İ" becomes "i" and a combining dot. Without ICU's
// case map (it failed to load) only ASCII letters are lowered.
std::string to_lower(UCaseMap* map, const std::string& piece) {
  std::string out(piece.size() + 8, '\0');
  for (int attempt = 0; map != nullptr && attempt < 2; ++attempt) {
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length = ucasemap_utf8ToLower(map, out.data(), static_cast<int32_t>(out.size()), piece.data(),
                                                static_cast<int32_t>(piece.size()), &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
      out.resize(static_cast<std::size_t>(length));
      continue;
    }
    if (U_FAILURE(status)) break;
    out.resize(static_cast<std::size_t>(length));
    return out;
  }
  out = piece;
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// A ":" whose tail is only ASCII digits (or nothing) is a port and goes with its tail.
bool cut_port(std::string& host) {
  const auto colon = host.rfind(':');
  if (colon == std::string::npos) return false;
  const bool digits_only = std::all_of(host.begin() + static_cast<std::ptrdiff_t>(colon) + 1, host.end(),
                                       [](char c) { return c >= '0' && c <= '9'; });
  if (!digits_only) return false;
  host.erase(colon);
  return true;
}

bool trim_dots(std::string& host) {
  const auto first = host.find_first_not_of('.');
  if (first == std::string::npos) {
    const bool changed = !host.empty();
    host.clear();
    return changed;
  }
  const auto last = host.find_last_not_of('.');
  if (first == 0 && last + 1 == host.size()) return false;
  host = host.substr(first, last - first + 1);
  return true;
}

std::string host_of(UCaseMap* map, const std::string& piece) {
  std::string host = to_lower(map, piece);
  if (const auto scheme = host.find("://"); scheme != std::string::npos) host.erase(0, scheme + 3);
  if (const auto rest = host.find_first_of("/?#"); rest != std::string::npos) host.erase(rest);
  if (const auto at = host.rfind('@'); at != std::string::npos) host.erase(0, at + 1);
  // One port cut and one dot trim can each uncover another ("a:1:2", "host:1."), and a second
  // parse of the result would then change it: repeat both until the name is stable.
  bool changed = true;
  while (changed) {
    const bool port_cut = cut_port(host);
    const bool dots_trimmed = trim_dots(host);
    changed = port_cut || dots_trimmed;
  }
  return host;
}

}  // namespace

std::vector<std::string> parse_domains(std::string_view text) {
  const CaseMap map = root_case_map();
  std::vector<std::string> domains;
  std::unordered_set<std::string> seen;
  for (const auto& piece : split_pieces(text)) {
    std::string host = host_of(map.get(), piece);
    if (host.empty() || !seen.insert(host).second) continue;
    domains.push_back(std::move(host));
  }
  return domains;
}

}  // namespace vestrel
