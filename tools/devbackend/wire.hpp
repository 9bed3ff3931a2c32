#pragma once
// One request and one reply as the stand-in's routes see them, free of the HTTP library.
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vestrel::devbackend {

struct WireRequest {
  std::string method;  // "GET", "POST", ...
  std::string target;  // path and query as received
  std::string path;    // percent-decoded, without the query
  std::vector<std::pair<std::string, std::string>> query;  // form-decoded, in order
  std::map<std::string, std::string> headers;              // names in lower case
  std::string body;

  // "POST /auth/v1/token": what fault switches, gates and the request log are keyed by.
  std::string route() const { return method + " " + path; }
  std::optional<std::string> header(std::string_view name) const;
  std::optional<std::string> query_value(std::string_view name) const;
};

struct WireReply {
  int status = 200;
  std::string body;
  std::string content_type = "application/json";
};

// Splits and decodes a request target ("/a%2Fb?x=1&y=%3A+z").
void parse_target(std::string_view target, WireRequest& into);

}  // namespace vestrel::devbackend
