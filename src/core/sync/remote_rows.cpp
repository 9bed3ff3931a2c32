/*
 * Turns the sync server's pull and push exchanges into JSON and back: request bodies are built for
 * pulling a page and for pushing rows, and replies are read into RemoteRow and PushReply. Each
 * malformed part becomes a Message-kind SyncError carrying one of the fixed texts. A pull reply is
 * read in two passes: every element must match the row table before any blob is Base64-decoded, so
 * a shape error is reported ahead of a blob error. A push reply is read one member at a time, so a
 * missing head and a bad status give different errors.
 */
#include "core/sync/remote_rows.hpp"

#include "core/encoding/base64.hpp"
#include "core/json/record_fields.hpp"

namespace vestrel {
namespace {

// A pulled row whose blob is still Base64 text, so the first pass can check the shape of every row
// before any decoding.
struct UndecodedRow {
  std::int64_t seq = 0;
  Uuid event_id;
  Uuid client_id;
  std::string blob_base64;
};

constexpr std::array<Field<UndecodedRow>, 4> kRemoteRowFields = {
    i64_field<&UndecodedRow::seq>("seq"), uuid_field<&UndecodedRow::event_id>("event_id"),
    uuid_field<&UndecodedRow::client_id>("client_id"), string_field<&UndecodedRow::blob_base64>("blob")};

// A row as it is pushed; the server gives it its seq.
constexpr std::array<Field<PushRow>, 3> kPushRowFields = {base64_field<&PushRow::blob>("blob"),
                                                           uuid_field<&PushRow::client_id>("client_id"),
                                                           uuid_field<&PushRow::event_id>("event_id")};

// The push reply before its status is checked.
struct UncheckedPushReply {
  // The 0 default never reaches PushReply, because a reply whose head does not read is refused.
  std::int64_t head = 0;
  std::string status;
};

// read_push_reply uses these by index: 0 is head and 1 is status.
constexpr std::array<Field<UncheckedPushReply>, 2> kPushReplyFields = {
    i64_field<&UncheckedPushReply::head>("head"), string_field<&UncheckedPushReply::status>("status")};

// The reader's error detail is dropped here, because read_pull_reply reports one fixed message for
// any bad row.
std::optional<UndecodedRow> read_row(const Json& value) {
  auto row = read_table<UndecodedRow>(value, "struct RemoteRow", kRemoteRowFields);
  if (!row) return std::nullopt;
  return std::move(*row);
}

}  // namespace

Json pull_events_body(std::int64_t after_seq) {
  // For example, after_seq 120 gives {"after_seq":120,"max_count":500}.
  return Json::object({{"after_seq", after_seq}, {"max_count", kSyncPageSize}});
}

Json push_events_body(std::int64_t expected_head, const std::vector<PushRow>& rows) {
  // The body is written as text and then parsed. Each row goes through kPushRowFields, so its blob
  // is Base64-encoded. For example, two rows and head 7 give
  // {"events":[{…},{…}],"expected_head":7}.
  std::string text = "{\"events\":[";
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (i > 0) text += ',';
    write_compact_object<kPushRowFields>(text, rows[i]);
  }
  text += "],\"expected_head\":";
  append_json_i64(text, expected_head);
  text += '}';
  return Json::parse(text);
}

std::expected<std::vector<RemoteRow>, SyncError> read_pull_reply(const Json& reply) {
  // A reply that is not an array gets the same message as a bad row.
  if (!reply.is_array()) return std::unexpected(SyncError::text(std::string(kMalformedPullRow)));
  std::vector<UndecodedRow> undecoded;
  undecoded.reserve(reply.size());
  for (const auto& element : reply) {
    auto row = read_row(element);
    if (!row) return std::unexpected(SyncError::text(std::string(kMalformedPullRow)));
    undecoded.push_back(std::move(*row));
  }
  std::vector<RemoteRow> rows;
  rows.reserve(undecoded.size());
  // Second pass: the first blob that fails strict decoding rejects the whole page, and no rows are
  // returned.
  for (auto& row : undecoded) {
    auto blob = base64_decode_strict(row.blob_base64);
    if (!blob) return std::unexpected(SyncError::text(std::string(kMalformedBlob)));
    rows.push_back(RemoteRow{row.seq, row.event_id, row.client_id, std::move(*blob)});
  }
  return rows;
}

std::expected<PushReply, SyncError> read_push_reply(const Json& reply) {
  // Each member is read by its own field so that each has its own error: the object form only.
  UncheckedPushReply read;
  const auto read_member = [&](const Field<UncheckedPushReply>& field) {
    // A reply that is not an object finds no member, so it fails on head first and reports the
    // missing-head message.
    const auto member = reply.is_object() ? reply.find(field.spec.name) : reply.end();
    return member != reply.end() && field.read(*member, read, field.spec.name, "struct PushReply").has_value();
  };
  if (!read_member(kPushReplyFields[0])) return std::unexpected(SyncError::text(std::string(kPushWithoutHead)));
  // A missing status, or any status other than "ok" or "conflict", gives the status error.
  if (!read_member(kPushReplyFields[1]) || (read.status != "ok" && read.status != "conflict")) {
    return std::unexpected(SyncError::text(std::string(kUnexpectedPushStatus)));
  }
  return PushReply{read.head, read.status == "conflict"};
}

}  // namespace vestrel
