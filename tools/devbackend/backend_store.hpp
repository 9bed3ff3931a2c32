#pragma once
// The stand-in backend's state in SQLite (a file, so it survives a restart, or ":memory:"):
// users, sign-in codes, PKCE flow states, sessions with rotating single-use refresh tokens,
// access tokens and the vault_keys table. Every method is one transaction and thread-safe.
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "devbackend/dev_clock.hpp"
#include "devbackend/sqlite_db.hpp"

namespace vestrel::devbackend {

struct IssuedSession {
  std::string access_token;
  std::string refresh_token;
  std::int64_t expires_in = 0;
  std::int64_t expires_at = 0;
  std::string user_id;
  std::string email;
};

// Who an access token belongs to.
struct Caller {
  std::string user_id;
  std::string session_id;
  std::string email;
};

struct FlowState {
  std::string user_id;
  std::string code_challenge;
  std::string challenge_method;  // lower case: "s256" or "plain"
  std::int64_t created_at = 0;
};

// One row of vault_keys; the JSON columns are held as compact JSON text.
struct VaultKeysRow {
  std::string user_id;
  std::string wrapped_by_password;
  std::string password_kdf;
  std::string wrapped_by_recovery;
  std::string updated_at;
};

enum class RefreshResult { Rotated, ReusedRecently, NotFound, AlreadyUsed };

class BackendStore {
 public:
  static constexpr std::int64_t kCodeLifetime = 3600;
  static constexpr std::int64_t kFlowStateLifetime = 300;
  static constexpr std::int64_t kReuseInterval = 10;

  BackendStore(const std::string& path, const DevClock& clock, std::int64_t access_token_lifetime);

  std::int64_t now() const { return clock_.now(); }

  // Users: the id of the address, made on first use when `create` is true.
  std::optional<std::string> user_for_email(const std::string& email, bool create);

  // Sign-in codes, one current code per address.
  std::optional<std::int64_t> code_sent_at(const std::string& email);
  void save_code(const std::string& email, const std::string& code);
  // True when `code` is the current, unused, unexpired code; it is then used up.
  bool consume_code(const std::string& email, const std::string& code);

  void save_flow_state(const std::string& auth_code, const FlowState& state);
  std::optional<FlowState> flow_state(const std::string& auth_code);
  void delete_flow_state(const std::string& auth_code);

  IssuedSession open_session(const std::string& user_id);
  std::pair<RefreshResult, std::optional<IssuedSession>> refresh(const std::string& refresh_token);
  // Valid and unexpired only. A token outlives its session (sign-out, a reused refresh token) until
  // it expires, as the hosted service's signed tokens do; only deleting the user ends it early.
  std::optional<Caller> caller_for(const std::string& access_token);
  void revoke_session(const std::string& session_id);
  void revoke_sessions_of(const std::string& user_id);

  std::optional<VaultKeysRow> vault_keys_of(const std::string& user_id);
  bool insert_vault_keys(const VaultKeysRow& row);  // false: a row for that user exists
  void replace_vault_keys(const VaultKeysRow& row);

  void delete_user(const std::string& user_id);

 private:
  void revoke_sessions_of_locked(const std::string& user_id);
  IssuedSession issue_tokens(const std::string& session_id, const std::string& user_id,
                             const std::string& refresh_token);
  std::string email_of(const std::string& user_id);
  void revoke_session_locked(const std::string& session_id);

  std::mutex mutex_;
  Database db_;
  const DevClock& clock_;
  std::int64_t access_token_lifetime_;
};

// Random token text (URL-safe Base64 of `bytes` random bytes).
std::string random_token(std::size_t bytes);

}  // namespace vestrel::devbackend
