#include "app/loop/worker_thread.hpp"

#include <pthread.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/thread_pool.hpp>
#include <cstdio>
#include <exception>
#include <optional>
#include <system_error>
#include <vector>

#include "app/loop/worker_loop.hpp"
#include "core/store/session_file.hpp"
#include "net/supabase/backend_config.hpp"

namespace vestrel {

namespace asio = boost::asio;

HttpClientConfig download_http_client_config() {
  HttpClientConfig config;
  config.user_agent = std::string(kBackendUserAgent);
  config.connect_timeout = std::chrono::milliseconds(0);
  config.total_timeout = std::chrono::seconds(120);
  config.https_only = false;
  config.max_redirects = 10;  // download hosts commonly redirect; only to https
  return config;
}

void WorkerStop::request() {
  std::lock_guard hold(mutex_);
  requested_ = true;
  if (runtime_ != nullptr) runtime_->stop();
}

void WorkerStop::attach(asio::io_context* runtime) {
  std::lock_guard hold(mutex_);
  runtime_ = runtime;
  if (runtime_ != nullptr && requested_) runtime_->stop();
}

namespace {

void report(const char* what, const std::string& detail) {
  std::fprintf(stderr, "vestrel-worker: %s: %s\n", what, detail.c_str());
}

// Saves each new session into "session.bin", or deletes the file when it is cleared.
void save_changed_session(const Session* session) {
  if (session == nullptr) {
    save_session(nullptr);
    return;
  }
  const SessionRecord record = to_session_record(*session);
  save_session(&record);
}

// The runtime and its blocking pools, torn down in this order once the runtime has stopped:
//  1. the pools stop taking jobs and their threads are joined: a job still running (an HTTP
//     exchange, stopped through its client first; an Argon2id derivation) finishes and posts its
//     completion to the runtime, which still exists;
//  2. the pools go: the jobs still queued on them are destroyed without running, and each posts
//     the unwinding of the task that waits for it to the runtime, which still exists;
//  3. the runtime goes: every task still suspended is destroyed there. A guard of the sync lock
//     released on the way hands the permit to the next waiter, whose completion is destroyed in
//     turn and gives it back, so the lock ends free before its last owner lets it go.
// The runtime is declared first so that it is destroyed last.
struct Runtime {
  asio::io_context io{1};
  std::optional<asio::thread_pool> http_pool{std::in_place, kHttpPoolThreads};
  std::optional<asio::thread_pool> kdf_pool{std::in_place, kKdfPoolThreads};

  // Steps 1 and 2; the clients that send on the HTTP pool are stopped first.
  void drop_pools(const std::vector<std::shared_ptr<HttpClient>>& clients) {
    for (const auto& client : clients) client->stop_all();
    for (auto* pool : {&*http_pool, &*kdf_pool}) pool->stop();
    for (auto* pool : {&*http_pool, &*kdf_pool}) pool->join();
    kdf_pool.reset();
    http_pool.reset();
  }
  ~Runtime() {
    if (http_pool) drop_pools({});
  }
};

}  // namespace

void worker_thread_main(SharedUiHandle shared, CommandSender commands, RepaintNotifier repaint,
                        CommandReceiver receiver, WorkerOptions options) {
  std::unique_ptr<Runtime> runtime;
  try {
    runtime = std::make_unique<Runtime>();
  } catch (const std::exception& failure) {
    report("runtime", failure.what());
    return;
  }

  const BackendConfig config = BackendConfig::from_environment();
  std::optional<Session> session;
  if (auto stored = load_session()) session = session_from_record(*stored);

  auto web_client = HttpClient::create(backend_http_client_config(config.base_url), *runtime->http_pool);
  if (!web_client) {
    report("cliente HTTP", web_client.error());
    return;
  }
  const std::shared_ptr<HttpClient> backend_http = *web_client;
  auto backend = std::make_shared<SupabaseClient>(config.base_url, config.anon_key, std::move(*web_client),
                                                  save_changed_session, std::move(session));
  auto download_http = HttpClient::create(download_http_client_config(), *runtime->http_pool);
  if (!download_http) {
    report("cliente HTTP", download_http.error());
    return;
  }
  const std::shared_ptr<HttpClient> updater_http = *download_http;

  auto worker = std::make_unique<Worker>(Worker{
      .pending_create = std::nullopt,
      .installer_path = std::nullopt,
      .installer_sha256 = {},
      .shared = std::move(shared),
      .commands = std::move(commands),
      .repaint = std::move(repaint),
      .backend = backend,
      .download_http = std::move(*download_http),
      .sync_lock = std::make_shared<AsyncMutex>(),
      .realtime_task = std::nullopt,
      .executor = runtime->io.get_executor(),
      .kdf_pool = &*runtime->kdf_pool,
      .sync_backend = options.wrap_sync_backend ? options.wrap_sync_backend(backend) : backend,
      .timings = options.timings,
      .flows = std::move(options.flows),
  });

  auto shared_receiver = std::make_shared<CommandReceiver>(std::move(receiver));
  asio::co_spawn(runtime->io, worker_main_loop(std::move(worker), shared_receiver),
                 [](std::exception_ptr failure) {
                   if (!failure) return;
                   try {
                     std::rethrow_exception(failure);
                   } catch (const std::exception& error) {
                     report("loop", error.what());
                   } catch (...) {
                     report("loop", "unknown failure");
                   }
                 });
  if (options.stop) options.stop->attach(&runtime->io);
  try {
    runtime->io.run();
  } catch (const std::exception& failure) {
    report("runtime", failure.what());
  }
  if (options.stop) options.stop->attach(nullptr);
  // The loop's pending receive must not outlive the runtime it would complete into.
  shared_receiver->close();
  runtime->drop_pools({backend_http, updater_http});
  runtime.reset();
}

void worker_thread_entry(SharedUiHandle shared, CommandSender commands, RepaintNotifier repaint,
                         CommandReceiver receiver, WorkerTimings timings) {
  pthread_setname_np(pthread_self(), "vestrel-worker");
  WorkerOptions options;
  options.timings = timings;
  worker_thread_main(std::move(shared), std::move(commands), std::move(repaint), std::move(receiver),
                     std::move(options));
}

std::expected<void, std::error_code> start_worker_thread(SharedUiHandle shared, CommandSender commands,
                                                         RepaintNotifier repaint, CommandReceiver receiver,
                                                         WorkerTimings timings) {
  try {
    std::thread thread(worker_thread_entry, std::move(shared), std::move(commands), std::move(repaint),
                       std::move(receiver), timings);
    thread.detach();
  } catch (const std::system_error& failure) {
    return std::unexpected(failure.code());
  }
  return {};
}

}  // namespace vestrel
