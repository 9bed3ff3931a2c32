#include "core/vault/vault_model.hpp"

namespace vestrel {

void VaultModel::apply_event(const VaultEvent& event) {
  if (!applied_event_ids.insert(event.event_id).second) return;
  const AccountEvent& change = event.event;
  if (const auto* added = std::get_if<AccountEvent::Added>(&change.change)) {
    if (accounts.contains(added->account_id) || deleted_account_ids.contains(added->account_id)) return;
    accounts.emplace(added->account_id, Account{added->account_id, added->issuer, added->label, added->secret,
                                                added->domains, added->digits, added->period, added->algorithm, false});
  } else if (const auto* renamed = std::get_if<AccountEvent::Renamed>(&change.change)) {
    if (const auto found = accounts.find(renamed->account_id); found != accounts.end()) {
      found->second.issuer = renamed->issuer;
      found->second.label = renamed->label;
      found->second.domains = renamed->domains;
    }
  } else if (const auto* favorited = std::get_if<AccountEvent::Favorited>(&change.change)) {
    if (const auto found = accounts.find(favorited->account_id); found != accounts.end()) {
      found->second.favorite = favorited->favorite;
    }
  } else if (const auto* deleted = std::get_if<AccountEvent::Deleted>(&change.change)) {
    accounts.erase(deleted->account_id);
    deleted_account_ids.insert(deleted->account_id);
  }
}

}  // namespace vestrel
