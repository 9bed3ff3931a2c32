// The flows that commands are routed to: one entry per flow, each built in its own file.
#include "app/flows/account_flows.hpp"
#include "app/update_flows.hpp"
#include "app/worker.hpp"

namespace vestrel {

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
      .check_for_update = check_for_update_builtin,
      .install_update = install_update_builtin,
  };
}

}  // namespace vestrel
