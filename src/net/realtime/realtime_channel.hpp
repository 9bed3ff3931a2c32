#pragma once
// The realtime channel: one WebSocket session joined to the user's vault topic, kept alive with
// heartbeats, handed each renewed access token, and asking the worker for a sync when the join
// is accepted and whenever another device pushes.
#include <boost/asio/awaitable.hpp>

#include "core/uuid/uuid.hpp"
#include "net/realtime/realtime_inputs.hpp"

namespace vestrel {

// One run, from fetching a token to the end of the connection. Completes when the run ends,
// whatever the reason; every failure ends it quietly. The token is sent only over "wss://", or
// over "ws://" to 127.0.0.1 or localhost; any other URL ends the run before connecting.
asio::awaitable<void> run_realtime_channel(RealtimeBackend backend, RequestSync request_sync, Uuid user_id,
                                           RealtimeTimings timings = {});

// The body of the realtime task: a run, a pause counted from its end, the next run, forever.
// Ends only when aborted (terminal cancellation), at whatever wait it is in.
asio::awaitable<void> realtime_supervisor(RealtimeBackend backend, RequestSync request_sync, Uuid user_id,
                                          RealtimeTimings timings = {});

}  // namespace vestrel
