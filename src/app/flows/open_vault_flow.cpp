// Opening the vault after a sign-in: another user's state dropped, "vault.json" loaded or claimed,
// the cached keys or a fetch, and the next phase.
#include "app/flows/account_flows.hpp"
#include "app/realtime_task.hpp"
#include "app/sync_task.hpp"
#include "app/worker.hpp"
#include "platform/data_dir.hpp"

namespace vestrel {

namespace {

void open_failure(Worker& worker) {
  auto hold = worker.shared->lock();
  hold->phase = Phase::SignIn{};
  hold->set_notice("Não foi possível abrir o cofre neste computador.", false);
}

bool holds_another_users_state(Worker& worker, const Uuid& user_id) {
  auto hold = worker.shared->lock();
  return hold->user_id && *hold->user_id != user_id;
}

}  // namespace

asio::awaitable<void> open_vault_after_sign_in(Worker& worker, std::string email, Uuid user_id) {
  // 1. Another user's state. A sync pass of that user may be running, and the realtime task asks
  // for more: both are stopped before the vault is dropped, so nothing of one account is carried
  // into the other's file or log.
  if (holds_another_users_state(worker, user_id)) {
    abort_realtime_task(worker);
    AsyncMutexGuard sync_guard = co_await worker.sync_lock->lock();
    auto hold = worker.shared->lock();
    if (hold->user_id && *hold->user_id != user_id) {
      if (hold->vault) hold->vault->lock();
      hold->vault.reset();
      hold->vault_file.reset();
      hold->user_id.reset();
    }
  }

  // 2. The VaultFile.
  std::shared_ptr<VaultFile> vault_file;
  {
    auto hold = worker.shared->lock();
    if (hold->vault_file && hold->user_id == user_id) vault_file = hold->vault_file;
  }
  if (!vault_file) {
    const auto folder = data_dir();
    if (!folder) {
      open_failure(worker);
      co_return;
    }
    auto loaded = VaultFile::load(*folder);
    if (!loaded) {
      open_failure(worker);
      co_return;
    }
    vault_file = std::move(*loaded);
  }

  // 3. The owner.
  enum class Owner { Mine, Other, SaveFailed } owner = Owner::Mine;
  {
    auto file_hold = vault_file->lock();
    const auto& current = file_hold.data().owner_user_id;
    if (!current) {
      Data claimed = file_hold.data();
      claimed.owner_user_id = user_id;
      if (!file_hold.commit(std::move(claimed))) owner = Owner::SaveFailed;
    } else if (*current != user_id) {
      owner = Owner::Other;
    }
  }
  if (owner == Owner::SaveFailed) {
    open_failure(worker);
    co_return;
  }
  if (owner == Owner::Other) {
    auto hold = worker.shared->lock();
    hold->phase = Phase::SignIn{};
    hold->set_notice("Este computador já tem um cofre de outra conta. Saia dela primeiro.", false);
    co_return;
  }

  // 4. to 6. The cached keys, the user, the phase.
  const bool cached = vault_file->load_wrapped_vault_keys().has_value();
  bool unlocked = false;
  {
    auto hold = worker.shared->lock();
    hold->user_id = user_id;
    hold->email = email;
    hold->vault_file = vault_file;
    hold->code_resent = false;
    if (hold->vault && hold->vault->is_unlocked() && hold->vault->owner_user_id == user_id) {
      hold->phase = Phase::Unlocked{};
      unlocked = true;
    } else if (cached) {
      hold->phase = Phase::Locked{};
      co_return;
    }
  }
  if (unlocked) {
    restart_realtime_task(worker, user_id);
    spawn_sync_task(worker, std::chrono::nanoseconds(0));
    co_return;
  }

  // 7. The keys from the server.
  const auto fetched = co_await worker.backend->fetch_wrapped_vault_keys();
  if (fetched && *fetched) vault_file->save_wrapped_vault_keys(**fetched);
  auto hold = worker.shared->lock();
  if (fetched && !*fetched) {
    hold->phase = Phase::CreatePassword{};
    co_return;
  }
  hold->phase = Phase::Locked{};
  if (!fetched) {
    if (fetched.error().kind == BackendError::Offline) {
      hold->set_notice("Sem conexão. Conecte-se para baixar seu cofre.", true);
    } else {
      hold->set_notice("Não foi possível baixar seu cofre. Tente novamente.", false);
    }
  }
}

}  // namespace vestrel
