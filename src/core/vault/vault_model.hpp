#pragma once
// The accounts as the replay of the event log leaves them.
#include <unordered_map>
#include <unordered_set>

#include "core/otp/account.hpp"
#include "core/events/vault_event.hpp"
#include "core/uuid/uuid.hpp"

namespace vestrel {

struct VaultModel {
  std::unordered_map<Uuid, Account, UuidHash> accounts;
  std::unordered_set<Uuid, UuidHash> applied_event_ids;
  std::unordered_set<Uuid, UuidHash> deleted_account_ids;

  // Records the event id first, so an event that had no effect (a rename replayed before its
  // account was added, say) is never applied later. The first added event of an id wins; a
  // deleted id never comes back.
  void apply_event(const VaultEvent& event);
  // The same, moving the texts and the secret out of `event` instead of copying them.
  void apply_event(VaultEvent&& event);

  bool operator==(const VaultModel&) const = default;
};

}  // namespace vestrel
