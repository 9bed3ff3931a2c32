#pragma once
// The open vault of the signed-in user: the account model, the vault key while unlocked, and
// every change made on this computer. A change is sealed, stored in "vault.json" and only then
// shown in the model; a refused change leaves file, Data and model as they were.
//
// Used under the caller's hold of the shared UI state; the VaultFile mutex is taken inside.
#include <cstddef>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "base/secret_bytes.hpp"
#include "core/otp/account.hpp"
#include "core/events/vault_event.hpp"
#include "core/store/vault_file.hpp"
#include "core/uuid/uuid.hpp"
#include "core/vault/save_error.hpp"
#include "core/vault/sealed_event.hpp"
#include "core/vault/vault_model.hpp"

namespace vestrel {

class OpenVault {
 public:
  // An unlocked vault with an empty model; callers rebuild it from the rows.
  OpenVault(std::shared_ptr<VaultFile> vault_file, Uuid owner_user_id, const Key32& vault_key);
  // Not copyable, so the key is not duplicated by accident; a moved-from vault wipes its copy
  // when it is destroyed.
  OpenVault(OpenVault&&) = default;
  OpenVault& operator=(OpenVault&&) = default;
  OpenVault(const OpenVault&) = delete;
  OpenVault& operator=(const OpenVault&) = delete;

  std::shared_ptr<VaultFile> vault_file;
  VaultModel model;
  Uuid owner_user_id;
  std::size_t failed_rows = 0;  // rows that did not open or read in the last rebuild
  std::optional<Key32> vault_key;  // present exactly while unlocked; wipes itself when dropped

  bool is_unlocked() const { return vault_key.has_value(); }
  // Zero-fills and drops the key, empties the model, clears the failed count.
  void lock();

  // Validates the draft, gives it a new random account id and stores one added event.
  [[nodiscard]] std::expected<Uuid, SaveError> add_account(const AccountDraft& draft);
  // Stores a favourite event, also when the flag already has that value.
  [[nodiscard]] std::expected<void, SaveError> set_favorite(const Uuid& account_id, bool favorite);

  // Seals the event under the vault key; makes and saves this installation's client id on first
  // use. Does not look at the model: callers check that the account exists.
  [[nodiscard]] std::expected<SealedEvent, SaveError> seal_event(const AccountEvent& event);
  // Stores the events as pending rows in one write (appended to the held Data, which is not
  // copied), then applies them to the model. Refuses the whole list when any event id is already
  // stored. Does not need the vault key.
  [[nodiscard]] std::expected<void, SaveError> append_local_events(std::span<const SealedEvent> events);
  // Replaces the model from every stored row: synced rows in seq order, then pending rows in
  // local order. Rows that do not open or read are counted in failed_rows and left in the file.
  // Does nothing while locked. The rows are opened in place while the VaultFile mutex is held, a
  // large log on several threads; the replay follows on this thread.
  void rebuild_from_rows();

 private:
  [[nodiscard]] std::expected<Uuid, SaveError> client_id();
};

}  // namespace vestrel
