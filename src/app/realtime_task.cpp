/*
 * Keeps at most one realtime supervisor task in Worker::realtime_task and replaces it on restart.
 * The supervisor asks for syncs by sending SyncNow into the worker's own command channel.
 */
#include "app/realtime_task.hpp"

#include "app/worker.hpp"
#include "net/realtime/realtime_backend_of.hpp"
#include "net/realtime/realtime_channel.hpp"

namespace vestrel {

void abort_realtime_task(Worker& worker) {
  // The slot is emptied before the abort, so it never names a task that has already been stopped.
  std::optional<TaskHandle> running = std::exchange(worker.realtime_task, std::nullopt);
  if (running) running->abort();  // it stops at its next wait; nobody waits for that
}

void restart_realtime_task(Worker& worker, const Uuid& user_id) {
  abort_realtime_task(worker);
  RequestSync request_sync = [commands = worker.commands] { commands.send(WorkerCommand::SyncNow{}); };
  RealtimeBackend backend = realtime_backend_of(worker.backend);
  worker.realtime_task =
      spawn_task(worker.executor, realtime_supervisor(std::move(backend), std::move(request_sync), user_id,
                                                      worker.timings.realtime));
}

}  // namespace vestrel
