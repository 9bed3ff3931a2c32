#pragma once
// The worker thread, "vestrel-worker": builds its single-threaded runtime, the backend client
// (with the session restored from "session.bin"), the download client and the sync lock, then
// runs the worker loop until the process ends. A runtime or HTTP client that cannot be built
// ends the thread with a line naming it on the error stream; the window stays on the busy screen.
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "app/command_channel.hpp"
#include "app/repaint_notifier.hpp"
#include "app/shared_ui_state.hpp"
#include "app/worker.hpp"
#include "net/http/http_client.hpp"

namespace boost::asio {
class io_context;
}

namespace vestrel {

// The download client's settings: the program's user agent, 120 s per request, no connect limit
// of its own, any scheme (the updater checks its addresses itself), up to 10 redirects, each only
// to an "https://" address.
HttpClientConfig download_http_client_config();

// Threads of the blocking pools. Each HTTP exchange holds a thread for its whole length (up to
// 30 s, 120 s for a download), so the HTTP pool has room for a realtime refresh, a sync request,
// a command's request and a download at once; Argon2id has a pool of its own.
inline constexpr std::size_t kHttpPoolThreads = 4;
inline constexpr std::size_t kKdfPoolThreads = 1;

struct WorkerOptions;

// Stops a running worker's runtime from another thread (tests; the program never stops it).
class WorkerStop {
 public:
  void request();

 private:
  friend void worker_thread_main(SharedUiHandle, CommandSender, RepaintNotifier, CommandReceiver, WorkerOptions);
  void attach(boost::asio::io_context* runtime);
  std::mutex mutex_;
  boost::asio::io_context* runtime_ = nullptr;
  bool requested_ = false;
};

struct WorkerOptions {
  WorkerTimings timings;
  WorkerFlows flows = default_worker_flows();
  // Wraps the backend client as the sync pass sees it (tests inject failures); none: the client.
  std::function<std::shared_ptr<SyncBackend>(std::shared_ptr<SyncBackend>)> wrap_sync_backend;
  std::shared_ptr<WorkerStop> stop;
};

// Runs the worker on the calling thread; returns only when its loop or runtime ends.
void worker_thread_main(SharedUiHandle shared, CommandSender commands, RepaintNotifier repaint,
                        CommandReceiver receiver, WorkerOptions options = {});

// The body of the "vestrel-worker" thread: names the thread and runs worker_thread_main.
void worker_thread_entry(SharedUiHandle shared, CommandSender commands, RepaintNotifier repaint,
                         CommandReceiver receiver, WorkerTimings timings = {});

// Starts the detached "vestrel-worker" thread; the system's error when it cannot be created.
[[nodiscard]] std::expected<void, std::error_code> start_worker_thread(SharedUiHandle shared, CommandSender commands,
                                                         RepaintNotifier repaint, CommandReceiver receiver,
                                                         WorkerTimings timings = {});

}  // namespace vestrel
