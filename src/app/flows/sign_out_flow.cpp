// Sign-out and account deletion.
#include <system_error>

#include "app/flows/account_flows.hpp"
#include "app/realtime_task.hpp"
#include "app/worker.hpp"
#include "platform/data_dir.hpp"

namespace vestrel {

namespace {

// Errors are ignored, so a file that is already gone does not count as a failure.
void remove_ignoring_errors(const std::filesystem::path& path) {
  std::error_code ignored;
  std::filesystem::remove(path, ignored);
}

// "vault.json" of the data folder when no vault file is loaded: deleted unless it names another
// owner than the user signing out, so that this sign-out cannot destroy another account's
// unsynced vault.
void delete_unloaded_vault_file(const std::optional<Uuid>& user_id) {
  // Without a data folder nothing is deleted. A file that fails to load, or has no owner, is
  // removed.
  const auto folder = data_dir();
  if (!folder) return;
  if (auto loaded = VaultFile::load(*folder)) {
    const auto owner = (*loaded)->lock().data().owner_user_id;
    if (owner && owner != user_id) return;
  }
  remove_ignoring_errors(*folder / kVaultFileName);
}

}  // namespace

asio::awaitable<void> sign_out_task(Worker& worker) {
  // The realtime task is stopped and the sync lock is held to the end of the flow, so no sync pass
  // writes into the file while it is being emptied.
  abort_realtime_task(worker);
  AsyncMutexGuard sync_guard = co_await worker.sync_lock->lock();

  std::shared_ptr<VaultFile> vault_file;
  std::optional<Uuid> user_id;
  {
    auto hold = worker.shared->lock();
    hold->lock_vault();
    hold->vault.reset();
    vault_file = hold->vault_file;
    user_id = hold->user_id;
  }
  // When there is a session, its user id overrides the shared state's for the owner check.
  if (auto session = worker.backend->current_session()) user_id = session->user_id;
  drop_pending_create(worker);

  if (vault_file) {
    bool emptied = true;
    {
      auto file_hold = vault_file->lock();
      const auto& owner = file_hold.data().owner_user_id;
      // A file owned by someone else is left as it is, and the sign-out goes on.
      if (!owner || owner == user_id) {
        // Saved first, then put in place: a failed write keeps the file and the held Data as they were.
        emptied = file_hold.commit(Data{}).has_value();
        if (emptied && vault_file->path()) remove_ignoring_errors(*vault_file->path());
      }
    }
    // If emptying the file failed, the flow stops before the server sign-out, so the session and
    // the user's state stay in place.
    if (!emptied) {
      auto hold = worker.shared->lock();
      hold->set_notice("Não foi possível apagar os dados deste computador.", false);
      co_return;
    }
  } else {
    delete_unloaded_vault_file(user_id);
  }

  // The server's answer is not checked; the local session is cleared in any case.
  co_await worker.backend->sign_out();
  worker.backend->set_session(std::nullopt);

  auto hold = worker.shared->lock();
  hold->vault_file.reset();
  hold->user_id.reset();
  hold->email.reset();
  if (hold->new_recovery_key) hold->new_recovery_key->wipe();
  hold->new_recovery_key.reset();
  hold->code_resent = false;
  hold->sync_status = SyncStatus::Synced;
  hold->pending_changes = 0;
  hold->phase = Phase::SignIn{};
}

// Only allowed from Unlocked. Busy is opened here, so the nested sign-out, which opens none, runs
// under it.
asio::awaitable<void> delete_account_flow(Worker& worker) {
  {
    auto hold = worker.shared->lock();
    if (!hold->phase.is<Phase::Unlocked>()) {
      hold->set_notice("Desbloqueie o Vestrel para excluir a conta.", false);
      co_return;
    }
  }
  BusyScope busy(worker);
  const auto deleted = co_await worker.backend->delete_account();
  if (deleted) {
    // The sign-out runs only after the server confirmed the deletion, and the toast is written
    // after it.
    co_await sign_out_task(worker);
    auto hold = worker.shared->lock();
    hold->toast = Toast{"Conta excluída.", std::chrono::steady_clock::now()};
    co_return;
  }
  auto hold = worker.shared->lock();
  if (deleted.error().kind == BackendError::Offline) {
    hold->set_notice("Sem conexão. Sua conta não foi excluída.", true);
  } else {
    hold->set_notice("Não foi possível excluir a conta. Tente novamente.", false);
  }
}

}  // namespace vestrel
