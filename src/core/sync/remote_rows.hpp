#pragma once
// The records the pull and push procedures exchange, and the readers of their replies.
#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "core/vault/sealed_event.hpp"
#include "core/json/strict_json.hpp"
#include "core/sync/sync_error.hpp"
#include "core/uuid/uuid.hpp"

namespace vestrel {

inline constexpr std::int64_t kSyncPageSize = 500;

// One event as "pull_events" returns it, with its blob decoded from Base64.
struct RemoteRow {
  std::int64_t seq = 0;
  Uuid event_id;
  Uuid client_id;
  std::vector<std::uint8_t> blob;
  bool operator==(const RemoteRow&) const = default;
};

struct PushReply {
  std::int64_t head = 0;
  bool conflict = false;  // status "conflict"; otherwise "ok"
};

// {"after_seq": n, "max_count": 500}
Json pull_events_body(std::int64_t after_seq);
// {"events": [{"blob","client_id","event_id"}...], "expected_head": n}
Json push_events_body(std::int64_t expected_head, const std::vector<PushRow>& rows);

// A JSON array of rows (objects of the four keys, or arrays of four), else "linha de pull
// malformada"; then each blob decoded in order, else "blob malformado".
[[nodiscard]] std::expected<std::vector<RemoteRow>, SyncError> read_pull_reply(const Json& reply);
// "head" an integer within int64, else "push sem head"; "status" "ok" or "conflict", else
// "status de push inesperado".
[[nodiscard]] std::expected<PushReply, SyncError> read_push_reply(const Json& reply);

}  // namespace vestrel
