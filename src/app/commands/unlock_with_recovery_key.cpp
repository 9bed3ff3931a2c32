/*
 * Sends the typed key to the worker's unlock flow, tagged UnlockMethod::RecoveryKey so the flow
 * knows which secret it holds.
 */
#include "app/commands/command_handlers.hpp"
#include "app/worker.hpp"

namespace vestrel::commands {

awaitable<void> handle(Worker& worker, WorkerCommand::UnlockWithRecoveryKey command) {
  co_await worker.flows.unlock_vault(worker, UnlockMethod::RecoveryKey, std::move(command.recovery_key));
}

}  // namespace vestrel::commands
