/*
 * Checks how the auth server's token reply is read and turned into a Session: which JSON shapes
 * are accepted, how expiry and e-mail are chosen, and that a session survives being written to and
 * read back from its stored record.
 */
#include "net/supabase/auth_reply.hpp"

#include <gtest/gtest.h>

#include <limits>

#include "net/supabase/session.hpp"

namespace vestrel {
namespace {

constexpr const char* kUserId = "3b241101-e2bb-4255-8caf-4136c566a962";

// parse_json_strict(...).value() throws on invalid JSON, so every row must be valid JSON and only
// read_json's acceptance is under test.
std::expected<AuthReply, JsonError> read(const std::string& text) { return AuthReply::read_json(parse_json_strict(text).value()); }

TEST(AuthReply, Reading) {
  struct Case {
    std::string text;
    bool reads;
  };
  const std::string user = std::string(R"("user":{"id":")") + kUserId + R"(","aud":"authenticated"})";
  // Accepted: string access and refresh tokens plus a user whose id parses, with optional
  // token_type, null expiries, a null email, or the same fields as a positional array. Refused: a
  // missing token or user, a non-string token, a fractional, string or beyond-int64 expiry, an
  // unparsable id and a non-string email.
  const std::vector<Case> cases = {
      {R"({"access_token":"a","refresh_token":"r",)" + user + "}", true},
      {R"({"token_type":"bearer","access_token":"a","refresh_token":"r","expires_in":null,"expires_at":null,)" + user + "}", true},
      {R"({"access_token":"a","refresh_token":"r","user":{"id":")" + std::string(kUserId) + R"(","email":null}})", true},
      {R"(["a","r",3600,1700000000,[")" + std::string(kUserId) + R"(","x@y.z"]])", true},
      {R"({"refresh_token":"r",)" + user + "}", false},
      {R"({"access_token":"a","refresh_token":"r"})", false},
      {R"({"access_token":1,"refresh_token":"r",)" + user + "}", false},
      {R"({"access_token":"a","refresh_token":"r","expires_in":1.5,)" + user + "}", false},
      {R"({"access_token":"a","refresh_token":"r","expires_at":9223372036854775808,)" + user + "}", false},
      {R"({"access_token":"a","refresh_token":"r","expires_in":"3600",)" + user + "}", false},
      {R"({"access_token":"a","refresh_token":"r","user":{"id":"nope"}})", false},
      {R"({"access_token":"a","refresh_token":"r","user":{"id":")" + std::string(kUserId) + R"(","email":5}})", false},
      {R"({"access_token":"a","refresh_token":"r","user":{}})", false},
  };
  for (const auto& c : cases) EXPECT_EQ(read(c.text).has_value(), c.reads) << c.text;
  // Trailing text after the value fails the strict parse, while "{}" parses but lacks the fields
  // and is reported as a decoding error.
  EXPECT_FALSE(AuthReply::read_response(HttpResponse{200, "{} trailing"}).has_value());
  EXPECT_TRUE(AuthReply::read_response(HttpResponse{200, "{}"}).error().is_decoding());
}

TEST(SessionFromAuthReply, ExpiryAndEmail) {
  const std::int64_t now = 1'700'000'000;
  const auto make = [&](std::string extra, std::string email_member) {
    return read(R"({"access_token":"a","refresh_token":"r")" + extra + R"(,"user":{"id":")" + kUserId + "\"" +
                email_member + "}}")
        .value();
  };
  // With no expiry fields, expires_at is now + 3600. expires_in is added to now, and an explicit
  // expires_at wins over both, even when negative (-5 is kept).
  EXPECT_EQ(Session::from_auth_reply(make("", ""), "f@x", now)->expires_at, now + 3600);
  EXPECT_EQ(Session::from_auth_reply(make(R"(,"expires_in":7200)", ""), "f@x", now)->expires_at, now + 7200);
  EXPECT_EQ(Session::from_auth_reply(make(R"(,"expires_in":7200,"expires_at":5)", ""), "f@x", now)->expires_at, 5);
  EXPECT_EQ(Session::from_auth_reply(make(R"(,"expires_at":-5)", ""), "f@x", now)->expires_at, -5);
  // now plus the int64 maximum overflows, so no session is made; the int64 minimum + 5 plus -10
  // underflows the same way.
  EXPECT_FALSE(Session::from_auth_reply(make(R"(,"expires_in":9223372036854775807)", ""), "f@x", now).has_value());
  EXPECT_FALSE(Session::from_auth_reply(make(R"(,"expires_in":-10)", ""), "f@x", std::numeric_limits<std::int64_t>::min() + 5)
                   .has_value());

  // A non-empty reply email wins, an empty one falls back to the passed "f@x", and with neither
  // the email stays empty.
  EXPECT_EQ(Session::from_auth_reply(make("", R"(,"email":"a@b.c")"), "f@x", now)->email, "a@b.c");
  EXPECT_EQ(Session::from_auth_reply(make("", R"(,"email":"")"), "f@x", now)->email, "f@x");
  EXPECT_EQ(Session::from_auth_reply(make("", ""), "", now)->email, "");
  const auto session = Session::from_auth_reply(make("", ""), "", now).value();
  EXPECT_EQ(session.access_token.view(), "a");
  EXPECT_EQ(session.refresh_token.view(), "r");
  EXPECT_EQ(session.user_id.to_string(), kUserId);
}

// The session file keeps exactly what the client holds.
TEST(SessionRecordForm, RoundTrip) {
  // A negative expiry and a non-ASCII email show the record keeps every value verbatim through
  // JSON.
  const Session session{SecretText("access"), SecretText("refresh"), -5, Uuid::parse(kUserId).value(), "é@x"};
  const auto record = to_session_record(session);
  const auto json = write_session_json(record);
  const auto back = session_from_record(read_session_json(json).value());
  EXPECT_EQ(back.access_token, session.access_token);
  EXPECT_EQ(back.refresh_token, session.refresh_token);
  EXPECT_EQ(back.expires_at, -5);
  EXPECT_EQ(back.user_id, session.user_id);
  EXPECT_EQ(back.email, "é@x");
}

}  // namespace
}  // namespace vestrel
