// "/auth/v1/": sign-in codes and links (PKCE), rotating refresh tokens, logout.
#include <openssl/sha.h>

#include <array>
#include <cstdint>

#include "base/random.hpp"
#include "core/encoding/base64.hpp"
#include "core/uuid/uuid.hpp"
#include "devbackend/router.hpp"

namespace vestrel::devbackend {
namespace {

// The minimum gap between code requests for one address, in the units of store_.now(), which the
// refusal reports as seconds.
constexpr std::int64_t kCodeRequestInterval = 60;

// As on the hosted service, a link redirects only to an allowed address; any other "redirect_to"
// (or none) falls back to the project's site address, which the program does not accept.
constexpr std::string_view kAllowedRedirect = "vestrel://auth-callback";
constexpr std::string_view kSiteUrl = "http://localhost:3000";

// The session in the hosted service's token reply shape; the same body answers code verification,
// the PKCE exchange and refresh.
nlohmann::json session_body(const IssuedSession& session) {
  return {{"access_token", session.access_token},
          {"token_type", "bearer"},
          {"expires_in", session.expires_in},
          {"expires_at", session.expires_at},
          {"refresh_token", session.refresh_token},
          {"user",
           {{"id", session.user_id}, {"aud", "authenticated"}, {"role", "authenticated"}, {"email", session.email}}}};
}

std::string lower(std::string text) {
  for (auto& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// Takes four random bytes as one big-endian number modulo one million and left-pads it with zeros,
// so 42 becomes "000042" and the result is always six digits.
std::string six_digits() {
  std::array<std::uint8_t, 4> raw{};
  fill_random(raw);
  const std::uint32_t n = (std::uint32_t{raw[0]} << 24 | std::uint32_t{raw[1]} << 16 | std::uint32_t{raw[2]} << 8 | raw[3]) % 1000000;
  std::string code = std::to_string(n);
  return std::string(6 - code.size(), '0') + code;
}

// The S256 form of a PKCE verifier: the SHA-256 digest in unpadded base64url, which is compared
// with the stored challenge.
std::string s256(std::string_view verifier) {
  std::array<std::uint8_t, SHA256_DIGEST_LENGTH> digest{};
  SHA256(reinterpret_cast<const unsigned char*>(verifier.data()), verifier.size(), digest.data());
  return base64url_encode_unpadded(digest);
}

// A member that is absent or is not a string, such as {"email": 5}, counts as missing; a body that
// is not an object has no members.
std::optional<std::string> string_member(const nlohmann::json& body, const char* name) {
  if (!body.is_object()) return std::nullopt;
  const auto found = body.find(name);
  if (found == body.end() || !found->is_string()) return std::nullopt;
  return found->get<std::string>();
}

std::optional<nlohmann::json> parse_body(const WireRequest& request) {
  // Parses without throwing, so a malformed body becomes a 400 reply here rather than the router's
  // 500.
  auto body = nlohmann::json::parse(request.body, nullptr, /*allow_exceptions=*/false);
  if (body.is_discarded()) return std::nullopt;
  return body;
}

WireReply bad_json() { return auth_error(400, "bad_json", "Could not parse request body as JSON"); }

}  // namespace

WireReply Router::handle_auth(const WireRequest& request) {
  // Every route here is POST; any other method, or an unknown path, gets the auth service's 404.
  if (request.method == "POST") {
    if (request.path == "/auth/v1/otp") return send_code(request);
    if (request.path == "/auth/v1/verify") return verify_code(request);
    if (request.path == "/auth/v1/token") return token(request);
    if (request.path == "/auth/v1/logout") return logout(request);
  }
  return auth_error(404, "not_found", "Not Found");
}

WireReply Router::send_code(const WireRequest& request) {
  const auto body = parse_body(request);
  if (!body) return bad_json();
  const auto email = string_member(*body, "email");
  if (!email || email->empty()) return auth_error(400, "validation_failed", "An email address or phone number is required");
  // This check comes before the rest of the body is read, so a second request within the interval
  // is refused even if it differs. For example, sent at 100 and now 130 gives an elapsed time of
  // 30 and "after 30 seconds".
  if (const auto sent_at = store_.code_sent_at(*email)) {
    const std::int64_t elapsed = store_.now() - *sent_at;
    if (elapsed < kCodeRequestInterval) {
      return auth_error(429, "over_email_send_rate_limit",
                        "For security purposes, you can only request this after " +
                            std::to_string(kCodeRequestInterval - elapsed) + " seconds.");
    }
  }
  const auto challenge = string_member(*body, "code_challenge");
  // The method is lowercased, so "S256" is stored as "s256". A challenge without a method leaves
  // it empty and is refused, while the method is ignored when no challenge is given.
  const std::string method = lower(string_member(*body, "code_challenge_method").value_or(""));
  if (challenge && method != "s256" && method != "plain") {
    return auth_error(400, "validation_failed", "code challenge method not supported");
  }
  // Defaults to true, and a non-boolean "create_user" is ignored. When it is false and no user has
  // the address, the request ends in 422.
  bool create_user = true;
  if (body->contains("create_user") && (*body)["create_user"].is_boolean()) create_user = (*body)["create_user"].get<bool>();
  const auto user_id = store_.user_for_email(*email, create_user);
  if (!user_id) return auth_error(422, "otp_disabled", "Signups not allowed for otp");

  SentEmail mail{*email, six_digits(), {}};
  // The code is saved for every request, with or without a challenge. Only a challenge adds a
  // link, carrying a fresh auth code tied to the user, challenge and method.
  store_.save_code(*email, mail.code);
  if (challenge) {
    const std::string auth_code = new_uuid_v4().to_string();
    store_.save_flow_state(auth_code, FlowState{*user_id, *challenge, method, store_.now()});
    const auto redirect = request.query_value("redirect_to");
    // An absent redirect_to compares unequal too, so it also falls back to the site address.
    mail.link = std::string(redirect == kAllowedRedirect ? kAllowedRedirect : kSiteUrl) + "?code=" + auth_code;
  }
  mailbox_.send(std::move(mail));
  return json_reply(200, nlohmann::json::object());
}

WireReply Router::verify_code(const WireRequest& request) {
  const auto body = parse_body(request);
  if (!body) return bad_json();
  const auto type = string_member(*body, "type");
  if (!type || (*type != "email" && *type != "magiclink" && *type != "signup")) {
    return auth_error(400, "validation_failed", "Verify requires a verification type");
  }
  const auto email = string_member(*body, "email");
  const auto code = string_member(*body, "token");
  if (!email || !code) return auth_error(400, "validation_failed", "Verify requires an email address and a token");
  // Verification never creates a user; an unknown address and a wrong or used code both give the
  // same 403.
  const auto user_id = store_.user_for_email(*email, false);
  if (!user_id || !store_.consume_code(*email, *code)) {
    return auth_error(403, "otp_expired", "Token has expired or is invalid");
  }
  return json_reply(200, session_body(store_.open_session(*user_id)));
}

WireReply Router::token(const WireRequest& request) {
  const auto body = parse_body(request);
  if (!body) return bad_json();
  // The grant type comes from the query, not the body, but the body must still be valid JSON for
  // either grant.
  const std::string grant = request.query_value("grant_type").value_or("");
  if (grant == "pkce") return exchange_pkce(*body);
  if (grant == "refresh_token") return refresh(*body);
  return auth_error(400, "validation_failed", "unsupported_grant_type");
}

WireReply Router::exchange_pkce(const nlohmann::json& body) {
  const auto auth_code = string_member(body, "auth_code");
  const auto verifier = string_member(body, "code_verifier");
  if (!auth_code || !verifier || auth_code->empty() || verifier->empty()) {
    return auth_error(400, "validation_failed", "invalid request: both auth code and code verifier should be non-empty");
  }
  const auto flow = store_.flow_state(*auth_code);
  if (!flow) return auth_error(404, "flow_state_not_found", "invalid flow state, no valid flow state found");
  // The lifetime check is strict: a flow exactly kFlowStateLifetime old is still accepted.
  if (store_.now() - flow->created_at > BackendStore::kFlowStateLifetime) {
    return auth_error(422, "flow_state_expired", "invalid flow state, flow state has expired");
  }
  // Any stored method other than "s256" is compared as plain text.
  const std::string expected = flow->challenge_method == "s256" ? s256(*verifier) : *verifier;
  if (expected != flow->code_challenge) {
    return auth_error(400, "bad_code_verifier", "code challenge does not match previously saved code verifier");
  }
  // The flow is deleted only after a match, so a wrong verifier leaves it in place for another
  // try.
  store_.delete_flow_state(*auth_code);
  return json_reply(200, session_body(store_.open_session(flow->user_id)));
}

WireReply Router::refresh(const nlohmann::json& body) {
  const auto token = string_member(body, "refresh_token");
  if (!token || token->empty()) return auth_error(400, "validation_failed", "refresh_token required");
  auto [result, session] = store_.refresh(*token);
  switch (result) {
    case RefreshResult::NotFound:
      return auth_error(400, "refresh_token_not_found", "Invalid Refresh Token: Refresh Token Not Found");
    case RefreshResult::AlreadyUsed:
      return auth_error(400, "refresh_token_already_used", "Invalid Refresh Token: Already Used");
    // Both outcomes answer with the session the store returned.
    case RefreshResult::Rotated:
    case RefreshResult::ReusedRecently: break;
  }
  return json_reply(200, session_body(*session));
}

WireReply Router::logout(const WireRequest& request) {
  const auto token = bearer_token(request);
  const auto caller = token ? store_.caller_for(*token) : std::nullopt;
  if (!caller) return auth_error(401, "bad_jwt", "invalid JWT: unable to parse or verify signature");
  // Without a scope, or with "global", every session of the user is revoked; any other scope
  // revokes only the session of this token.
  if (request.query_value("scope").value_or("global") == "global") {
    store_.revoke_sessions_of(caller->user_id);
  } else {
    store_.revoke_session(caller->session_id);
  }
  return WireReply{204, "", ""};
}

}  // namespace vestrel::devbackend
