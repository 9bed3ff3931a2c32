/*
 * Asks spawn_sync_task for a sync with a zero delay, then returns at once without awaiting
 * anything.
 */
#include "app/commands/command_handlers.hpp"
#include "app/sync_task.hpp"
#include "app/worker.hpp"

namespace vestrel::commands {

awaitable<void> handle(Worker& worker, WorkerCommand::SyncNow) {
  spawn_sync_task(worker, std::chrono::nanoseconds(0));
  co_return;
}

}  // namespace vestrel::commands
