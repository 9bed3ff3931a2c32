/*
 * Routes the DeleteAccount command, which carries no data, to the worker's account deletion flow.
 */
#include "app/commands/command_handlers.hpp"
#include "app/worker.hpp"

namespace vestrel::commands {

awaitable<void> handle(Worker& worker, WorkerCommand::DeleteAccount) {
  co_await worker.flows.delete_account(worker);
}

}  // namespace vestrel::commands
