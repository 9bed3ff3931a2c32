#include "app/sync_task.hpp"

#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <cstdio>
#include <exception>
#include <expected>

#include "app/worker.hpp"
#include "core/async/task.hpp"

namespace vestrel {

namespace asio = boost::asio;

namespace {

SyncStatus status_of(const std::expected<SyncOutcome, SyncError>& outcome, std::uint64_t pending) {
  if (outcome) return pending == 0 ? SyncStatus::Synced : SyncStatus::Offline;
  switch (outcome.error().kind) {
    case SyncError::Kind::Offline: return SyncStatus::Offline;
    case SyncError::Kind::NotAuthenticated: return SyncStatus::SessionExpired;
    default: return SyncStatus::Failed;
  }
}

std::int64_t head_seq_of(VaultFile& vault_file) { return vault_file.lock().data().head_seq; }

// Step 7 of the task: rebuild the model when the pass brought something new, then the status and
// the pending count. `outcome` none: the pass threw.
void publish(SharedUiState& state, VaultFile& synced_file, std::int64_t head_before,
             const std::expected<SyncOutcome, SyncError>* outcome) {
  const bool changed = outcome != nullptr && outcome->has_value() && (*outcome)->changed;
  if ((changed || head_seq_of(synced_file) != head_before) && state.vault) state.vault->rebuild_from_rows();
  const std::uint64_t pending = state.vault_file ? count_pending_rows(*state.vault_file) : 0;
  state.sync_status = outcome != nullptr ? status_of(*outcome, pending) : SyncStatus::Failed;
  state.pending_changes = pending;
}

}  // namespace

std::uint64_t count_pending_rows(VaultFile& vault_file) {
  auto hold = vault_file.lock();
  std::uint64_t pending = 0;
  for (const auto& row : hold.data().events) pending += row.seq.has_value() ? 0 : 1;
  return pending;
}

asio::awaitable<void> sync_task(SyncTaskContext context, std::chrono::nanoseconds delay) {
  if (delay.count() > 0) {
    asio::steady_timer sleep(co_await asio::this_coro::executor);
    sleep.expires_after(delay);
    co_await sleep.async_wait(asio::use_awaitable);
  }
  AsyncMutexGuard sync_guard = co_await context.sync_lock->lock();

  std::shared_ptr<VaultFile> vault_file;
  {
    auto hold = context.shared->lock();
    if (!hold->vault_key_present()) co_return;
    vault_file = hold->vault->vault_file;
    hold->sync_status = SyncStatus::Syncing;
  }
  context.repaint.notify();

  // From here the task always replaces "Syncing", also when something throws.
  const std::int64_t head_before = head_seq_of(*vault_file);
  bool published = false;
  try {
    const auto outcome = co_await run_sync_pass(context.backend, vault_file);
    {
      auto hold = context.shared->lock();
      publish(*hold, *vault_file, head_before, &outcome);
    }
    published = true;
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "vestrel-worker: sincronização falhou: %s\n", failure.what());
  } catch (...) {
    std::fprintf(stderr, "vestrel-worker: sincronização falhou\n");
  }
  if (!published) {
    auto hold = context.shared->lock();
    try {
      publish(*hold, *vault_file, head_before, nullptr);
    } catch (...) {
      hold->sync_status = SyncStatus::Failed;
    }
  }
  context.repaint.notify();
  // sync_guard is released here, after the status was published and the window woken.
}

void spawn_sync_task(Worker& worker, std::chrono::nanoseconds delay) {
  SyncTaskContext context{worker.shared, worker.repaint, worker.sync_backend, worker.sync_lock};
  // Released at once: the task is detached, and spawn_task keeps whatever it throws.
  (void)spawn_task(worker.executor, sync_task(std::move(context), delay));
}

}  // namespace vestrel
