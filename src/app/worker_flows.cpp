// The flows that commands are routed to. Each later flow replaces its entry here; until then a
// routed command leaves SharedUiState exactly as it was (no placeholder text is shown).
#include "app/flows/account_flows.hpp"
#include "app/worker.hpp"

namespace vestrel {

namespace {

asio::awaitable<void> not_built(Worker&) { co_return; }
asio::awaitable<void> not_built_update_check(Worker&, bool) { co_return; }

}  // namespace

WorkerFlows default_worker_flows() {
  return WorkerFlows{
      .open_vault_after_sign_in = open_vault_after_sign_in,
      .send_sign_in_code = send_sign_in_code_task,
      .verify_email_code = verify_email_code_flow,
      .handle_auth_callback = handle_auth_callback_flow,
      .unlock_vault = unlock_vault,
      .create_vault = create_vault_flow,
      .new_recovery_kit = new_recovery_kit_flow,
      .sign_out = sign_out_task,
      .delete_account = delete_account_flow,
      .check_for_update = not_built_update_check,
      .install_update = not_built,
  };
}

}  // namespace vestrel
