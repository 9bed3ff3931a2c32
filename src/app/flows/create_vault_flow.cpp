// Vault creation (with the keys of an unfinished attempt kept for a retry) and a new recovery kit.
#include <sodium.h>

#include "app/flows/account_flows.hpp"
#include "app/worker.hpp"
#include "core/async/run_blocking.hpp"
#include "core/text/utf8.hpp"

namespace vestrel {

namespace {

// Counts Unicode scalars rather than bytes, so "ação" (6 bytes) counts as 4; the loop depends on
// next_code_point advancing pos on each call.
std::size_t scalar_count(std::string_view text) {
  std::size_t count = 0;
  std::size_t pos = 0;
  while (pos < text.size()) {
    (void)next_code_point(text, pos);
    ++count;
  }
  return count;
}

// The previous key is wiped before it is replaced, so an earlier kit that was never read does not
// linger in memory.
void store_new_recovery_key(Worker& worker, const Key32& recovery_key) {
  auto hold = worker.shared->lock();
  if (hold->new_recovery_key) hold->new_recovery_key->wipe();
  hold->new_recovery_key.emplace(recovery_key);
}

}  // namespace

void drop_pending_create(Worker& worker) {
  if (!worker.pending_create) return;
  worker.pending_create.reset();  // the kept password and the two keys wipe themselves
}

asio::awaitable<void> create_vault_flow(Worker& worker, SecretText password) {
  // The user id and the phase are read in two separate holds; if either is missing or wrong, the
  // flow ends silently, with no notice and no busy state.
  Uuid user_id;
  {
    auto hold = worker.shared->lock();
    if (!hold->user_id) co_return;
    user_id = *hold->user_id;
  }
  {
    auto hold = worker.shared->lock();
    if (!hold->phase.is<Phase::CreatePassword>()) co_return;
  }
  // The 10-character minimum is checked before the busy state opens, so a short password only sets
  // a notice.
  if (scalar_count(password.view()) < 10) {
    auto hold = worker.shared->lock();
    hold->set_notice("A senha mestra precisa ter pelo menos 10 caracteres.", false);
    co_return;
  }
  BusyScope busy(worker);

  // A kept pending_create is reused only when both the user and the password match, so a retry
  // after a failed upload skips the costly derivation and sends the same wrapped keys. Otherwise
  // it is dropped, and the flow remembers whether it belonged to this account so it can pick the
  // right notice later.
  bool earlier_attempt_of_this_account = false;
  if (worker.pending_create) {
    const bool same_user = worker.pending_create->user_id == user_id;
    if (same_user && worker.pending_create->master_password == password) {
      // reused below
    } else {
      earlier_attempt_of_this_account = same_user;
      drop_pending_create(worker);
    }
  }
  if (!worker.pending_create) {
    // The lambda owns a copy of the password and the user id because it runs on kdf_pool while
    // this coroutine is suspended.
    auto make_keys = [typed = password, user_id]() mutable {
      return create_vault_keys_task(typed, user_id);
    };
    auto created = co_await run_blocking(*worker.kdf_pool, std::move(make_keys));
    // The outer check covers run_blocking and the inner one covers the key task. On either failure
    // nothing is kept, so the next try derives new keys.
    if (!created || !*created) {
      auto hold = worker.shared->lock();
      hold->set_notice("Não foi possível criar o cofre. Tente novamente.", false);
      co_return;
    }
    CreatedKeys& made = **created;
    worker.pending_create.emplace(KeyMaterial{password, user_id, made.vault_key,
                                              made.recovery_key, made.wrapped});
  }

  // These are copies, because drop_pending_create below wipes the kept originals before the vault
  // key and recovery key are used.
  const Key32 vault_key = worker.pending_create->vault_key;
  const Key32 recovery_key = worker.pending_create->recovery_key;
  const WrappedVaultKeys sent = worker.pending_create->wrapped;

  std::optional<WrappedVaultKeys> keep;
  std::optional<BackendError> failure;
  const auto uploaded = co_await worker.backend->create_vault_keys(user_id, sent);
  if (uploaded) {
    keep = sent;
  } else if (uploaded.error().kind == BackendError::Server && uploaded.error().code == "23505") {
    const auto row = co_await worker.backend->fetch_wrapped_vault_keys();
    if (row && *row) {
      keep = **row;
    } else if (row) {
      // The conflict was reported but no row came back, so this case is turned into a server
      // failure of its own.
      failure = BackendError::server("23505", "linha sumiu depois do conflito");
    } else {
      failure = row.error();
    }
  } else {
    failure = uploaded.error();
  }

  // On any failure pending_create stays as it is, so a retry with the same password reuses its
  // keys. Only the offline notice passes true as its second argument.
  if (failure) {
    auto hold = worker.shared->lock();
    if (failure->kind == BackendError::Offline) {
      hold->set_notice("Sem conexão. Verifique sua internet.", true);
    } else {
      hold->set_notice("Não foi possível criar o cofre. Tente novamente.", false);
    }
    co_return;
  }

  // From here the server holds a row, so the kept keys are released whatever follows.
  drop_pending_create(worker);
  std::shared_ptr<VaultFile> vault_file;
  {
    auto hold = worker.shared->lock();
    vault_file = hold->vault_file;
  }
  if (vault_file) vault_file->save_wrapped_vault_keys(*keep);
  // Keys other than the ones sent mean the row came from another device or from an earlier
  // attempt. The vault is then not opened with the keys made here; the user is sent to Locked, and
  // earlier_attempt_of_this_account picks the notice.
  if (WrappedVaultKeys::differs(*keep, sent)) {
    auto hold = worker.shared->lock();
    hold->phase = Phase::Locked{};
    hold->set_notice(earlier_attempt_of_this_account
                         ? "Este cofre já foi criado. Digite a senha mestra usada na primeira tentativa."
                         : "Este cofre já foi criado em outro dispositivo. Digite a senha mestra dele.",
                     false);
    co_return;
  }
  // The vault is opened with the new key, and the recovery key is put into the shared state, only
  // when the server holds exactly the keys sent.
  on_vault_unlocked(worker, vault_key);
  store_new_recovery_key(worker, recovery_key);
}

asio::awaitable<void> new_recovery_kit_flow(Worker& worker) {
  std::optional<Key32> vault_key;
  std::optional<Uuid> user_id;
  std::shared_ptr<VaultFile> vault_file;
  bool unlocked = false;
  {
    auto hold = worker.shared->lock();
    if (hold->vault && hold->vault->vault_key) vault_key.emplace(*hold->vault->vault_key);
    unlocked = hold->phase.is<Phase::Unlocked>();
    user_id = hold->user_id;
    vault_file = hold->vault_file;
  }
  // Requires Unlocked, a user, a vault file and the open vault's key; otherwise a notice is set
  // and the busy state is never opened.
  if (!unlocked || !user_id || !vault_file || !vault_key) {
    auto hold = worker.shared->lock();
    hold->set_notice("Não foi possível gerar um novo kit agora.", false);
    co_return;
  }
  BusyScope busy(worker);

  std::optional<WrappedVaultKeys> current;
  // The server's keys are preferred, so a kit made on another device is the one rewrapped. The
  // cache is used when the server has no row or fails other than offline; offline stops the flow.
  const auto fetched = co_await worker.backend->fetch_wrapped_vault_keys();
  if (fetched && *fetched) {
    vault_file->save_wrapped_vault_keys(**fetched);
    current = **fetched;
  } else if (!fetched && fetched.error().kind == BackendError::Offline) {
    auto hold = worker.shared->lock();
    hold->set_notice("Sem conexão. O kit não foi alterado.", true);
    co_return;
  } else {
    current = vault_file->load_wrapped_vault_keys();
    if (!current) {
      auto hold = worker.shared->lock();
      hold->set_notice("Não foi possível gerar um novo kit agora.", false);
      co_return;
    }
  }

  // Rewraps with a new recovery key. The cache and the shared state change only after the server
  // replaced its row, so a failed replace leaves both as they were.
  NewRecoveryKey next = rewrap_with_new_recovery_key(*vault_key, *current, *user_id);
  const auto replaced = co_await worker.backend->replace_vault_keys(*user_id, next.wrapped);
  if (replaced) {
    vault_file->save_wrapped_vault_keys(next.wrapped);
    store_new_recovery_key(worker, next.recovery_key);
    co_return;
  }
  auto hold = worker.shared->lock();
  if (replaced.error().kind == BackendError::Offline) {
    hold->set_notice("Sem conexão. O kit não foi alterado.", true);
  } else {
    hold->set_notice("Não foi possível gerar um novo kit agora.", false);
  }
}

}  // namespace vestrel
