#pragma once
// A change ready to be stored, and a pending row as the push sends it.
#include <cstdint>
#include <vector>

#include "core/events/vault_event.hpp"
#include "core/store/vault_data.hpp"
#include "core/uuid/uuid.hpp"

namespace vestrel {

inline constexpr std::size_t kMaxSealedEventBytes = 65'536;

struct SealedEvent {
  VaultEvent event;
  std::vector<std::uint8_t> blob;  // the compact JSON text of the SealedBlob
  Uuid event_id;
  Uuid client_id;
};

struct PushRow {
  std::vector<std::uint8_t> blob;
  Uuid event_id;
  Uuid client_id;
  bool operator==(const PushRow&) const = default;
};

// The rows without seq in ascending local_order; equal values keep the file's order.
std::vector<PushRow> pending_unsynced_sorted(const std::vector<Row>& rows);

}  // namespace vestrel
