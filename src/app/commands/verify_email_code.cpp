/*
 * Routes the VerifyEmailCode command to the worker's code verification flow, moving the typed code
 * along.
 */
#include "app/commands/command_handlers.hpp"
#include "app/worker.hpp"

namespace vestrel::commands {

awaitable<void> handle(Worker& worker, WorkerCommand::VerifyEmailCode command) {
  co_await worker.flows.verify_email_code(worker, std::move(command.code));
}

}  // namespace vestrel::commands
