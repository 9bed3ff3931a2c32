#pragma once
// One HTTP request as the program builds it. Building never throws: a URL that does not parse or
// a header value with a byte outside visible ASCII and tab marks the request as not built, and
// sending it then fails before any connection is made.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/wipe.hpp"
#include "core/json/strict_json.hpp"

namespace vestrel {

enum class HttpMethod { Get, Post, Patch };

// The most a reply body may hold before the exchange is abandoned: sign-in and small replies stay
// far below 1 MiB; the largest page of remote procedure results is some 44 MB.
inline constexpr std::size_t kSmallReplyLimit = std::size_t{1} << 20;
inline constexpr std::size_t kProcedureReplyLimit = std::size_t{64} << 20;

struct HttpHeader {
  HttpHeader(std::string name_, std::string value_, bool sensitive_)
      : name(std::move(name_)), value(std::move(value_)), sensitive(sensitive_) {}
  HttpHeader(const HttpHeader&) = default;
  HttpHeader(HttpHeader&&) noexcept = default;
  HttpHeader& operator=(const HttpHeader&) = default;
  HttpHeader& operator=(HttpHeader&&) noexcept = default;
  // A sensitive value (a bearer token) is zero-filled when the header goes, moved-from or not.
  ~HttpHeader() {
    if (sensitive) wipe_string(value);
  }

  std::string name;
  std::string value;
  bool sensitive = false;  // never part of any description of the request; wiped when released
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
  // A reply body larger than this fails the exchange (as a Transport failure); kSmallReplyLimit
  // unless set.
  std::size_t reply_limit() const { return reply_limit_; }
  HttpRequest& set_reply_limit(std::size_t bytes) {
    reply_limit_ = bytes;
    return *this;
  }

  // Replaces a header of the same name (names compared without case).
  HttpRequest& set_header(std::string_view name, std::string_view value, bool sensitive = false);
  // "Authorization: Bearer <token>" as a sensitive header, its value built in place (one exact
  // allocation, no intermediate copy of the token).
  HttpRequest& set_bearer_token(std::string_view token);
  HttpRequest& append_query(std::initializer_list<QueryPair> pairs);
  // Compact JSON, sent with the content type "application/json".
  HttpRequest& set_json_body(const Json& body);
  // Compact JSON that carries a secret (a refresh token): the body is zero-filled when the request
  // goes. `compact_json` must already be valid JSON.
  HttpRequest& set_secret_json_body(std::string_view compact_json);

  HttpRequest(const HttpRequest&) = default;
  HttpRequest(HttpRequest&&) noexcept = default;
  HttpRequest& operator=(const HttpRequest&) = default;
  HttpRequest& operator=(HttpRequest&&) noexcept = default;
  ~HttpRequest();

 private:
  void fail(std::string why);

  HttpMethod method_;
  std::string url_;
  std::vector<HttpHeader> headers_;
  std::optional<std::string> json_body_;
  bool secret_body_ = false;
  std::optional<std::string> build_error_;
  std::size_t reply_limit_ = kSmallReplyLimit;
};

}  // namespace vestrel
