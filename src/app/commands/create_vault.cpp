/*
 * Routes the CreateVault command to the worker's vault creation flow, handing over the typed
 * password.
 */
#include "app/commands/command_handlers.hpp"
#include "app/worker.hpp"

namespace vestrel::commands {

awaitable<void> handle(Worker& worker, WorkerCommand::CreateVault command) {
  co_await worker.flows.create_vault(worker, std::move(command.password));
}

}  // namespace vestrel::commands
