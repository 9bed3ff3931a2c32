#pragma once
// The sync task: one sync pass under the worker's sync lock, its outcome published in
// SharedUiState. Tasks are never merged: every request starts one, and the lock runs their passes
// one after another in the order they asked.
#include <boost/asio/awaitable.hpp>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "app/repaint_notifier.hpp"
#include "app/shared_ui_state.hpp"
#include "core/async/async_mutex.hpp"
#include "core/sync/sync_pass.hpp"

namespace vestrel {

struct Worker;

struct SyncTaskContext {
  SharedUiHandle shared;
  RepaintNotifier repaint;
  std::shared_ptr<SyncBackend> backend;
  std::shared_ptr<AsyncMutex> sync_lock;
  // The signed-in session's user, read before every request of a pass: a pass sends nothing once
  // the session belongs to another user than the vault file's owner. Empty: not checked.
  std::function<std::optional<Uuid>()> session_user;
};

// Sleeps for `delay`, takes the sync lock, and runs a pass only while the vault is unlocked; then
// publishes the status and the pending count, wakes the window and only then releases the lock.
// A pass that throws is published as SyncStatus::Failed.
boost::asio::awaitable<void> sync_task(SyncTaskContext context, std::chrono::nanoseconds delay);

// Starts a sync task on the worker's runtime and returns at once; nobody waits for it.
void spawn_sync_task(Worker& worker, std::chrono::nanoseconds delay);

// The rows of the vault file that the server has not accepted yet.
std::uint64_t count_pending_rows(VaultFile& vault_file);

}  // namespace vestrel
