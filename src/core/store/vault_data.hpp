#pragma once
// The records of "vault.json": the root `Data` and its event `Row`s, with their JSON forms.
#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json/strict_json.hpp"
#include "core/uuid/uuid.hpp"

namespace vestrel {

// One stored event.
struct Row {
  Uuid event_id;
  Uuid client_id;
  std::vector<std::uint8_t> blob;  // the compact JSON text of the event's SealedBlob
  std::optional<std::int64_t> seq;  // the server's sequence number; none while pending
  std::int64_t local_order = 0;     // append order of the events written on this computer

  static constexpr std::string_view type_label = "struct Row";

  // An object with "event_id", "client_id", "blob", "local_order" required and "seq" missing or
  // null while pending; or an array of exactly these five in declared order. UUIDs in any
  // standard text form, "blob" strict Base64.
  static std::expected<Row, JsonError> read_json(const Json& value);
  void write_json(std::string& out) const;

  bool operator==(const Row&) const = default;
};

// The root record of "vault.json".
struct Data {
  std::optional<Uuid> owner_user_id;
  std::optional<Uuid> client_id;
  std::int64_t head_seq = 0;  // highest server sequence number merged
  std::map<std::string, std::string> meta;  // ordered by key bytes
  std::vector<Row> events;                  // the event log in stored order

  static constexpr std::string_view type_label = "struct Data";

  // One JSON value with only white space around it: an object (missing members take their empty
  // values, repeated members refused; a key repeated inside "meta" keeps its last value) or an
  // array of at most five members in declared order.
  static std::expected<Data, JsonError> read_json_text(std::string_view text);
  // Compact JSON with the members in declared order and ids in lower case.
  std::string to_json() const;

  bool operator==(const Data&) const = default;
};

// The meta key under which the wrapped vault keys are cached.
inline constexpr std::string_view kWrappedVaultKeysMetaKey = "wrapped_vault_keys";

}  // namespace vestrel
