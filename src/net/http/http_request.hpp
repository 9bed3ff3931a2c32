#pragma once
// One HTTP request as the program builds it. Building never throws: a URL that does not parse or
// a header value with a byte outside visible ASCII and tab marks the request as not built, and
// sending it then fails before any connection is made.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/json/strict_json.hpp"

namespace vestrel {

enum class HttpMethod { Get, Post, Patch };

struct HttpHeader {
  std::string name;
  std::string value;
  bool sensitive = false;  // never part of any description of the request
};

// Visible ASCII (32 to 126) or tab: nothing that could end a header line early.
bool is_allowed_header_value(std::string_view value);

// application/x-www-form-urlencoded: letters, digits and "*-._" stay, space becomes "+", every
// other byte "%XX" (so "," ":" "/" become "%2C" "%3A" "%2F", which Boost.URL would leave).
std::string form_encode(std::string_view text);

struct QueryPair {
  std::string_view name;
  std::string_view value;
};

class HttpRequest {
 public:
  HttpRequest(HttpMethod method, std::string url);

  HttpMethod method() const { return method_; }
  const std::string& url() const { return url_; }
  const std::vector<HttpHeader>& headers() const { return headers_; }
  const std::optional<std::string>& json_body() const { return json_body_; }
  // Why the request could not be built; none when it can be sent.
  const std::optional<std::string>& build_error() const { return build_error_; }

  // Replaces a header of the same name (names compared without case).
  HttpRequest& set_header(std::string_view name, std::string_view value, bool sensitive = false);
  HttpRequest& append_query(std::initializer_list<QueryPair> pairs);
  // Compact JSON, sent with the content type "application/json".
  HttpRequest& set_json_body(const Json& body);

 private:
  void fail(std::string why);

  HttpMethod method_;
  std::string url_;
  std::vector<HttpHeader> headers_;
  std::optional<std::string> json_body_;
  std::optional<std::string> build_error_;
};

}  // namespace vestrel
