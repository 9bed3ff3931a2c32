#pragma once
// The account flows of the worker: sign-in by code and by link, opening the vault after a sign-in,
// unlocking, vault creation and a new recovery kit, sign-out and account deletion. Each reports
// only through SharedUiState; none holds the shared state's mutex across a network wait or a key
// derivation. The worker loop wakes the window after every command.
#include <boost/asio/awaitable.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/secret_bytes.hpp"
#include "base/secret_text.hpp"
#include "core/crypto/vault_keys.hpp"
#include "core/uuid/uuid.hpp"

namespace vestrel {

struct Worker;

namespace asio = boost::asio;

// Opens the busy state on construction and closes it, in a hold of its own, when it ends: the last
// write of a flow on every way out (also when the flow throws or is abandoned).
class BusyScope {
 public:
  explicit BusyScope(Worker& worker);
  ~BusyScope();
  BusyScope(const BusyScope&) = delete;
  BusyScope& operator=(const BusyScope&) = delete;

 private:
  Worker* worker_;
};

// Trimmed of Unicode White_Space and fully lower-cased; none unless it holds "@" and is longer
// than 2 bytes.
std::optional<std::string> normalized_sign_in_email(std::string_view typed);
// The digits "0" to "9" of the typed code, in their order.
std::string sign_in_code_digits(std::string_view typed);

// The authorization code of a sign-in link: none when the link does not begin (ASCII case
// ignored) with "vestrel://auth-callback"; otherwise the code, or an empty optional inside when the
// link carries "error", no "code", or does not parse.
struct SignInLink {
  std::optional<std::string> code;
};
std::optional<SignInLink> read_sign_in_link(std::string_view link);

// Releases the keys of an unfinished vault creation: both keys and the kept password are
// zero-filled first.
void drop_pending_create(Worker& worker);

asio::awaitable<void> send_sign_in_code_task(Worker& worker, std::string email);
asio::awaitable<void> verify_email_code_flow(Worker& worker, std::string code);
asio::awaitable<void> handle_auth_callback_flow(Worker& worker, std::string link);
asio::awaitable<void> open_vault_after_sign_in(Worker& worker, std::string email, Uuid user_id);
asio::awaitable<void> unlock_vault(Worker& worker, UnlockMethod method, SecretText typed);
// Builds the open vault from the stored rows, moves to Phase::Unlocked, publishes the sync status,
// restarts the realtime task and starts a sync. Without a vault file or user id it only wipes.
void on_vault_unlocked(Worker& worker, const Key32& vault_key);
asio::awaitable<void> create_vault_flow(Worker& worker, SecretText password);
asio::awaitable<void> new_recovery_kit_flow(Worker& worker);
// Sign-out without the busy state (the command and account deletion open it).
asio::awaitable<void> sign_out_task(Worker& worker);
asio::awaitable<void> delete_account_flow(Worker& worker);

}  // namespace vestrel
