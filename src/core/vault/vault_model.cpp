/*
 * Replays account events into a VaultModel and hands out the process-wide revision numbers. Both
 * apply_event overloads go through one template. It records the event id, advances the revision,
 * then changes accounts by the event's kind. The template parameter decides whether texts and the
 * secret are copied or moved out.
 */
#include "core/vault/vault_model.hpp"

#include <atomic>
#include <type_traits>
#include <utility>

namespace vestrel {

std::uint64_t ModelRevision::next() {
  // Starts at zero and adds one before returning, so the first value handed out is 1; relaxed
  // order is enough because fetch_add alone keeps every value distinct.
  static std::atomic<std::uint64_t> counter{0};
  return counter.fetch_add(1, std::memory_order_relaxed) + 1;
}

namespace {

// Copies from a const event, moves from an rvalue one.
template <class Event, class Field>
decltype(auto) pass(Field& field) {
  if constexpr (std::is_const_v<Event>) {
    return static_cast<const Field&>(field);
  } else {
    return static_cast<Field&&>(field);
  }
}

template <class Event>
void apply(VaultModel& model, Event& event) {
  auto& accounts = model.accounts;
  auto& deleted_account_ids = model.deleted_account_ids;
  // A duplicate id returns before the revision moves, so replaying an event twice leaves both the
  // model's value and its revision unchanged.
  if (!model.applied_event_ids.insert(event.event_id).second) return;
  model.revision.advance();
  auto& change = event.event;
  if (auto* added = std::get_if<AccountEvent::Added>(&change.change)) {
    if (accounts.contains(added->account_id) || deleted_account_ids.contains(added->account_id)) return;
    accounts.emplace(added->account_id,
                     Account{added->account_id, pass<Event>(added->issuer),
                             pass<Event>(added->label),
                             pass<Event>(added->secret),
                             pass<Event>(added->domains), added->digits, added->period,
                             added->algorithm, false});
  } else if (auto* renamed = std::get_if<AccountEvent::Renamed>(&change.change)) {
    if (const auto found = accounts.find(renamed->account_id); found != accounts.end()) {
      found->second.issuer = pass<Event>(renamed->issuer);
      found->second.label = pass<Event>(renamed->label);
      found->second.domains = pass<Event>(renamed->domains);
    }
  } else if (const auto* favorited = std::get_if<AccountEvent::Favorited>(&change.change)) {
    if (const auto found = accounts.find(favorited->account_id); found != accounts.end()) {
      found->second.favorite = favorited->favorite;
    }
  } else if (const auto* deleted = std::get_if<AccountEvent::Deleted>(&change.change)) {
    // A delete replayed before its add still counts: the id goes into deleted_account_ids even
    // when absent, so the later add is ignored.
    accounts.erase(deleted->account_id);
    deleted_account_ids.insert(deleted->account_id);
  }
}

}  // namespace

void VaultModel::apply_event(const VaultEvent& event) { apply(*this, event); }

// event is a named non-const lvalue here, so pass moves from it.
void VaultModel::apply_event(VaultEvent&& event) { apply(*this, event); }

}  // namespace vestrel
