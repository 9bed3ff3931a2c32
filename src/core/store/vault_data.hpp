#pragma once
// The records of "vault.json": the root `Data` and its event `Row`s, with their JSON forms.
#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json/strict_json.hpp"
#include "core/uuid/uuid.hpp"

namespace vestrel {

// A row's text as it stands in "vault.json" (read from the file or last written to it), kept so
// that saving an unchanged row copies the text instead of encoding its blob again. It is used
// only while the row still holds the values it was made from (their fingerprint matches).
class KeptRowText {
 public:
  KeptRowText() = default;
  KeptRowText(std::shared_ptr<const std::string> buffer, std::string_view text, std::uint64_t fingerprint)
      : buffer_(std::move(buffer)), text_(text), fingerprint_(fingerprint) {}

  // The text when it still spells the row whose fingerprint is given, else empty.
  std::string_view text_for(std::uint64_t row_fingerprint) const {
    return buffer_ && fingerprint_ == row_fingerprint ? text_ : std::string_view();
  }

 private:
  std::shared_ptr<const std::string> buffer_;  // holds text_ (a whole file's text, shared by its rows)
  std::string_view text_;
  std::uint64_t fingerprint_ = 0;
};

// One stored event.
struct Row {
  Uuid event_id;
  Uuid client_id;
  std::vector<std::uint8_t> blob;  // the compact JSON text of the event's SealedBlob
  std::optional<std::int64_t> seq;  // the server's sequence number; none while pending
  std::int64_t local_order = 0;     // append order of the events written on this computer
  mutable KeptRowText kept_text{};  // not part of the row's value

  // A 64-bit digest of all five values, for checking a kept text.
  std::uint64_t fingerprint() const;

  static constexpr std::string_view type_label = "struct Row";

  // An object with "event_id", "client_id", "blob", "local_order" required and "seq" missing or
  // null while pending; or an array of exactly these five in declared order. UUIDs in any
  // standard text form, "blob" strict Base64.
  [[nodiscard]] static std::expected<Row, JsonError> read_json(const Json& value);
  void write_json(std::string& out) const;

  bool operator==(const Row& other) const {
    return event_id == other.event_id && client_id == other.client_id && blob == other.blob && seq == other.seq &&
           local_order == other.local_order;
  }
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
  [[nodiscard]] static std::expected<Data, JsonError> read_json_text(std::string_view text);
  // The same for a whole file's text: rows written in the compact form keep their text in it.
  [[nodiscard]] static std::expected<Data, JsonError> read_json_text(std::shared_ptr<const std::string> text);
  // The single-pass reader behind read_json_text: the object form, with rows as objects of the
  // five members, read straight into the records. None for anything else, which read_json_text
  // then leaves to the strict reader; never a value the strict reader would refuse or read
  // otherwise. With `keeper` (which must hold `text`), rows in the compact form keep their text.
  static std::optional<Data> quick_read_json_text(std::string_view text,
                                                  const std::shared_ptr<const std::string>& keeper = nullptr);

  // The strict reader alone.
  [[nodiscard]] static std::expected<Data, JsonError> read_json_strictly(std::string_view text);

  // Compact JSON with the members in declared order and ids in lower case.
  std::string to_json() const;
  // The same text in a shared buffer, in which every row keeps its text afterwards; rows whose
  // kept text still spells them are copied from it.
  std::shared_ptr<const std::string> to_json_keeping_rows() const;

  bool operator==(const Data&) const = default;
};

// The meta key under which the wrapped vault keys are cached.
inline constexpr std::string_view kWrappedVaultKeysMetaKey = "wrapped_vault_keys";

}  // namespace vestrel
