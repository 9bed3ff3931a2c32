/*
 * Sends the typed password to the worker's unlock flow, tagged UnlockMethod::MasterPassword so the
 * flow knows which secret it holds.
 */
#include "app/commands/command_handlers.hpp"
#include "app/worker.hpp"

namespace vestrel::commands {

awaitable<void> handle(Worker& worker, WorkerCommand::UnlockWithPassword command) {
  co_await worker.flows.unlock_vault(worker, UnlockMethod::MasterPassword, std::move(command.password));
}

}  // namespace vestrel::commands
