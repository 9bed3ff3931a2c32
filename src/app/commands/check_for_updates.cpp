/*
 * Routes the CheckForUpdates command to the worker's update flow, passing whether the user asked
 * for the check.
 */
#include "app/commands/command_handlers.hpp"
#include "app/worker.hpp"

namespace vestrel::commands {

awaitable<void> handle(Worker& worker, WorkerCommand::CheckForUpdates command) {
  co_await worker.flows.check_for_update(worker, command.manual);
}

}  // namespace vestrel::commands
