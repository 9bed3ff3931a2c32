#pragma once
// The accounts as the replay of the event log leaves them.
#include <cstdint>
#include <unordered_map>
#include <unordered_set>

#include "core/otp/account.hpp"
#include "core/events/vault_event.hpp"
#include "core/uuid/uuid.hpp"

namespace vestrel {

// A number that no state of any model in the process has had before: a new one for every model
// made, copied, moved or assigned, and for every event applied. Something kept from the accounts
// (the code list's sorted order, with pointers into `accounts`) is still good while it reads the
// same number.
class ModelRevision {
 public:
  ModelRevision() : value_(next()) {}
  ModelRevision(const ModelRevision&) : value_(next()) {}
  ModelRevision& operator=(const ModelRevision&) {
    value_ = next();
    return *this;
  }
  ~ModelRevision() = default;

  void advance() { value_ = next(); }
  [[nodiscard]] std::uint64_t value() const { return value_; }

 private:
  static std::uint64_t next();
  std::uint64_t value_;
};

// Change `accounts` only through apply_event or by assigning a whole model, so that the revision
// follows every change.
struct VaultModel {
  std::unordered_map<Uuid, Account, UuidHash> accounts;
  std::unordered_set<Uuid, UuidHash> applied_event_ids;
  std::unordered_set<Uuid, UuidHash> deleted_account_ids;
  ModelRevision revision;

  // Records the event id first, so an event that had no effect (a rename replayed before its
  // account was added, say) is never applied later. The first added event of an id wins; a
  // deleted id never comes back.
  void apply_event(const VaultEvent& event);
  // The same, moving the texts and the secret out of `event` instead of copying them.
  void apply_event(VaultEvent&& event);

  // The same accounts and event ids (the revision is no part of the value).
  bool operator==(const VaultModel& other) const {
    return accounts == other.accounts && applied_event_ids == other.applied_event_ids &&
           deleted_account_ids == other.deleted_account_ids;
  }
};

}  // namespace vestrel
