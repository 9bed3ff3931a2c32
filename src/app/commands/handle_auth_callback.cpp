/*
 * Routes the HandleAuthCallback command to the worker's sign-in link flow, moving the received
 * link along.
 */
#include "app/commands/command_handlers.hpp"
#include "app/worker.hpp"

namespace vestrel::commands {

awaitable<void> handle(Worker& worker, WorkerCommand::HandleAuthCallback command) {
  co_await worker.flows.handle_auth_callback(worker, std::move(command.link));
}

}  // namespace vestrel::commands
