/*
 * Routes the InstallUpdate command, which carries no data, to the worker's install_update flow.
 */
#include "app/commands/command_handlers.hpp"
#include "app/worker.hpp"

namespace vestrel::commands {

awaitable<void> handle(Worker& worker, WorkerCommand::InstallUpdate) {
  co_await worker.flows.install_update(worker);
}

}  // namespace vestrel::commands
