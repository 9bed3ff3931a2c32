/*
 * Builds outgoing requests without ever throwing: each setter either applies its change or, on bad
 * input, records the first error through fail() and leaves the request otherwise as it was. Header
 * names are matched without ASCII case, so setting a header again replaces it, and query pairs are
 * form-encoded onto the URL. Secret values, whether sensitive headers or secret bodies, are
 * zero-filled when they are replaced and when the request is destroyed.
 */
#include "net/http/http_request.hpp"

#include <boost/url/parse.hpp>

namespace vestrel {
namespace {

// Only A to Z are folded; other bytes must match exactly, so "authorization" equals
// "Authorization".
bool same_ignoring_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

bool is_form_safe(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '*' || c == '-' ||
         c == '.' || c == '_';
}

}  // namespace

bool is_allowed_header_value(std::string_view value) {
  for (const char ch : value) {
    const auto c = static_cast<unsigned char>(ch);
    // Tab (9) passes, while CR (13), LF (10), DEL (127) and every byte above 126 refuse the whole
    // value.
    if (c != '\t' && (c < 32 || c > 126)) return false;
  }
  return true;
}

std::string form_encode(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  // A lower bound only: each escaped byte adds three characters.
  out.reserve(text.size());
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (is_form_safe(c)) {
      out += ch;
    } else if (c == ' ') {
      out += '+';
    } else {
      out += '%';
      // High nibble, then low: '~' (0x7E) becomes "%7E".
      out += kHex[c >> 4];
      out += kHex[c & 0x0F];
    }
  }
  return out;
}

HttpRequest::HttpRequest(HttpMethod method, std::string url) : method_(method), url_(std::move(url)) {
  if (!boost::urls::parse_absolute_uri(url_)) fail("the address is not a valid absolute URL");
}

HttpRequest& HttpRequest::set_header(std::string_view name, std::string_view value, bool sensitive) {
  if (!is_allowed_header_value(value)) {
    fail("header `" + std::string(name) + "` holds a byte outside visible ASCII and tab");
    // The header list is left untouched, so any earlier value stays.
    return *this;
  }
  for (auto& header : headers_) {
    if (same_ignoring_ascii_case(header.name, name)) {
      // Wiped before assignment, which may reuse or free the old buffer without clearing it.
      if (header.sensitive) wipe_string(header.value);
      header.value = std::string(value);
      header.sensitive = sensitive;
      return *this;
    }
  }
  headers_.push_back(HttpHeader{std::string(name), std::string(value), sensitive});
  return *this;
}

HttpRequest& HttpRequest::set_bearer_token(std::string_view token) {
  static constexpr std::string_view kScheme = "Bearer ";
  std::string value;
  value.reserve(kScheme.size() + token.size());
  value.append(kScheme).append(token);
  set_header("Authorization", value, /*sensitive=*/true);
  // set_header copied the value, so this local copy of the token is cleared too.
  wipe_string(value);
  return *this;
}

HttpRequest& HttpRequest::append_query(std::initializer_list<QueryPair> pairs) {
  for (const auto& pair : pairs) {
    url_ += url_.find('?') == std::string::npos ? '?' : '&';
    url_ += form_encode(pair.name);
    url_ += '=';
    url_ += form_encode(pair.value);
  }
  return *this;
}

HttpRequest& HttpRequest::set_json_body(const Json& body) {
  if (json_body_ && secret_body_) wipe_string(*json_body_);
  secret_body_ = false;
  try {
    json_body_ = body.dump();
  } catch (const Json::exception&) {
    fail("the body holds text that is not valid UTF-8");
  }
  return *this;
}

HttpRequest& HttpRequest::set_secret_json_body(std::string_view compact_json) {
  if (json_body_ && secret_body_) wipe_string(*json_body_);
  // Stored verbatim and never parsed, so its validity rests on the caller.
  json_body_.emplace(compact_json);
  secret_body_ = true;
  return *this;
}

HttpRequest::~HttpRequest() {
  if (json_body_ && secret_body_) wipe_string(*json_body_);
}

void HttpRequest::fail(std::string why) {
  // Only the earliest error is kept; later ones are dropped.
  if (!build_error_) build_error_ = std::move(why);
}

}  // namespace vestrel
