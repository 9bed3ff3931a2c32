#include "core/store/vault_data.hpp"

#include "core/crypto/sealed_blob.hpp"
#include "core/json/json_writer.hpp"

namespace vestrel {
namespace {

std::expected<Uuid, JsonError> read_uuid(const Json& value, std::string_view name, std::string_view type_label) {
  auto text = json_string(value, name, type_label);
  if (!text) return std::unexpected(text.error());
  auto id = Uuid::parse(*text);
  if (!id) return std::unexpected(JsonError{"invalid UUID for `" + std::string(name) + "` of " + std::string(type_label)});
  return *id;
}

std::expected<std::optional<Uuid>, JsonError> read_optional_uuid(const Json* value, std::string_view name) {
  if (value == nullptr || value->is_null()) return std::nullopt;
  auto id = read_uuid(*value, name, Data::type_label);
  if (!id) return std::unexpected(id.error());
  return *id;
}

std::expected<std::map<std::string, std::string>, JsonError> read_meta(const Json* value) {
  std::map<std::string, std::string> meta;
  if (value == nullptr) return meta;
  if (!value->is_object()) return std::unexpected(JsonError{"expected a map for `meta` of struct Data"});
  for (const auto& [key, entry] : value->items()) {
    auto text = json_string(entry, key, "`meta` of struct Data");
    if (!text) return std::unexpected(text.error());
    meta.emplace(key, std::move(*text));
  }
  return meta;
}

std::expected<std::vector<Row>, JsonError> read_events(const Json* value) {
  std::vector<Row> events;
  if (value == nullptr) return events;
  if (!value->is_array()) return std::unexpected(JsonError{"expected a sequence for `events` of struct Data"});
  events.reserve(value->size());
  for (const auto& element : *value) {
    auto row = Row::read_json(element);
    if (!row) return std::unexpected(row.error());
    events.push_back(std::move(*row));
  }
  return events;
}

void append_optional_uuid(std::string& out, const std::optional<Uuid>& id) {
  if (!id) {
    out += "null";
    return;
  }
  out += '"';
  id->append_to(out);
  out += '"';
}

}  // namespace

std::expected<Row, JsonError> Row::read_json(const Json& value) {
  static constexpr MemberSpec kMembers[] = {
      {"event_id"}, {"client_id"}, {"blob"}, {"seq", Absent::DefaultInObject}, {"local_order"}};
  auto members = read_record(value, type_label, kMembers);
  if (!members) return std::unexpected(members.error());
  Row row;
  auto event_id = read_uuid(*(*members)[0], "event_id", type_label);
  if (!event_id) return std::unexpected(event_id.error());
  row.event_id = *event_id;
  auto client_id = read_uuid(*(*members)[1], "client_id", type_label);
  if (!client_id) return std::unexpected(client_id.error());
  row.client_id = *client_id;
  auto blob = json_base64(*(*members)[2], "blob", type_label);
  if (!blob) return std::unexpected(blob.error());
  row.blob = std::move(*blob);
  if (const Json* seq = (*members)[3]; seq != nullptr && !seq->is_null()) {
    auto number = json_i64(*seq, "seq", type_label);
    if (!number) return std::unexpected(number.error());
    row.seq = *number;
  }
  auto local_order = json_i64(*(*members)[4], "local_order", type_label);
  if (!local_order) return std::unexpected(local_order.error());
  row.local_order = *local_order;
  return row;
}

void Row::write_json(std::string& out) const {
  out += "{\"event_id\":\"";
  event_id.append_to(out);
  out += "\",\"client_id\":\"";
  client_id.append_to(out);
  out += '"';
  write_base64_field(out, "blob", blob);
  append_json_key(out, "seq", false);
  if (seq) {
    append_json_i64(out, *seq);
  } else {
    out += "null";
  }
  append_json_key(out, "local_order", false);
  append_json_i64(out, local_order);
  out += '}';
}

std::expected<Data, JsonError> Data::read_json_text(std::string_view text) {
  // "meta" in the object form, the fourth element in the array form.
  static constexpr std::string_view kMetaPointers[] = {"/meta", "/3"};
  auto parsed = parse_json_strict(text, LastKeyWins{kMetaPointers});
  if (!parsed) return std::unexpected(parsed.error());
  static constexpr MemberSpec kMembers[] = {{"owner_user_id", Absent::Default},
                                            {"client_id", Absent::Default},
                                            {"head_seq", Absent::Default},
                                            {"meta", Absent::Default},
                                            {"events", Absent::Default}};
  auto members = read_record(*parsed, type_label, kMembers);
  if (!members) return std::unexpected(members.error());
  Data data;
  auto owner = read_optional_uuid((*members)[0], "owner_user_id");
  if (!owner) return std::unexpected(owner.error());
  data.owner_user_id = *owner;
  auto client = read_optional_uuid((*members)[1], "client_id");
  if (!client) return std::unexpected(client.error());
  data.client_id = *client;
  if (const Json* head = (*members)[2]) {
    auto number = json_i64(*head, "head_seq", type_label);
    if (!number) return std::unexpected(number.error());
    data.head_seq = *number;
  }
  auto meta = read_meta((*members)[3]);
  if (!meta) return std::unexpected(meta.error());
  data.meta = std::move(*meta);
  auto events = read_events((*members)[4]);
  if (!events) return std::unexpected(events.error());
  data.events = std::move(*events);
  return data;
}

std::string Data::to_json() const {
  // Room for the whole text up front (ids, numbers and punctuation take under 160 bytes a row),
  // so a large log is not copied over and over while the buffer grows.
  std::size_t estimate = 128;
  for (const auto& [key, value] : meta) estimate += key.size() + value.size() + 8;
  for (const Row& row : events) estimate += (row.blob.size() + 2) / 3 * 4 + 160;
  std::string out;
  out.reserve(estimate);
  out += "{\"owner_user_id\":";
  append_optional_uuid(out, owner_user_id);
  out += ",\"client_id\":";
  append_optional_uuid(out, client_id);
  append_json_key(out, "head_seq", false);
  append_json_i64(out, head_seq);
  append_json_key(out, "meta", false);
  out += '{';
  bool first = true;
  for (const auto& [key, value] : meta) {
    append_json_key(out, key, first);
    append_json_string(out, value);
    first = false;
  }
  out += '}';
  append_json_key(out, "events", false);
  out += '[';
  for (std::size_t i = 0; i < events.size(); ++i) {
    if (i > 0) out += ',';
    events[i].write_json(out);
  }
  out += "]}";
  return out;
}

}  // namespace vestrel
