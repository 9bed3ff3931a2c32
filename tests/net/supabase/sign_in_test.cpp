// Sign-in by e-mailed code and by link against the stand-in backend, with the request shapes the
// backend relies on and the error mapping of the sign-in replies.
#include <gtest/gtest.h>

#include "net/supabase/pkce.hpp"
#include "net/support/backend_fixture.hpp"

namespace vestrel::test_support {
namespace {

// The three auth endpoints, written as method plus path without the query, which is how the
// request log and the fault table are looked up.
constexpr const char* kOtp = "POST /auth/v1/otp";
constexpr const char* kVerify = "POST /auth/v1/verify";
constexpr const char* kToken = "POST /auth/v1/token";

// The auth code carried by a sign-in link "vestrel://auth-callback?code=...".
std::string code_of_link(const std::string& link) { return link.substr(link.find("code=") + 5); }

using SignIn = BackendFixture;

// sign_in runs the whole code flow (send code, read the mailbox, verify) through the fixture and
// returns the signed-in user.
TEST_F(SignIn, ByCodeEndToEnd) {
  const auto user = sign_in("ana@example.com");
  EXPECT_EQ(user.email, "ana@example.com");
  EXPECT_FALSE(user.user_id.is_nil());

  const auto session = client->current_session();
  ASSERT_TRUE(session.has_value());
  EXPECT_EQ(session->user_id, user.user_id);
  EXPECT_FALSE(session->access_token.empty());
  // An expiry more than 3000 s ahead shows it was derived from the reply's lifetime added to the
  // current clock, not left at zero.
  EXPECT_GT(session->expires_at, unix_now_seconds() + 3000);
  ASSERT_EQ(hook_calls.size(), 1u);
  EXPECT_EQ(hook_calls[0].refresh_token, std::string(session->refresh_token.view()));
  EXPECT_FALSE(hook_calls[0].stored_refresh_token_at_call.has_value());  // the hook runs before the swap

  // The wire shapes: form-encoded redirect, members in ascending key order, no Authorization.
  const auto otp = backend->requests().on(kOtp).at(0);
  // redirect_to is percent-encoded: ':' becomes %3A and each '/' becomes %2F.
  EXPECT_EQ(otp.target, "/auth/v1/otp?redirect_to=vestrel%3A%2F%2Fauth-callback");
  const auto otp_body = nlohmann::json::parse(otp.body);
  // Parsing would hide member order, so the raw body is checked to start with code_challenge,
  // which sorts before code_challenge_method and create_user.
  EXPECT_EQ(otp.body.find("{\"code_challenge\":"), 0u);
  EXPECT_EQ(otp_body["code_challenge_method"], "s256");
  EXPECT_EQ(otp_body["create_user"], true);
  // 43 characters is the unpadded base64url form of a 32-byte SHA-256 digest, as the S256
  // challenge method uses.
  EXPECT_EQ(otp_body["code_challenge"].get<std::string>().size(), 43u);
  EXPECT_EQ(otp.header("apikey"), backend->anon_key());
  EXPECT_EQ(otp.header("user-agent"), "Vestrel-Windows/1.0.0");
  EXPECT_FALSE(otp.header("expect").has_value());
  EXPECT_EQ(otp.header("content-type"), "application/json");
  const auto verify = backend->requests().on(kVerify).at(0);
  // The verify body is compared as an exact string, so the key order (email, token, type) and the
  // compact spacing are part of what is tested.
  EXPECT_EQ(verify.body, R"({"email":"ana@example.com","token":")" + backend->mailbox().last_to("ana@example.com")->code +
                             R"(","type":"email"})");
  EXPECT_FALSE(verify.header("authorization").has_value());
}

TEST_F(SignIn, ByLinkEndToEnd) {
  ASSERT_TRUE(run(client->send_email_code("bia@example.com")).has_value());
  const auto mail = backend->mailbox().last_to("bia@example.com").value();
  EXPECT_TRUE(mail.link.starts_with("vestrel://auth-callback?code="));
  // code_of_link keeps everything after "code=", so a link ending in "code=abc" yields "abc".
  const auto user = run(client->exchange_auth_code(code_of_link(mail.link)));
  ASSERT_TRUE(user.has_value()) << user.error().fmt_debug();
  EXPECT_EQ(user->email, "bia@example.com");

  const auto exchange = backend->requests().on(kToken).at(0);
  EXPECT_EQ(exchange.target, "/auth/v1/token?grant_type=pkce");
  const auto body = nlohmann::json::parse(exchange.body);
  const auto challenge = nlohmann::json::parse(backend->requests().on(kOtp).at(0).body)["code_challenge"];
  // The verifier sent with the exchange must hash to the challenge sent with the code request,
  // which ties both requests to one pending verifier.
  EXPECT_EQ(pkce_challenge_for(body["code_verifier"].get<std::string>()), challenge);

  // A successful sign-in clears the pending verifier: the same link cannot be exchanged again.
  const std::size_t sent = backend->requests().count();
  // Without a pending verifier the client fails with BadCode by itself; the unchanged request
  // count shows nothing was sent.
  EXPECT_EQ(run(client->exchange_auth_code(code_of_link(mail.link))).error().kind, BackendError::BadCode);
  EXPECT_EQ(backend->requests().count(), sent);
}

// Only the verifier of the last accepted code request is pending; a 429 keeps it.
TEST_F(SignIn, PendingVerifierFollowsAcceptedRequests) {
  ASSERT_TRUE(run(client->send_email_code("caio@example.com")).has_value());
  const auto first_link = backend->mailbox().last_to("caio@example.com")->link;
  // Moving 61 s ahead passes the 60-second resend limit, so the second request is accepted and its
  // verifier replaces the first.
  backend->clock().advance(61);
  ASSERT_TRUE(run(client->send_email_code("caio@example.com")).has_value());
  const auto second_link = backend->mailbox().last_to("caio@example.com")->link;

  // The first link was issued against the first verifier, but the client now holds the second, so
  // this exchange is refused.
  auto refused = run(client->exchange_auth_code(code_of_link(first_link)));
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().kind, BackendError::BadCode);  // the stand-in's bad_code_verifier

  auto limited = run(client->send_email_code("caio@example.com"));  // within 60 s: 429
  ASSERT_FALSE(limited.has_value());
  EXPECT_EQ(limited.error().kind, BackendError::RateLimited);
  // The 429 left the pending verifier untouched, so the second link still exchanges.
  EXPECT_TRUE(run(client->exchange_auth_code(code_of_link(second_link))).has_value());
}

TEST_F(SignIn, LinkWithoutAPendingVerifierSendsNothing) {
  // No code was requested beforehand, so there is no verifier and the client refuses before making
  // any request.
  auto result = run(client->exchange_auth_code("3b241101-e2bb-4255-8caf-4136c566a962"));
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().kind, BackendError::BadCode);
  EXPECT_EQ(backend->requests().count(), 0u);
}

TEST_F(SignIn, WrongOrExpiredCodeIsBadCodeAndChangesNothing) {
  ASSERT_TRUE(run(client->send_email_code("davi@example.com")).has_value());
  const auto code = backend->mailbox().last_to("davi@example.com")->code;
  // Picks a code that is sure to differ from the mailed one, so the test cannot pass by chance.
  const std::string wrong = code == "000000" ? "111111" : "000000";
  EXPECT_EQ(run(client->verify_email_code("davi@example.com", wrong)).error().kind, BackendError::BadCode);
  // Moving the backend clock 3601 s ahead makes even the correct code fail, and neither failure
  // stores a session or calls the hook.
  backend->clock().advance(3601);
  EXPECT_EQ(run(client->verify_email_code("davi@example.com", code)).error().kind, BackendError::BadCode);
  EXPECT_FALSE(client->current_session().has_value());
  EXPECT_TRUE(hook_calls.empty());
}

// The sign-in status family, and replies that are not a token reply.
TEST_F(SignIn, ReplyMapping) {
  // Each case pairs a canned verify reply with the exact error the client must map it to.
  struct Case {
    Fault fault;
    BackendError expected;
  };
  const auto server = [](std::optional<std::string> code, std::string message) {
    return BackendError::server(std::move(code), std::move(message));
  };
  // Traced from the cases: 400, 401 and 422 give BadCode whatever the body; 429 gives RateLimited;
  // a 5xx gives a server error with the status as its code and the body's msg, or an empty message
  // when the body is not JSON; a 200 that is not JSON, has a non-UUID user id or repeats a key
  // gives invalid_reply.
  const std::vector<Case> cases = {
      {Fault::reply(422, R"({"code":422,"error_code":"otp_expired","msg":"x"})"), BackendError::of(BackendError::BadCode)},
      {Fault::reply(400, "not json"), BackendError::of(BackendError::BadCode)},
      {Fault::reply(429, R"({"code":429})"), BackendError::of(BackendError::RateLimited)},
      {Fault::reply(401, "{}"), BackendError::of(BackendError::BadCode)},
      {Fault::reply(500, R"({"code":500,"error_code":"unexpected_failure","msg":"boom"})"), server("500", "boom")},
      {Fault::reply(502, "<html>bad gateway</html>"), server("502", "")},
      {Fault::reply(200, "<html>captive portal</html>"), BackendError::invalid_reply()},
      {Fault::reply(200, R"({"access_token":"a","refresh_token":"r","user":{"id":"not-a-uuid"}})"),
       BackendError::invalid_reply()},
      {Fault::reply(200, R"({"access_token":"a","access_token":"b","refresh_token":"r","user":{"id":"3b241101-e2bb-4255-8caf-4136c566a962"}})"),
       BackendError::invalid_reply()},
  };
  for (const auto& c : cases) {
    // The fault is set without once(), so it stays in place until the next iteration overwrites
    // it.
    backend->faults().set(kVerify, c.fault);
    auto result = run(client->verify_email_code("eva@example.com", "123456"));
    ASSERT_FALSE(result.has_value()) << c.fault.body;
    EXPECT_EQ(result.error(), c.expected) << c.fault.body << " gave " << result.error().fmt_debug();
  }
  // No case, not even a 200 reply, leaves a session behind.
  EXPECT_FALSE(client->current_session().has_value());
}

// A sign-in link reply without an e-mail gives an empty e-mail; a code reply falls back to the
// address that was sent.
TEST_F(SignIn, MissingEmailInReply) {
  // The email member is present but empty, which the client treats as missing.
  const std::string body =
      R"({"access_token":"a","refresh_token":"r","expires_in":100,"user":{"id":"3b241101-e2bb-4255-8caf-4136c566a962","email":""}})";
  backend->faults().set(kVerify, Fault::reply(200, body));
  auto by_code = run(client->verify_email_code("fabio@example.com", "123456"));
  ASSERT_TRUE(by_code.has_value());
  // The code flow falls back to the address it verified.
  EXPECT_EQ(by_code->email, "fabio@example.com");

  ASSERT_TRUE(run(client->send_email_code("fabio@example.com")).has_value());
  backend->faults().set(kToken, Fault::reply(200, body));
  // Any code works because the token endpoint is faulted to return this body; the send_email_code
  // call above only creates the pending verifier the exchange needs.
  auto by_link = run(client->exchange_auth_code("any"));
  ASSERT_TRUE(by_link.has_value());
  // The link flow has no address of its own to fall back on, so the empty e-mail comes through.
  EXPECT_EQ(by_link->email, "");
}

}  // namespace
}  // namespace vestrel::test_support
