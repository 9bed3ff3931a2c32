#include "net/supabase/supabase_client.hpp"

#include "base/checked_math.hpp"
#include "base/secret_bytes.hpp"
#include "core/json/json_writer.hpp"
#include "net/supabase/backend_config.hpp"

namespace vestrel {
namespace {

constexpr std::int64_t kRefreshMarginSeconds = 60;

// The refusals that the status alone decides (their bodies are not read, so a body cut short
// does not matter); none for the rest.

// Status family of the token refresh: a refused refresh token is a lost session.
std::optional<BackendError> refresh_refusal_by_status(long status) {
  if (status == 400 || status == 401 || status == 403) return BackendError::of(BackendError::NotAuthenticated);
  return std::nullopt;
}

// Status family of the sign-in replies.
std::optional<BackendError> sign_in_refusal_by_status(long status) {
  if (status == 429) return BackendError::of(BackendError::RateLimited);
  if (status >= 400 && status <= 499) return BackendError::of(BackendError::BadCode);
  return std::nullopt;
}

// {"refresh_token":"<token>"}, built in zero-filling memory.
SecretText refresh_body(const SecretText& refresh_token) {
  SecretBytes body;
  body.reserve(refresh_token.size() + 24);
  body.push_back('{');
  append_json_key(body, "refresh_token", true);
  append_json_string(body, refresh_token.view());
  body.push_back('}');
  return SecretText(std::string_view(reinterpret_cast<const char*>(body.data()), body.size()));
}

}  // namespace

std::expected<HttpResponse, BackendError> successful_reply(HttpOutcome outcome) {
  if (!outcome) return std::unexpected(BackendError::from_transport(outcome.error()));
  if (!outcome->is_success()) return std::unexpected(parse_backend_error_body(*outcome));
  return std::move(*outcome);
}

SupabaseClient::SupabaseClient(std::string base_url, std::string anon_key, std::shared_ptr<HttpClient> web_client,
                               SessionChangeHook on_session_change, std::optional<Session> session, UnixClock clock)
    : base_url_(trim_trailing_slashes(base_url)),
      anon_key_(std::move(anon_key)),
      web_client_(std::move(web_client)),
      on_session_change_(std::move(on_session_change)),
      clock_(std::move(clock)),
      session_(std::move(session)) {}

// The session's tokens are SecretText: releasing them here zero-fills their whole storage.
SupabaseClient::~SupabaseClient() = default;

HttpRequest SupabaseClient::build_request(HttpMethod method, std::string_view path) const {
  HttpRequest request(method, base_url_ + std::string(path));
  request.set_header("apikey", anon_key_);
  return request;
}

asio::awaitable<std::expected<HttpRequest, BackendError>> SupabaseClient::authorized_request(HttpMethod method,
                                                                                             std::string path) {
  auto token = co_await valid_access_token();
  if (!token) co_return std::unexpected(token.error());
  HttpRequest request = build_request(method, path);
  request.set_bearer_token(token->view());
  co_return request;
}

std::optional<std::expected<SecretText, BackendError>> SupabaseClient::token_unless_expiring() const {
  const std::int64_t now = clock_();
  std::lock_guard hold(session_mutex_);
  if (!session_) return std::unexpected(BackendError::of(BackendError::NotAuthenticated));
  // An expiry so far in the past that the difference overflows is expired all the same.
  const auto remaining = checked_sub(session_->expires_at, now);
  if (remaining && *remaining > kRefreshMarginSeconds) return session_->access_token;
  return std::nullopt;
}

asio::awaitable<std::expected<SecretText, BackendError>> SupabaseClient::valid_access_token() {
  if (auto token = token_unless_expiring()) co_return std::move(*token);
  AsyncMutexGuard refreshing = co_await refresh_lock_.lock();
  // Whoever held the lock before us may have refreshed already.
  if (auto token = token_unless_expiring()) co_return std::move(*token);
  co_return co_await refresh_session();
}

asio::awaitable<std::expected<SecretText, BackendError>> SupabaseClient::refresh_session() {
  SecretText refresh_token;
  {
    std::lock_guard hold(session_mutex_);
    if (!session_) co_return std::unexpected(BackendError::of(BackendError::NotAuthenticated));
    refresh_token = session_->refresh_token;
  }
  HttpRequest request = build_request(HttpMethod::Post, "/auth/v1/token");
  request.append_query({{"grant_type", "refresh_token"}});
  request.set_secret_json_body(refresh_body(refresh_token).view());
  // Once sent, the refresh token is spent: the reply must be stored whatever happens to the
  // task that asked, so the exchange is not stopped by an abort and nothing below waits.
  const HttpOutcome outcome = co_await web_client_->send(std::move(request), OnAbort::Finish);
  if (const auto status = received_status(outcome)) {
    if (auto refused = refresh_refusal_by_status(*status)) co_return std::unexpected(std::move(*refused));
  }
  if (!outcome) co_return std::unexpected(BackendError::from_transport(outcome.error()));
  if (!outcome->is_success()) co_return std::unexpected(parse_backend_error_body(*outcome));
  auto reply = AuthReply::read_response(*outcome);
  if (!reply) co_return std::unexpected(BackendError::from_transport(reply.error()));
  co_return store_refreshed_session(refresh_token, *reply);
}

std::expected<SecretText, BackendError> SupabaseClient::store_refreshed_session(const SecretText& spent_refresh_token,
                                                                                 const AuthReply& reply) {
  std::lock_guard replacing(replace_mutex_);
  std::string fallback_email;
  {
    std::lock_guard hold(session_mutex_);
    // Signed out, or signed in again (as anyone), while the refresh was out: its reply belongs to
    // a session that is gone and must not bring it back.
    if (!session_ || session_->refresh_token != spent_refresh_token) {
      return std::unexpected(BackendError::of(BackendError::NotAuthenticated));
    }
    fallback_email = session_->email;
  }
  auto session = Session::from_auth_reply(reply, fallback_email, clock_());
  if (!session) return std::unexpected(BackendError::invalid_reply());
  SecretText access_token = session->access_token;
  replace_session_locked(std::move(session));
  return access_token;
}

std::expected<SignedInUser, BackendError> SupabaseClient::finish_sign_in(const HttpOutcome& outcome,
                                                                         std::string_view fallback_email) {
  if (const auto status = received_status(outcome)) {
    if (auto refused = sign_in_refusal_by_status(*status)) return std::unexpected(std::move(*refused));
  }
  if (!outcome) return std::unexpected(BackendError::from_transport(outcome.error()));
  if (!outcome->is_success()) return std::unexpected(parse_backend_error_body(*outcome));
  auto reply = AuthReply::read_response(*outcome);
  if (!reply) return std::unexpected(BackendError::from_transport(reply.error()));
  auto session = Session::from_auth_reply(*reply, fallback_email, clock_());
  if (!session) return std::unexpected(BackendError::invalid_reply());
  SignedInUser user{session->user_id, session->email};
  {
    std::lock_guard hold(verifier_mutex_);
    pending_code_verifier_.reset();
  }
  set_session(std::move(session));
  return user;
}

void SupabaseClient::set_session(std::optional<Session> session) {
  std::lock_guard replacing(replace_mutex_);
  replace_session_locked(std::move(session));
}

void SupabaseClient::replace_session_locked(std::optional<Session> session) {
  if (on_session_change_) on_session_change_(session ? &*session : nullptr);
  std::optional<Session> old;
  {
    std::lock_guard hold(session_mutex_);
    old = std::exchange(session_, std::move(session));
  }
  // `old` goes here, outside the lock; its tokens are zero-filled as they are released.
}

std::optional<Session> SupabaseClient::current_session() const {
  std::lock_guard hold(session_mutex_);
  return session_;
}

asio::awaitable<std::expected<HttpOutcome, BackendError>> SupabaseClient::exchange_authorized(
    HttpMethod method, std::string path, std::optional<Json> body, std::string prefer, std::size_t reply_limit) {
  auto request = co_await authorized_request(method, std::move(path));
  if (!request) co_return std::unexpected(request.error());
  if (!prefer.empty()) request->set_header("Prefer", prefer);
  if (body) request->set_json_body(*body);
  request->set_reply_limit(reply_limit);
  co_return co_await web_client_->send(std::move(*request));
}

asio::awaitable<std::expected<HttpResponse, BackendError>> SupabaseClient::send_authorized(HttpMethod method,
                                                                                           std::string path,
                                                                                           std::optional<Json> body,
                                                                                           std::string prefer) {
  auto outcome = co_await exchange_authorized(method, std::move(path), std::move(body), std::move(prefer));
  if (!outcome) co_return std::unexpected(std::move(outcome.error()));
  co_return successful_reply(std::move(*outcome));
}


}  // namespace vestrel
