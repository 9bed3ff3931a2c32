/*
 * Checks the request builder's input rules without sending anything: header values holding CR, LF,
 * NUL, DEL or non-ASCII bytes are rejected and leave build_error set, a later header of the same
 * name in another case replaces the earlier one, wipe_string zero-fills a string's storage in
 * place, form_encode and append_query percent-encode query text, and malformed URLs or a non-UTF-8
 * JSON body make the request unbuildable. Each test builds an HttpRequest and inspects its
 * headers, url, body or build_error.
 */
#include "net/http/http_request.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace vestrel {
namespace {

TEST(HttpRequest, HeaderValues) {
  EXPECT_TRUE(is_allowed_header_value(""));
  // A tab and printable ASCII punctuation are accepted, as this bearer-style value shows.
  EXPECT_TRUE(is_allowed_header_value("Bearer abc.DEF-_~!\t~"));
  // Each bad value fails the predicate, and storing it through set_header still leaves the request
  // reporting a build error.
  for (const std::string& bad : std::vector<std::string>{"a\r\nX: y", "a\n", std::string("a\0b", 3), "caf\xc3\xa9", "\x7f"}) {
    EXPECT_FALSE(is_allowed_header_value(bad));
    HttpRequest request(HttpMethod::Get, "https://example.org/x");
    request.set_header("apikey", bad);
    EXPECT_TRUE(request.build_error().has_value());
  }
  HttpRequest request(HttpMethod::Post, "https://example.org/x");
  // Header names match regardless of case: the later "prefer" replaces "Prefer" rather than adding
  // a second entry, and the third argument marks it sensitive.
  request.set_header("Prefer", "a").set_header("prefer", "b", true);
  ASSERT_EQ(request.headers().size(), 1u);
  EXPECT_EQ(request.headers()[0].value, "b");
  EXPECT_TRUE(request.headers()[0].sensitive);
  EXPECT_FALSE(request.build_error().has_value());
}

// A token in a header or body is zero-filled over the string's whole storage: also the bytes a
// move leaves behind in a short string's inline buffer, and a longer string's heap block.
TEST(HttpRequest, WipeStringClearsTheWholeStorage) {
  // A 9-character token and a 200-character one, so both the short inline buffer and a heap block
  // are checked.
  for (const std::string& token : {std::string("short-tok"), std::string(200, 't')}) {
    std::string left = token;
    const std::string taken = std::move(left);
    ASSERT_EQ(taken, token);
    std::string kept = token;
    for (std::string* text : {&left, &kept}) {
      const char* storage = text->data();
      // Pointer and capacity are taken before the wipe, so the check covers bytes past size(), up
      // to the whole buffer.
      const std::size_t capacity = text->capacity();
      wipe_string(*text);
      EXPECT_TRUE(text->empty());
      EXPECT_EQ(text->data(), storage);  // wiped in place, not replaced
      EXPECT_TRUE(std::all_of(storage, storage + capacity, [](char c) { return c == '\0'; })) << token.size();
    }
  }

  HttpRequest request(HttpMethod::Post, "https://example.org/x");
  // The bearer token becomes a sensitive Authorization header; the secret JSON body adds no
  // header, as the single entry shows.
  request.set_bearer_token("abc.def").set_secret_json_body(R"({"refresh_token":"r"})");
  ASSERT_EQ(request.headers().size(), 1u);
  EXPECT_EQ(request.headers()[0].name, "Authorization");
  EXPECT_EQ(request.headers()[0].value, "Bearer abc.def");
  EXPECT_TRUE(request.headers()[0].sensitive);
  EXPECT_EQ(request.json_body(), R"({"refresh_token":"r"})");
  // The token goes through the same header-value check, so a CR LF in it makes the request
  // unbuildable.
  request.set_bearer_token("a\r\nX: y");
  EXPECT_TRUE(request.build_error().has_value());
}

TEST(HttpRequest, FormEncodedQuery) {
  // ':' and '/' are escaped as %3A and %2F, while '-' stays as it is.
  EXPECT_EQ(form_encode("vestrel://auth-callback"), "vestrel%3A%2F%2Fauth-callback");
  // Space becomes '+', and '*', '-', '.' and '_' stay; ',' and '~' are escaped, and the two-byte
  // UTF-8 character becomes two %XX escapes.
  EXPECT_EQ(form_encode("a,b c*-._~é"), "a%2Cb+c*-._%7E%C3%A9");
  HttpRequest request(HttpMethod::Get, "https://example.org/t");
  // Pairs keep their order: '?' before the first, '&' between the rest, each value encoded.
  request.append_query({{"select", "a,b"}, {"limit", "1"}});
  EXPECT_EQ(request.url(), "https://example.org/t?select=a%2Cb&limit=1");
}

TEST(HttpRequest, UnbuildableRequests) {
  EXPECT_TRUE(HttpRequest(HttpMethod::Get, "not a url").build_error().has_value());
  EXPECT_TRUE(HttpRequest(HttpMethod::Get, "/relative").build_error().has_value());
  // A space inside the host also makes the URL unbuildable.
  EXPECT_TRUE(HttpRequest(HttpMethod::Get, "https://exa mple.org").build_error().has_value());
  HttpRequest request(HttpMethod::Post, "https://example.org/x");
  request.set_json_body(Json{{"email", "\xff"}});  // not UTF-8: no body can be written
  EXPECT_TRUE(request.build_error().has_value());
}

}  // namespace
}  // namespace vestrel
