// The flows that commands are routed to. Each later flow replaces its entry here; until then a
// routed command leaves SharedUiState exactly as it was (no placeholder text is shown).
#include "app/update_flows.hpp"
#include "app/worker.hpp"

namespace vestrel {

namespace {

asio::awaitable<void> not_built_open_vault(Worker&, std::string, Uuid) { co_return; }
asio::awaitable<void> not_built_with_text(Worker&, std::string) { co_return; }
asio::awaitable<void> not_built_with_secret(Worker&, SecretText) { co_return; }
asio::awaitable<void> not_built_unlock(Worker&, UnlockMethod, SecretText) { co_return; }
asio::awaitable<void> not_built(Worker&) { co_return; }

}  // namespace

WorkerFlows default_worker_flows() {
  return WorkerFlows{
      .open_vault_after_sign_in = not_built_open_vault,
      .send_sign_in_code = not_built_with_text,
      .verify_email_code = not_built_with_text,
      .handle_auth_callback = not_built_with_text,
      .unlock_vault = not_built_unlock,
      .create_vault = not_built_with_secret,
      .new_recovery_kit = not_built,
      .sign_out = not_built,
      .delete_account = not_built,
      .check_for_update = check_for_update_builtin,
      .install_update = install_update_builtin,
  };
}

}  // namespace vestrel
