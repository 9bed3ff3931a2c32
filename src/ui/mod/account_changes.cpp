/*
 * Turns list and sheet requests into vault changes. Rename and delete check in turn that a vault
 * exists, that it is unlocked and that the account is present; rename also validates the fields.
 * `store` then seals one AccountEvent and appends it as a single local event. set_favorite leaves
 * every check to OpenVault::set_favorite. Each change reports a SaveOutcome; find_account only
 * reads the model.
 */
#include "ui/mod/account_changes.hpp"

#include <span>

#include "core/events/vault_event.hpp"
#include "core/vault/account_fields.hpp"
#include "core/vault/open_vault.hpp"

namespace vestrel::ui {
namespace {

SaveOutcome store(OpenVault& vault, const AccountEvent& event) {
  // A sealing error returns before anything is appended. The sealed event is passed as a span of
  // exactly one.
  auto sealed = vault.seal_event(event);
  if (!sealed) return SaveOutcome::failed(sealed.error());
  auto stored = vault.append_local_events(std::span(&*sealed, 1));
  return stored ? SaveOutcome::saved() : SaveOutcome::failed(stored.error());
}

}  // namespace

const Account* find_account(const std::optional<OpenVault>& vault, const Uuid& id) {
  if (!vault) return nullptr;
  const auto it = vault->model.accounts.find(id);
  return it == vault->model.accounts.end() ? nullptr : &it->second;
}

SaveOutcome rename_account(std::optional<OpenVault>& vault, const Uuid& id, const std::string& issuer,
                           const std::string& label, const std::vector<std::string>& domains) {
  // Checks run in this order, so a locked vault reports VaultLocked even for an id it does not
  // hold.
  if (!vault) return SaveOutcome::no_vault();
  if (!vault->is_unlocked()) return SaveOutcome::failed(SaveError::VaultLocked);
  if (!vault->model.accounts.contains(id)) return SaveOutcome::failed(SaveError::NotFound);
  if (!validate_account_fields(issuer, label, domains)) return SaveOutcome::failed(SaveError::InvalidFields);
  return store(*vault, AccountEvent{AccountEvent::Renamed{id, issuer, label, domains}});
}

SaveOutcome delete_account(std::optional<OpenVault>& vault, const Uuid& id) {
  if (!vault) return SaveOutcome::no_vault();
  if (!vault->is_unlocked()) return SaveOutcome::failed(SaveError::VaultLocked);
  if (!vault->model.accounts.contains(id)) return SaveOutcome::failed(SaveError::NotFound);
  return store(*vault, AccountEvent{AccountEvent::Deleted{id}});
}

SaveOutcome set_favorite(std::optional<OpenVault>& vault, const Uuid& id, bool favorite) {
  if (!vault) return SaveOutcome::no_vault();
  // No lock or presence check here: those outcomes come from the vault's own error.
  const auto stored = vault->set_favorite(id, favorite);
  return stored ? SaveOutcome::saved() : SaveOutcome::failed(stored.error());
}

}  // namespace vestrel::ui
