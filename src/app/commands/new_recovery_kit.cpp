/*
 * Routes the NewRecoveryKit command, which carries no data, to the worker's new_recovery_kit flow.
 */
#include "app/commands/command_handlers.hpp"
#include "app/worker.hpp"

namespace vestrel::commands {

awaitable<void> handle(Worker& worker, WorkerCommand::NewRecoveryKit) {
  co_await worker.flows.new_recovery_kit(worker);
}

}  // namespace vestrel::commands
