// The sign-in operations: code request with its PKCE pair, code and link sign-ins, sign-out.
#include "net/supabase/pkce.hpp"
#include "net/supabase/supabase_client.hpp"

namespace vestrel {

namespace {
constexpr std::string_view kSignInRedirect = "vestrel://auth-callback";
}

asio::awaitable<std::expected<void, BackendError>> SupabaseClient::send_email_code(std::string email) {
  PkcePair pkce = make_pkce_pair();
  HttpRequest request = build_request(HttpMethod::Post, "/auth/v1/otp");
  request.append_query({{"redirect_to", kSignInRedirect}});
  request.set_json_body(Json{{"code_challenge", pkce.challenge},
                             {"code_challenge_method", "s256"},
                             {"create_user", true},
                             {"email", email}});
  const HttpOutcome outcome = co_await web_client_->send(std::move(request));
  // Neither an accepted request's body nor a rate limit's is read: their status decides, also when
  // the body broke off after it (the e-mail was sent all the same).
  const auto status = received_status(outcome);
  if (status == 429) co_return std::unexpected(BackendError::of(BackendError::RateLimited));
  const bool accepted = status && *status >= 200 && *status <= 299;
  if (!accepted) {
    if (!outcome) co_return std::unexpected(BackendError::from_transport(outcome.error()));
    co_return std::unexpected(parse_backend_error_body(*outcome));
  }
  std::lock_guard hold(verifier_mutex_);
  pending_code_verifier_ = std::move(pkce.verifier);
  co_return std::expected<void, BackendError>();
}

asio::awaitable<std::expected<SignedInUser, BackendError>> SupabaseClient::verify_email_code(std::string email,
                                                                                           std::string code) {
  HttpRequest request = build_request(HttpMethod::Post, "/auth/v1/verify");
  request.set_json_body(Json{{"email", email}, {"token", code}, {"type", "email"}});
  const HttpOutcome outcome = co_await web_client_->send(std::move(request));
  co_return finish_sign_in(outcome, email);
}

asio::awaitable<std::expected<SignedInUser, BackendError>> SupabaseClient::exchange_auth_code(std::string auth_code) {
  std::optional<std::string> verifier;
  {
    std::lock_guard hold(verifier_mutex_);
    verifier = pending_code_verifier_;
  }
  // The verifier is never persisted: a link from before a restart cannot be exchanged.
  if (!verifier) co_return std::unexpected(BackendError::of(BackendError::BadCode));
  HttpRequest request = build_request(HttpMethod::Post, "/auth/v1/token");
  request.append_query({{"grant_type", "pkce"}});
  request.set_json_body(Json{{"auth_code", auth_code}, {"code_verifier", *verifier}});
  const HttpOutcome outcome = co_await web_client_->send(std::move(request));
  co_return finish_sign_in(outcome, "");
}

asio::awaitable<void> SupabaseClient::sign_out() {
  std::optional<SecretText> access_token;
  {
    std::lock_guard hold(session_mutex_);
    if (session_) access_token = session_->access_token;
  }
  if (access_token) {
    HttpRequest request = build_request(HttpMethod::Post, "/auth/v1/logout");
    request.append_query({{"scope", "local"}});
    request.set_bearer_token(access_token->view());
    (void)co_await web_client_->send(std::move(request));  // the outcome does not matter
  }
  set_session(std::nullopt);
}

}  // namespace vestrel
