#include "devbackend/backend_store.hpp"

#include <vector>

#include "base/random.hpp"
#include "core/encoding/base64.hpp"
#include "core/uuid/uuid.hpp"

namespace vestrel::devbackend {

namespace {

// Each CREATE uses IF NOT EXISTS, so reopening a database file keeps its rows. The tables declare
// no foreign keys, so related rows are removed by hand in `revoke_session_locked` and
// `delete_user`. In `refresh_tokens`, a NULL `revoked_at` marks a session's live token.
constexpr std::string_view kSchema = R"sql(
CREATE TABLE IF NOT EXISTS users (
  id TEXT PRIMARY KEY, email TEXT NOT NULL UNIQUE);
CREATE TABLE IF NOT EXISTS sign_in_codes (
  email TEXT PRIMARY KEY, code TEXT NOT NULL, sent_at INTEGER NOT NULL, used INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS flow_states (
  auth_code TEXT PRIMARY KEY, user_id TEXT NOT NULL, code_challenge TEXT NOT NULL,
  challenge_method TEXT NOT NULL, created_at INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS sessions (
  id TEXT PRIMARY KEY, user_id TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS refresh_tokens (
  token TEXT PRIMARY KEY, session_id TEXT NOT NULL, revoked_at INTEGER);
CREATE TABLE IF NOT EXISTS access_tokens (
  token TEXT PRIMARY KEY, session_id TEXT NOT NULL, user_id TEXT NOT NULL, expires_at INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS vault_keys (
  user_id TEXT PRIMARY KEY, wrapped_by_password TEXT NOT NULL, password_kdf TEXT NOT NULL,
  wrapped_by_recovery TEXT NOT NULL, updated_at TEXT NOT NULL);
)sql";

}  // namespace

// Base64url without padding turns 32 bytes into 43 characters and 24 bytes into 32 characters.
std::string random_token(std::size_t bytes) {
  std::vector<std::uint8_t> raw(bytes);
  fill_random(raw);
  return base64url_encode_unpadded(raw);
}

BackendStore::BackendStore(const std::string& path, const DevClock& clock, std::int64_t access_token_lifetime)
    : db_(path), clock_(clock), access_token_lifetime_(access_token_lifetime) {
  // WAL mode lets the EventLog's separate connection to the same file read while this connection
  // writes.
  db_.exec("PRAGMA journal_mode=WAL");
  db_.exec(kSchema);
}

std::optional<std::string> BackendStore::user_for_email(const std::string& email, bool create) {
  std::lock_guard hold(mutex_);
  // The lookup and the insert share one transaction under the mutex, so two calls for a new
  // address cannot both insert. The UNIQUE email column backs this up.
  return db_.transaction([&]() -> std::optional<std::string> {
    auto find = db_.prepare("SELECT id FROM users WHERE email = ?");
    find.bind(1, email);
    if (find.step()) return find.text(0);
    // With `create` false, an unknown address yields nullopt and nothing is written.
    if (!create) return std::nullopt;
    const std::string id = new_uuid_v4().to_string();
    db_.prepare("INSERT INTO users (id, email) VALUES (?, ?)").bind(1, id).bind(2, email).run();
    return id;
  });
}

// Reads the send time of the address's current code, whether or not that code has been used.
std::optional<std::int64_t> BackendStore::code_sent_at(const std::string& email) {
  std::lock_guard hold(mutex_);
  auto find = db_.prepare("SELECT sent_at FROM sign_in_codes WHERE email = ?");
  find.bind(1, email);
  if (!find.step()) return std::nullopt;
  return find.integer(0);
}

void BackendStore::save_code(const std::string& email, const std::string& code) {
  std::lock_guard hold(mutex_);
  // Keeps one row per address: a new code replaces the old one, takes the current time as
  // `sent_at` and resets `used` to 0.
  db_.prepare("INSERT OR REPLACE INTO sign_in_codes (email, code, sent_at, used) VALUES (?, ?, ?, 0)")
      .bind(1, email)
      .bind(2, code)
      .bind(3, clock_.now())
      .run();
}

bool BackendStore::consume_code(const std::string& email, const std::string& code) {
  std::lock_guard hold(mutex_);
  return db_.transaction([&] {
    auto find = db_.prepare("SELECT code, sent_at, used FROM sign_in_codes WHERE email = ?");
    find.bind(1, email);
    if (!find.step()) return false;
    // A code sent at 1000 is accepted at 4600, since 4600 − 1000 = 3600 is not above
    // kCodeLifetime, but rejected at 4601. A wrong, used or stale code writes nothing.
    if (find.text(0) != code || find.integer(2) != 0 || clock_.now() - find.integer(1) > kCodeLifetime) return false;
    // The row is marked used rather than deleted, so `code_sent_at` still sees its send time.
    db_.prepare("UPDATE sign_in_codes SET used = 1 WHERE email = ?").bind(1, email).run();
    return true;
  });
}

void BackendStore::save_flow_state(const std::string& auth_code, const FlowState& state) {
  std::lock_guard hold(mutex_);
  // A plain INSERT: reusing an auth code collides with the primary key instead of replacing the
  // earlier state.
  db_.prepare(
         "INSERT INTO flow_states (auth_code, user_id, code_challenge, challenge_method, created_at) "
         "VALUES (?, ?, ?, ?, ?)")
      .bind(1, auth_code)
      .bind(2, state.user_id)
      .bind(3, state.code_challenge)
      .bind(4, state.challenge_method)
      .bind(5, state.created_at)
      .run();
}

std::optional<FlowState> BackendStore::flow_state(const std::string& auth_code) {
  std::lock_guard hold(mutex_);
  auto find = db_.prepare(
      "SELECT user_id, code_challenge, challenge_method, created_at FROM flow_states WHERE auth_code = ?");
  find.bind(1, auth_code);
  // No age check happens here; the row comes back whatever its `created_at`.
  if (!find.step()) return std::nullopt;
  return FlowState{find.text(0), find.text(1), find.text(2), find.integer(3)};
}

void BackendStore::delete_flow_state(const std::string& auth_code) {
  std::lock_guard hold(mutex_);
  db_.prepare("DELETE FROM flow_states WHERE auth_code = ?").bind(1, auth_code).run();
}

// Takes no lock because it runs inside `issue_tokens` under the caller's lock. An unknown user
// gives an empty string.
std::string BackendStore::email_of(const std::string& user_id) {
  auto find = db_.prepare("SELECT email FROM users WHERE id = ?");
  find.bind(1, user_id);
  return find.step() ? find.text(0) : std::string();
}

IssuedSession BackendStore::issue_tokens(const std::string& session_id, const std::string& user_id,
                                         const std::string& refresh_token) {
  IssuedSession issued;
  issued.access_token = "dev." + random_token(32);
  issued.refresh_token = refresh_token;
  issued.expires_in = access_token_lifetime_;
  // With a lifetime of 3600 and a current time of 1000, this gives `expires_in` 3600 and
  // `expires_at` 4600.
  issued.expires_at = clock_.now() + access_token_lifetime_;
  issued.user_id = user_id;
  issued.email = email_of(user_id);
  // Each issue stores a new access-token row; earlier access tokens of the session stay in the
  // table.
  db_.prepare("INSERT INTO access_tokens (token, session_id, user_id, expires_at) VALUES (?, ?, ?, ?)")
      .bind(1, issued.access_token)
      .bind(2, session_id)
      .bind(3, user_id)
      .bind(4, issued.expires_at)
      .run();
  return issued;
}

IssuedSession BackendStore::open_session(const std::string& user_id) {
  std::lock_guard hold(mutex_);
  // The session row, its first refresh token and the access token are written in one transaction.
  return db_.transaction([&] {
    const std::string session_id = new_uuid_v4().to_string();
    const std::string refresh_token = random_token(24);
    db_.prepare("INSERT INTO sessions (id, user_id) VALUES (?, ?)").bind(1, session_id).bind(2, user_id).run();
    db_.prepare("INSERT INTO refresh_tokens (token, session_id, revoked_at) VALUES (?, ?, NULL)")
        .bind(1, refresh_token)
        .bind(2, session_id)
        .run();
    return issue_tokens(session_id, user_id, refresh_token);
  });
}

std::pair<RefreshResult, std::optional<IssuedSession>> BackendStore::refresh(const std::string& refresh_token) {
  std::lock_guard hold(mutex_);
  return db_.transaction([&]() -> std::pair<RefreshResult, std::optional<IssuedSession>> {
    // The join with `sessions` makes a refresh token of a revoked session report NotFound, since
    // `revoke_session_locked` deletes the session row.
    auto find = db_.prepare(
        "SELECT r.session_id, r.revoked_at, s.user_id FROM refresh_tokens r JOIN sessions s ON s.id = r.session_id "
        "WHERE r.token = ?");
    find.bind(1, refresh_token);
    if (!find.step()) return {RefreshResult::NotFound, std::nullopt};
    const std::string session_id = find.text(0);
    const std::string user_id = find.text(2);
    const std::int64_t now = clock_.now();
    if (!find.is_null(1)) {
      // A token revoked at 100 and sent again at 105 is within kReuseInterval (5 ≤ 10), so the
      // branch below runs. Sent again at 111 (11 > 10), it ends the whole session instead.
      if (now - find.integer(1) > kReuseInterval) {
        revoke_session_locked(session_id);
        return {RefreshResult::AlreadyUsed, std::nullopt};
      }
      // A parent sent again shortly after its rotation (a lost reply): hand out the current child.
      auto child = db_.prepare("SELECT token FROM refresh_tokens WHERE session_id = ? AND revoked_at IS NULL");
      child.bind(1, session_id);
      // The session has no live token left, so it is reported like an unknown token.
      if (!child.step()) return {RefreshResult::NotFound, std::nullopt};
      return {RefreshResult::ReusedRecently, issue_tokens(session_id, user_id, child.text(0))};
    }
    // Rotation marks the presented token revoked at `now`; that timestamp is what the reuse window
    // above measures from.
    db_.prepare("UPDATE refresh_tokens SET revoked_at = ? WHERE token = ?").bind(1, now).bind(2, refresh_token).run();
    const std::string next = random_token(24);
    db_.prepare("INSERT INTO refresh_tokens (token, session_id, revoked_at) VALUES (?, ?, NULL)")
        .bind(1, next)
        .bind(2, session_id)
        .run();
    return {RefreshResult::Rotated, issue_tokens(session_id, user_id, next)};
  });
}

std::optional<Caller> BackendStore::caller_for(const std::string& access_token) {
  std::lock_guard hold(mutex_);
  auto find = db_.prepare(
      "SELECT a.user_id, a.session_id, a.expires_at, u.email FROM access_tokens a JOIN users u ON u.id = a.user_id "
      "WHERE a.token = ?");
  find.bind(1, access_token);
  // Expiry is exclusive: a token with `expires_at` 4600 works up to 4599. The join with `users`
  // makes the token of a deleted user unknown.
  if (!find.step() || find.integer(2) <= clock_.now()) return std::nullopt;
  return Caller{find.text(0), find.text(1), find.text(3)};
}

// Access tokens are left alone: like the hosted service's signed tokens they stay valid until
// they expire, whatever happens to their session.
void BackendStore::revoke_session_locked(const std::string& session_id) {
  // Deleting the refresh tokens and then the session row turns any later refresh with those tokens
  // into NotFound.
  db_.prepare("DELETE FROM refresh_tokens WHERE session_id = ?").bind(1, session_id).run();
  db_.prepare("DELETE FROM sessions WHERE id = ?").bind(1, session_id).run();
}

void BackendStore::revoke_session(const std::string& session_id) {
  std::lock_guard hold(mutex_);
  db_.transaction([&] { revoke_session_locked(session_id); });
}

std::optional<VaultKeysRow> BackendStore::vault_keys_of(const std::string& user_id) {
  std::lock_guard hold(mutex_);
  auto find = db_.prepare(
      "SELECT user_id, wrapped_by_password, password_kdf, wrapped_by_recovery, updated_at FROM vault_keys "
      "WHERE user_id = ?");
  find.bind(1, user_id);
  if (!find.step()) return std::nullopt;
  return VaultKeysRow{find.text(0), find.text(1), find.text(2), find.text(3), find.text(4)};
}

// The existence check and the insert share one transaction, so of two concurrent first uploads
// only one returns true.
bool BackendStore::insert_vault_keys(const VaultKeysRow& row) {
  std::lock_guard hold(mutex_);
  return db_.transaction([&] {
    auto exists = db_.prepare("SELECT 1 FROM vault_keys WHERE user_id = ?");
    exists.bind(1, row.user_id);
    if (exists.step()) return false;
    db_.prepare(
           "INSERT INTO vault_keys (user_id, wrapped_by_password, password_kdf, wrapped_by_recovery, updated_at) "
           "VALUES (?, ?, ?, ?, ?)")
        .bind(1, row.user_id)
        .bind(2, row.wrapped_by_password)
        .bind(3, row.password_kdf)
        .bind(4, row.wrapped_by_recovery)
        .bind(5, row.updated_at)
        .run();
    return true;
  });
}

void BackendStore::replace_vault_keys(const VaultKeysRow& row) {
  std::lock_guard hold(mutex_);
  // When the user has no row, the UPDATE matches nothing and nothing is created.
  db_.prepare(
         "UPDATE vault_keys SET wrapped_by_password = ?, password_kdf = ?, wrapped_by_recovery = ?, updated_at = ? "
         "WHERE user_id = ?")
      .bind(1, row.wrapped_by_password)
      .bind(2, row.password_kdf)
      .bind(3, row.wrapped_by_recovery)
      .bind(4, row.updated_at)
      .bind(5, row.user_id)
      .run();
}

void BackendStore::revoke_sessions_of_locked(const std::string& user_id) {
  // All ids are collected before any is revoked, so no DELETE runs while this SELECT is still
  // being stepped.
  auto sessions = db_.prepare("SELECT id FROM sessions WHERE user_id = ?");
  sessions.bind(1, user_id);
  std::vector<std::string> ids;
  while (sessions.step()) ids.push_back(sessions.text(0));
  for (const auto& id : ids) revoke_session_locked(id);
}

void BackendStore::revoke_sessions_of(const std::string& user_id) {
  std::lock_guard hold(mutex_);
  db_.transaction([&] { revoke_sessions_of_locked(user_id); });
}

void BackendStore::delete_user(const std::string& user_id) {
  std::lock_guard hold(mutex_);
  // Sessions, access tokens, vault keys, flow states and sign-in codes go first; the `users` row
  // goes last.
  db_.transaction([&] {
    revoke_sessions_of_locked(user_id);
    // A deleted user's tokens open nothing any more (caller_for needs the user).
    db_.prepare("DELETE FROM access_tokens WHERE user_id = ?").bind(1, user_id).run();
    db_.prepare("DELETE FROM vault_keys WHERE user_id = ?").bind(1, user_id).run();
    db_.prepare("DELETE FROM flow_states WHERE user_id = ?").bind(1, user_id).run();
    // The address is read before the `users` row is deleted, because sign-in codes are keyed by
    // address, not by id.
    auto email = db_.prepare("SELECT email FROM users WHERE id = ?");
    email.bind(1, user_id);
    if (email.step()) db_.prepare("DELETE FROM sign_in_codes WHERE email = ?").bind(1, email.text(0)).run();
    db_.prepare("DELETE FROM users WHERE id = ?").bind(1, user_id).run();
  });
}

}  // namespace vestrel::devbackend
