#pragma once
// Account events: what a change is in memory, the exact bytes of its plaintext, and the reader
// that checks a plaintext written by any device before it may reach the model.
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/secret_bytes.hpp"
#include "core/otp/account.hpp"
#include "core/otp/otp_algorithm.hpp"
#include "core/uuid/uuid.hpp"

namespace vestrel {

struct AccountAdded {
  std::string issuer;
  std::string label;
  SecretBytes secret;
  std::vector<std::string> domains;
  Uuid account_id;
  std::uint32_t digits = 6;
  std::uint32_t period = 30;
  OtpAlgorithm algorithm = OtpAlgorithm::Sha1;
  bool operator==(const AccountAdded&) const = default;
};

struct AccountRenamed {
  Uuid account_id;
  std::string issuer;
  std::string label;
  std::vector<std::string> domains;
  bool operator==(const AccountRenamed&) const = default;
};

struct AccountFavorited {
  Uuid account_id;
  bool favorite = false;
  bool operator==(const AccountFavorited&) const = default;
};

struct AccountDeleted {
  Uuid account_id;
  bool operator==(const AccountDeleted&) const = default;
};

// The variants in their fixed order: Added, Renamed, Favorited, Deleted.
struct AccountEvent {
  using Added = AccountAdded;
  using Renamed = AccountRenamed;
  using Favorited = AccountFavorited;
  using Deleted = AccountDeleted;

  std::variant<Added, Renamed, Favorited, Deleted> change;

  static AccountEvent added_from_draft(const Uuid& account_id, const AccountDraft& draft);

  std::string_view type_text() const;
  const Uuid& account_id() const;
  bool operator==(const AccountEvent&) const = default;
};

inline constexpr std::string_view kAddedType = "account.added.v1";
inline constexpr std::string_view kRenamedType = "account.renamed.v1";
inline constexpr std::string_view kFavoritedType = "account.favorited.v1";
inline constexpr std::string_view kDeletedType = "account.deleted.v1";

bool is_known_event_type(std::string_view type);

struct VaultEvent {
  AccountEvent event;
  Uuid event_id;
  Uuid client_id;
  std::int64_t created_at = 0;  // Unix milliseconds; informational only
  bool operator==(const VaultEvent&) const = default;
};

// The canonical plaintext of an event: {"client_id","created_at","data","event_id","type"} with
// "data" by type, in byte order, compact. Kept in zero-filling memory since it holds the secret.
SecretBytes write_event_plaintext(const VaultEvent& event);

struct [[nodiscard]] EventError {
  enum class Kind { Malformed, UnknownType } kind = Kind::Malformed;
  std::string unknown_type;  // the refused type text, for UnknownType

  static EventError malformed() { return {}; }
  bool operator==(const EventError&) const = default;
};

[[nodiscard]] std::expected<VaultEvent, EventError> parse_event_json(std::span<const std::uint8_t> plaintext);
// The single-pass reader behind parse_event_json: a plaintext with "type" last (as the writer
// writes it) whose members, and those of its "data", are all the ones of its type, each sound,
// read straight into the event. None for anything else, which parse_event_json then leaves to the
// strict reader; never a value it would refuse or read otherwise.
std::optional<VaultEvent> quick_read_event(std::span<const std::uint8_t> plaintext);
// The strict reader alone: the object form only, unknown members skipped (in "data" too).
[[nodiscard]] std::expected<VaultEvent, EventError> parse_event_json_strictly(std::span<const std::uint8_t> plaintext);

}  // namespace vestrel
