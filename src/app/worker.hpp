#pragma once
// The worker's context: what its loop, its command handlers and its tasks share. Owned by the
// running worker loop on the worker thread; only that thread touches it.
#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/thread_pool.hpp>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/command_sender.hpp"
#include "app/repaint_notifier.hpp"
#include "app/shared_ui_state.hpp"
#include "core/async/async_mutex.hpp"
#include "core/async/task.hpp"
#include "base/secret_text.hpp"
#include "core/crypto/vault_keys.hpp"
#include "core/sync/sync_pass.hpp"
#include "core/uuid/uuid.hpp"
#include "net/http/http_client.hpp"
#include "net/realtime/realtime_inputs.hpp"
#include "net/supabase/supabase_client.hpp"

namespace vestrel {

namespace asio = boost::asio;

// Every period and delay of the worker, in one place so tests can shorten them.
struct WorkerTimings {
  std::chrono::steady_clock::duration sync_period = std::chrono::seconds(60);
  std::chrono::steady_clock::duration update_period = std::chrono::hours(6);
  std::chrono::nanoseconds sync_soon_delay = std::chrono::milliseconds(400);
  RealtimeTimings realtime;  // heartbeat, connection deadline, pause between runs
};

struct Worker;


// The multi-step flows that commands are routed to. Each owns its guard, its state writes and its
// notices, and reports only through SharedUiState. A flow not built yet leaves the state as it is.
struct WorkerFlows {
  std::function<asio::awaitable<void>(Worker&, std::string email, Uuid user_id)> open_vault_after_sign_in;
  std::function<asio::awaitable<void>(Worker&, std::string email)> send_sign_in_code;
  std::function<asio::awaitable<void>(Worker&, std::string code)> verify_email_code;
  std::function<asio::awaitable<void>(Worker&, std::string link)> handle_auth_callback;
  std::function<asio::awaitable<void>(Worker&, UnlockMethod method, SecretText typed)> unlock_vault;
  std::function<asio::awaitable<void>(Worker&, SecretText password)> create_vault;
  std::function<asio::awaitable<void>(Worker&)> new_recovery_kit;
  std::function<asio::awaitable<void>(Worker&)> sign_out;
  std::function<asio::awaitable<void>(Worker&)> delete_account;
  std::function<asio::awaitable<void>(Worker&, bool manual)> check_for_update;
  std::function<asio::awaitable<void>(Worker&)> install_update;
};

// The program's flows (loop/worker_flows.cpp).
WorkerFlows default_worker_flows();

struct Worker {
  std::optional<KeyMaterial> pending_create;  // the keys of an unfinished vault creation
  std::optional<std::filesystem::path> installer_path;  // a downloaded, verified installer
  std::string installer_sha256;  // its verified digest (lower-case hex), checked again before each start
  SharedUiHandle shared;
  CommandSender commands;  // the worker's own sender: the channel never closes while it lives
  RepaintNotifier repaint;
  std::shared_ptr<SupabaseClient> backend;
  std::shared_ptr<HttpClient> download_http;  // the updater's; never for the backend
  std::shared_ptr<AsyncMutex> sync_lock;      // held across a whole sync pass and by sign-out
  std::optional<TaskHandle> realtime_task;

  asio::any_io_executor executor;  // the worker's single-threaded runtime
  asio::thread_pool* kdf_pool = nullptr;  // Argon2id runs here, never queued behind HTTP
  std::shared_ptr<SyncBackend> sync_backend;  // the backend client as the sync pass sees it
  WorkerTimings timings;
  WorkerFlows flows;

  // Opens the busy state: busy on, notice cleared; then the window is woken.
  void mark_busy();
  // Closes it: busy off. The loop wakes the window when the command's handler returns.
  void clear_busy();
};

}  // namespace vestrel
