#pragma once
// The program's one client of the hosted backend: its auth API ("/auth/v1/"), REST tables
// ("/rest/v1/"), remote procedures ("/rest/v1/rpc/") and server functions ("/functions/v1/").
//
// Held through a shared handle and used from the worker's runtime; every operation is an
// awaitable that the caller keeps the handle alive for. The session sits under a short lock that
// is never held across a wait; token refreshes are serialised by a FIFO asynchronous mutex.
#include <boost/asio/awaitable.hpp>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "core/async/async_mutex.hpp"
#include "core/crypto/vault_keys.hpp"
#include "core/json/strict_json.hpp"
#include "net/http/http_client.hpp"
#include "net/supabase/auth_reply.hpp"
#include "net/supabase/backend_error.hpp"
#include "net/supabase/session.hpp"
#include "net/supabase/unix_clock.hpp"

#include "core/sync/sync_pass.hpp"

namespace vestrel {

// Runs with the new session, or with none, each time the session is replaced, before the stored
// session changes. It must not call back into the client.
using SessionChangeHook = std::function<void(const Session*)>;

// The vault-keys row sent to the backend: the user id and the wrapped keys with "updated_at" set
// to `now_seconds` (whole seconds, so its fraction is always ".000").
Json vault_keys_row_json(const Uuid& user_id, const WrappedVaultKeys& keys, std::int64_t now_seconds);
inline Json vault_keys_row_json(const Uuid& user_id, const WrappedVaultKeys& keys) {
  return vault_keys_row_json(user_id, keys, unix_now_seconds());
}

// Status family 3: a 2xx reply, or the failure by the Transport rule or parse_backend_error_body.
[[nodiscard]] std::expected<HttpResponse, BackendError> successful_reply(HttpOutcome outcome);

class SupabaseClient final : public SyncBackend {
 public:
  // Every trailing "/" of `base_url` is dropped. Loading a session does not run the hook.
  SupabaseClient(std::string base_url, std::string anon_key, std::shared_ptr<HttpClient> web_client,
                 SessionChangeHook on_session_change, std::optional<Session> session,
                 UnixClock clock = unix_now_seconds);
  SupabaseClient(const SupabaseClient&) = delete;
  SupabaseClient& operator=(const SupabaseClient&) = delete;
  ~SupabaseClient() override;

  const std::string& base_url() const { return base_url_; }
  const std::string& anon_key() const { return anon_key_; }

  // ---- Requests, tokens and the session

  // base address + path, the method and "apikey". A request that cannot be built is marked so and
  // fails as Offline when sent.
  HttpRequest build_request(HttpMethod method, std::string_view path) const;
  // build_request plus "Authorization: Bearer <fresh token>" (a sensitive header, zero-filled when
  // the request goes); or the token's error, and then nothing is sent.
  [[nodiscard]] asio::awaitable<std::expected<HttpRequest, BackendError>> authorized_request(HttpMethod method, std::string path);
  // The stored access token while more than 60 s remain; otherwise one refresh, shared by every
  // caller that finds the token expiring at the same time. A refresh once sent runs to its end and
  // is stored even when the task that asked for it is aborted (refresh tokens are single-use), but
  // only over the session it was sent for: when a sign-out or another sign-in replaced that
  // session meanwhile, the reply is dropped and the answer is NotAuthenticated. The token comes in
  // zero-filling memory, as every token that leaves the session does.
  [[nodiscard]] asio::awaitable<std::expected<SecretText, BackendError>> valid_access_token();
  // Completes a sign-in from the reply of "/auth/v1/verify" or the PKCE "/auth/v1/token".
  [[nodiscard]] std::expected<SignedInUser, BackendError> finish_sign_in(const HttpOutcome& outcome, std::string_view fallback_email);
  // Runs the hook, then replaces the stored session (the old tokens are zero-filled).
  void set_session(std::optional<Session> session);
  // A copy of the stored session.
  std::optional<Session> current_session() const;

  // ---- Operations

  // Asks for a sign-in e-mail (a code and a link) with a new PKCE pair; `email` is already
  // trimmed and lower-cased.
  [[nodiscard]] asio::awaitable<std::expected<void, BackendError>> send_email_code(std::string email);
  [[nodiscard]] asio::awaitable<std::expected<SignedInUser, BackendError>> verify_email_code(std::string email, std::string code);
  // Exchanges the code of a sign-in link with the pending PKCE verifier.
  [[nodiscard]] asio::awaitable<std::expected<SignedInUser, BackendError>> exchange_auth_code(std::string auth_code);
  // Tells the backend (outcome ignored) and clears the session in every case.
  asio::awaitable<void> sign_out();
  // The signed-in user's row (the backend's row rules pick it), or none when there is none.
  [[nodiscard]] asio::awaitable<std::expected<std::optional<WrappedVaultKeys>, BackendError>> fetch_wrapped_vault_keys();
  // A row that exists already is refused by the backend with the code "23505".
  [[nodiscard]] asio::awaitable<std::expected<void, BackendError>> create_vault_keys(Uuid user_id, WrappedVaultKeys keys);
  // Fails with the message "notFound" when no row was changed.
  [[nodiscard]] asio::awaitable<std::expected<void, BackendError>> replace_vault_keys(Uuid user_id, WrappedVaultKeys keys);
  // The reply as a free-form JSON value.
  [[nodiscard]] asio::awaitable<std::expected<Json, BackendError>> rpc(std::string name, Json args);
  // "pull_events" with after_seq and pages of 500; "push_events" with the expected head and the
  // chunk's rows in order. The sync pass calls them.
  [[nodiscard]] asio::awaitable<std::expected<std::vector<RemoteRow>, SyncError>> pull_events(std::int64_t after_seq) override;
  [[nodiscard]] asio::awaitable<std::expected<PushReply, SyncError>> push_events(std::int64_t expected_head,
                                                                  std::vector<PushRow> rows) override;
  [[nodiscard]] asio::awaitable<std::expected<void, BackendError>> delete_account();

 private:
  // The token while fresh, NotAuthenticated without a session, none when it must be refreshed.
  std::optional<std::expected<SecretText, BackendError>> token_unless_expiring() const;
  [[nodiscard]] asio::awaitable<std::expected<SecretText, BackendError>> refresh_session();
  // Stores the session of a refresh reply only while the stored session still holds the refresh
  // token that was spent for it; NotAuthenticated otherwise (signed out or in again meanwhile).
  [[nodiscard]] std::expected<SecretText, BackendError> store_refreshed_session(const SecretText& spent_refresh_token,
                                                                   const AuthReply& reply);
  // set_session with replace_mutex_ held.
  void replace_session_locked(std::optional<Session> session);
  // Sends an authorised request; the outcome as it came, or the token's error (nothing sent).
  [[nodiscard]] asio::awaitable<std::expected<HttpOutcome, BackendError>> exchange_authorized(
      HttpMethod method, std::string path, std::optional<Json> body, std::string prefer,
      std::size_t reply_limit = kSmallReplyLimit);
  enum class JsonReading { FreeForm, Records };
  // An authorised procedure call read as one JSON value (up to kProcedureReplyLimit bytes). Read as
  // Records, a value holding a repeated member comes back as null.
  [[nodiscard]] asio::awaitable<std::expected<Json, BackendError>> rpc_reply(std::string name, Json args, JsonReading reading);
  // exchange_authorized, then successful_reply.
  [[nodiscard]] asio::awaitable<std::expected<HttpResponse, BackendError>> send_authorized(HttpMethod method, std::string path,
                                                                             std::optional<Json> body,
                                                                             std::string prefer);

  const std::string base_url_;
  const std::string anon_key_;
  const std::shared_ptr<HttpClient> web_client_;
  const SessionChangeHook on_session_change_;
  const UnixClock clock_;

  // Serialises replacements of the session (the hook's file write and the swap) with the check
  // that a refresh reply still belongs to the stored session. Never held across a wait.
  std::mutex replace_mutex_;
  mutable std::mutex session_mutex_;
  std::optional<Session> session_;
  AsyncMutex refresh_lock_;
  mutable std::mutex verifier_mutex_;
  std::optional<std::string> pending_code_verifier_;
};

}  // namespace vestrel
