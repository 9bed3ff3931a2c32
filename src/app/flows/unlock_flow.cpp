// Unlocking the vault with the master password or the recovery key, and what follows an unlock.
#include "app/flows/account_flows.hpp"
#include "app/realtime_task.hpp"
#include "app/sync_task.hpp"
#include "app/worker.hpp"
#include "core/async/unlock_vault_key_task.hpp"

namespace vestrel {

namespace {

// Only the two wrong-secret errors lead to the retry with the server's keys; Unsupported does not.
bool wrong_secret(const UnlockKeyResult& result) {
  return !result && (result.error() == UnlockError::WrongPassword || result.error() == UnlockError::WrongRecoveryKey);
}

// The typed secret and the keys are copied before being moved into the task, so the caller still
// has them for the second try.
asio::awaitable<UnlockKeyResult> unwrap(Worker& worker, UnlockMethod method, const SecretText& typed,
                                        const WrappedVaultKeys& keys, const Uuid& user_id) {
  SecretText text = typed;
  WrappedVaultKeys copy = keys;
  Uuid user = user_id;
  co_return co_await unlock_vault_key_task(*worker.kdf_pool, method, std::move(text), std::move(copy), user);
}

}  // namespace

// The vault swap, the phase and the pending count are written in one hold, so no reader sees
// Unlocked without a vault. Example: 3 pending rows give Offline with pending_changes 3. Realtime
// and sync start only after the hold is released.
void on_vault_unlocked(Worker& worker, const Key32& vault_key) {
  Uuid user_id;
  {
    auto hold = worker.shared->lock();
    if (!hold->vault_file || !hold->user_id) return;
    user_id = *hold->user_id;
    OpenVault vault(hold->vault_file, user_id, vault_key);
    vault.rebuild_from_rows();
    if (hold->vault) hold->vault->lock();
    hold->vault.emplace(std::move(vault));
    hold->phase = Phase::Unlocked{};
    const std::uint64_t pending = count_pending_rows(*hold->vault_file);
    hold->sync_status = pending > 0 ? SyncStatus::Offline : SyncStatus::Synced;
    hold->pending_changes = pending;
  }
  restart_realtime_task(worker, user_id);
  spawn_sync_task(worker, std::chrono::nanoseconds(0));
}

// Only acts from Locked, with a vault file and a user present; any other state returns silently
// before the busy state opens.
asio::awaitable<void> unlock_vault(Worker& worker, UnlockMethod method, SecretText typed) {
  std::shared_ptr<VaultFile> vault_file;
  Uuid user_id;
  {
    auto hold = worker.shared->lock();
    if (!hold->phase.is<Phase::Locked>() || !hold->vault_file || !hold->user_id) co_return;
    vault_file = hold->vault_file;
    user_id = *hold->user_id;
  }
  BusyScope busy(worker);

  // The server is asked only when nothing is cached. No row there means the vault was never made,
  // so the phase becomes CreatePassword.
  std::optional<WrappedVaultKeys> keys = vault_file->load_wrapped_vault_keys();
  if (!keys) {
    const auto fetched = co_await worker.backend->fetch_wrapped_vault_keys();
    if (fetched && *fetched) {
      vault_file->save_wrapped_vault_keys(**fetched);
      keys = **fetched;
    } else {
      auto hold = worker.shared->lock();
      if (fetched) {
        hold->phase = Phase::CreatePassword{};
      } else if (fetched.error().kind == BackendError::Offline) {
        hold->set_notice("Sem conexão. Conecte-se para baixar seu cofre.", true);
      } else {
        hold->set_notice("Não foi possível baixar seu cofre. Tente novamente.", false);
      }
      co_return;
    }
  }

  UnlockKeyResult result = co_await unwrap(worker, method, typed, *keys, user_id);
  if (wrong_secret(result)) {
    // Another device may have made a new kit: the server's keys get one more try. They replace
    // the cached ones only once they opened with the typed secret, so a faulty server cannot
    // replace good cached keys (or force costly parameters) with one typo.
    const auto fetched = co_await worker.backend->fetch_wrapped_vault_keys();
    // The second try is made only when the server holds different keys; identical keys would fail
    // again.
    if (fetched && *fetched && WrappedVaultKeys::differs(**fetched, *keys)) {
      const WrappedVaultKeys server_keys = **fetched;
      result = co_await unwrap(worker, method, typed, server_keys, user_id);
      if (result) vault_file->save_wrapped_vault_keys(server_keys);
    }
  }

  if (result) {
    on_vault_unlocked(worker, *result);
    co_return;
  }
  auto hold = worker.shared->lock();
  // Only errors remain here. Unsupported is worded by method: for a recovery key it means the
  // typed key is not valid, while for a password it asks the user to update the app.
  switch (result.error()) {
    case UnlockError::WrongPassword: hold->set_notice("Senha mestra incorreta.", false); break;
    case UnlockError::WrongRecoveryKey: hold->set_notice("Chave de recuperação incorreta.", false); break;
    case UnlockError::Unsupported:
      if (method == UnlockMethod::RecoveryKey) {
        hold->set_notice("Essa não é uma chave de recuperação válida.", false);
      } else {
        hold->set_notice("Este cofre usa um formato que esta versão do app não reconhece. Atualize o Vestrel.",
                         false);
      }
      break;
  }
}

}  // namespace vestrel
