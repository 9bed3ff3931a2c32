#pragma once
// The one realtime supervisor task of the worker.
#include "core/uuid/uuid.hpp"

namespace vestrel {

struct Worker;

// Aborts the running supervisor, if any (without waiting for it), and starts a new one for
// `user_id` whose sync requests go into the worker's command channel.
void restart_realtime_task(Worker& worker, const Uuid& user_id);
// Aborts the running supervisor and starts none (sign-out).
void abort_realtime_task(Worker& worker);

}  // namespace vestrel
