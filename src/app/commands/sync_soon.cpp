/*
 * Asks spawn_sync_task for a sync after the worker's sync_soon_delay, then returns without
 * awaiting anything.
 */
#include "app/commands/command_handlers.hpp"
#include "app/sync_task.hpp"
#include "app/worker.hpp"

namespace vestrel::commands {

awaitable<void> handle(Worker& worker, WorkerCommand::SyncSoon) {
  spawn_sync_task(worker, worker.timings.sync_soon_delay);
  co_return;
}

}  // namespace vestrel::commands
