#include "core/events/vault_event.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include "core/events/event_fields.hpp"
#include "core/json/json_wipe.hpp"
#include "core/json/record_fields.hpp"

namespace vestrel {

namespace {

// The type texts in the order of AccountEvent's alternatives.
constexpr std::array<std::string_view, 4> kTypes = {kAddedType, kRenamedType, kFavoritedType, kDeletedType};
static_assert(kTypes.size() == std::variant_size_v<decltype(AccountEvent::change)>);

}  // namespace

AccountEvent AccountEvent::added_from_draft(const Uuid& account_id, const AccountDraft& draft) {
  return {AccountAdded{draft.issuer, draft.label, draft.secret, draft.domains, account_id, draft.digits, draft.period,
                       draft.algorithm}};
}

std::string_view AccountEvent::type_text() const { return kTypes[change.index()]; }

const Uuid& AccountEvent::account_id() const {
  return std::visit([](const auto& c) -> const Uuid& { return c.account_id; }, change);
}

bool is_known_event_type(std::string_view type) { return std::ranges::find(kTypes, type) != kTypes.end(); }

// --- the field tables ------------------------------------------------------------------------
//
// One table for the event and one for the "data" of each change. Both readers learn the type
// before they read "data" (which the writer writes before "type"): the strict reader looks at the
// "type" member first, the single-pass reader takes it from the end of the text. Either sets the
// event's change to the type's alternative, whose table then reads "data"; the "type" field only
// checks that the member names the change the event holds.

namespace {

// The members that several changes share, each named once.
template <class Change>
constexpr EventField<Change> kAccountIdField = uuid_field<&Change::account_id, SecretBytes>("account_id");
template <class Change>
constexpr EventField<Change> kDomainsField = string_list_field<&Change::domains>("domains");
template <class Change>
constexpr EventField<Change> kIssuerField = string_field<&Change::issuer, SecretBytes>("issuer");
template <class Change>
constexpr EventField<Change> kLabelField = string_field<&Change::label, SecretBytes>("label");

// The table of each change's "data".
template <class Change>
struct DataTable;

template <>
struct DataTable<AccountAdded> {
  static constexpr std::array<EventField<AccountAdded>, 8> kFields = {
      kAccountIdField<AccountAdded>,
      algorithm_field<&AccountAdded::algorithm>("algorithm"),
      one_of_field<&AccountAdded::digits, 6, 8>("digits"),
      kDomainsField<AccountAdded>,
      kIssuerField<AccountAdded>,
      kLabelField<AccountAdded>,
      one_of_field<&AccountAdded::period, 30, 60>("period"),
      base32_secret_field<&AccountAdded::secret>("secret")};
};

template <>
struct DataTable<AccountRenamed> {
  static constexpr std::array<EventField<AccountRenamed>, 4> kFields = {
      kAccountIdField<AccountRenamed>, kDomainsField<AccountRenamed>, kIssuerField<AccountRenamed>,
      kLabelField<AccountRenamed>};
};

template <>
struct DataTable<AccountFavorited> {
  static constexpr std::array<EventField<AccountFavorited>, 2> kFields = {
      kAccountIdField<AccountFavorited>, bool_field<&AccountFavorited::favorite, SecretBytes>("favorite")};
};

template <>
struct DataTable<AccountDeleted> {
  static constexpr std::array<EventField<AccountDeleted>, 1> kFields = {kAccountIdField<AccountDeleted>};
};

void write_data(SecretBytes& out, const VaultEvent& event) {
  std::visit([&]<class Change>(const Change& change) { write_compact_object<DataTable<Change>::kFields>(out, change); },
             event.event.change);
}

bool quick_data(JsonCursor& cursor, VaultEvent& event, std::string&) {
  return std::visit(
      [&]<class Change>(Change& change) { return quick_read_object<DataTable<Change>::kFields>(cursor, change); },
      event.event.change);
}

[[nodiscard]] std::expected<void, JsonError> take_data(Json& value, VaultEvent& event, std::string_view name,
                                                       std::string_view type_label) {
  // Only the object form: read_table_taking would take an array too.
  if (!value.is_object()) {
    return std::unexpected(JsonError{"expected an object for `" + std::string(name) + "` of " + std::string(type_label)});
  }
  return std::visit(
      [&]<class Change>(Change& change) {
        return read_table_taking(value, event.event.type_text(), DataTable<Change>::kFields, change);
      },
      event.event.change);
}

[[nodiscard]] std::expected<void, JsonError> read_type(const Json& value, VaultEvent& event, std::string_view name,
                                                       std::string_view type_label) {
  const auto* text = value.get_ptr<const std::string*>();
  if (!text || *text != event.event.type_text()) {
    return std::unexpected(JsonError{"unexpected `" + std::string(name) + "` of " + std::string(type_label)});
  }
  return {};
}

void write_type(SecretBytes& out, const VaultEvent& event) { append_json_string(out, event.event.type_text()); }

bool quick_type(JsonCursor& cursor, VaultEvent& event, std::string& scratch) {
  const auto text = cursor.read_string(scratch);
  return text && *text == event.event.type_text();
}

constexpr std::string_view kEventLabel = "struct VaultEvent";

constexpr std::array<EventField<VaultEvent>, 5> kEventFields = {
    uuid_field<&VaultEvent::client_id, SecretBytes>("client_id"),
    rfc3339_millis_field<&VaultEvent::created_at>("created_at"),
    EventField<VaultEvent>{{"data"}, nullptr, write_data, quick_data, nullptr, take_data},
    uuid_field<&VaultEvent::event_id, SecretBytes>("event_id"),
    EventField<VaultEvent>{{"type"}, read_type, write_type, quick_type}};
constexpr std::size_t kClientIdMember = 0;
constexpr std::size_t kEventIdMember = 3;
constexpr std::size_t kTypeMember = 4;

// The members that must be sound before an unknown type is reported.
constexpr std::array<EventField<VaultEvent>, 2> kIdFields = {kEventFields[kClientIdMember],
                                                             kEventFields[kEventIdMember]};

// The writer writes members in table order, which must be the byte order of their names.
template <class Record, std::size_t N>
constexpr bool in_byte_order(const std::array<EventField<Record>, N>& fields) {
  for (std::size_t i = 1; i < N; ++i) {
    if (!(fields[i - 1].spec.name < fields[i].spec.name)) return false;
  }
  return true;
}
static_assert(in_byte_order(kEventFields));
static_assert(in_byte_order(DataTable<AccountAdded>::kFields));
static_assert(in_byte_order(DataTable<AccountRenamed>::kFields));
static_assert(in_byte_order(DataTable<AccountFavorited>::kFields));

// Sets the change of `event` to the default of the alternative named by `type`; false for an
// unknown type.
bool start_change(AccountEvent& event, std::string_view type) {
  return [&]<std::size_t... I>(std::index_sequence<I...>) {
    return ((type == kTypes[I] && (event.change.emplace<I>(), true)) || ...);
  }(std::make_index_sequence<kTypes.size()>{});
}

// The text of the string just before the closing brace at the end of `text` (white space
// aside), as written, without its quotes: the value of "type" in a text the writer wrote. Empty
// when the text does not end so.
std::string_view last_member_text(std::string_view text) {
  const auto trim = [&] {
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\n' || text.back() == '\r')) {
      text.remove_suffix(1);
    }
  };
  trim();
  if (!text.ends_with('}')) return {};
  text.remove_suffix(1);
  trim();
  if (!text.ends_with('"')) return {};
  text.remove_suffix(1);
  const std::size_t open = text.rfind('"');
  return open == std::string_view::npos ? std::string_view() : text.substr(open + 1);
}

[[nodiscard]] std::expected<VaultEvent, EventError> read_event(Json& root) {
  // An unknown type is reported only for an event whose ids and type are sound, and before any
  // other fault.
  const auto type = root.find(kEventFields[kTypeMember].spec.name);
  if (type == root.end() || !type->is_string()) return std::unexpected(EventError::malformed());
  VaultEvent event;
  if (!start_change(event.event, type->get_ref<const std::string&>())) {
    if (!read_table<VaultEvent>(root, kEventLabel, kIdFields)) return std::unexpected(EventError::malformed());
    return std::unexpected(EventError{EventError::Kind::UnknownType, type->get<std::string>()});
  }
  if (!read_table_taking(root, kEventLabel, kEventFields, event)) return std::unexpected(EventError::malformed());
  return event;
}

}  // namespace

SecretBytes write_event_plaintext(const VaultEvent& event) {
  SecretBytes out;
  out.reserve(512);
  write_compact_object<kEventFields>(out, event);
  return out;
}

std::optional<VaultEvent> quick_read_event(std::span<const std::uint8_t> plaintext) {
  const std::string_view text(reinterpret_cast<const char*>(plaintext.data()), plaintext.size());
  VaultEvent event;
  if (!start_change(event.event, last_member_text(text))) return std::nullopt;
  JsonCursor cursor(text);
  cursor.skip_space();
  if (!quick_read_object<kEventFields>(cursor, event) || !cursor.finish()) return std::nullopt;
  return event;
}

std::expected<VaultEvent, EventError> parse_event_json(std::span<const std::uint8_t> plaintext) {
  if (auto quick = quick_read_event(plaintext)) return std::move(*quick);
  return parse_event_json_strictly(plaintext);
}

std::expected<VaultEvent, EventError> parse_event_json_strictly(std::span<const std::uint8_t> plaintext) {
  auto document = parse_json_strict(plaintext);
  // Only the object form: read_table would take an array too.
  if (!document || !document->is_object()) return std::unexpected(EventError::malformed());
  auto event = read_event(*document);
  // A refused event may leave the secret's text unread in the document, whatever member was
  // refused before it was read.
  if (!event) wipe_json_strings(*document);
  return event;
}

}  // namespace vestrel
