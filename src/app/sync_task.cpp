#include "app/sync_task.hpp"

#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <cstdio>
#include <exception>
#include <expected>

#include "app/worker.hpp"
#include "core/async/task.hpp"
#include "net/supabase/supabase_client.hpp"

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

// The backend as one pass sees it: every request is refused, before anything is sent, while the
// session's user is not the owner of the vault the pass works on (a sign-in as another user
// while a pass of the first runs must not mix their vaults).
class OwnerCheckedBackend final : public SyncBackend {
 public:
  OwnerCheckedBackend(std::shared_ptr<SyncBackend> inner, std::function<std::optional<Uuid>()> session_user,
                      std::optional<Uuid> owner)
      : inner_(std::move(inner)), session_user_(std::move(session_user)), owner_(owner) {}
  asio::awaitable<std::expected<std::vector<RemoteRow>, SyncError>> pull_events(std::int64_t after_seq) override {
    if (!owner_matches()) co_return std::unexpected(SyncError::not_authenticated());
    co_return co_await inner_->pull_events(after_seq);
  }
  asio::awaitable<std::expected<PushReply, SyncError>> push_events(std::int64_t expected_head,
                                                                  std::vector<PushRow> rows) override {
    if (!owner_matches()) co_return std::unexpected(SyncError::not_authenticated());
    co_return co_await inner_->push_events(expected_head, std::move(rows));
  }

 private:
  bool owner_matches() const {
    if (!session_user_) return true;
    const auto user = session_user_();
    return user && owner_ && *user == *owner_;
  }
  std::shared_ptr<SyncBackend> inner_;
  std::function<std::optional<Uuid>()> session_user_;
  std::optional<Uuid> owner_;
};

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
  std::optional<Uuid> owner;
  {
    auto hold = context.shared->lock();
    if (!hold->vault_key_present()) co_return;
    vault_file = hold->vault->vault_file;
    owner = hold->vault->owner_user_id;
    hold->sync_status = SyncStatus::Syncing;
  }
  context.repaint.notify();

  // From here the task always replaces "Syncing", also when something throws.
  const std::int64_t head_before = head_seq_of(*vault_file);
  bool published = false;
  try {
    std::shared_ptr<SyncBackend> checked =
        std::make_shared<OwnerCheckedBackend>(context.backend, context.session_user, owner);
    const auto outcome = co_await run_sync_pass(std::move(checked), vault_file);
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
  std::function<std::optional<Uuid>()> session_user;
  if (worker.backend) {
    session_user = [client = std::weak_ptr<SupabaseClient>(worker.backend)]() -> std::optional<Uuid> {
      const auto backend = client.lock();
      if (!backend) return std::nullopt;
      const auto session = backend->current_session();
      if (!session) return std::nullopt;
      return session->user_id;
    };
  }
  SyncTaskContext context{worker.shared, worker.repaint, worker.sync_backend, worker.sync_lock,
                          std::move(session_user)};
  // Released at once: the task is detached, and spawn_task keeps whatever it throws.
  (void)spawn_task(worker.executor, sync_task(std::move(context), delay));
}

}  // namespace vestrel
