/*
 * Stores each user's pushed events in a `vault_events` table on its own SQLite connection and
 * answers the two event procedures in the router's wire format. Both procedures validate argument
 * shape first and answer PostgREST-style errors. `push` appends under the mutex in one
 * transaction, numbering from the current head, then runs its callback after the lock is gone.
 * `head` and `delete_user` serve the same table for the rest of the backend.
 */
#include "devbackend/event_log.hpp"

#include "core/encoding/base64.hpp"
#include "core/uuid/uuid.hpp"
#include "devbackend/router.hpp"

namespace vestrel::devbackend {
namespace {

using nlohmann::json;

// PostgREST answers arguments that match no function signature with PGRST202.
WireReply no_such_signature(std::string_view procedure) {
  return rest_error(404, "PGRST202",
                    "Could not find the function public." + std::string(procedure) + " in the schema cache");
}

// An event needs all three string fields, UUID-parsable ids and a blob that strict Base64 decoding
// accepts. Extra keys are ignored.
bool is_event(const json& event) {
  if (!event.is_object()) return false;
  for (const char* key : {"blob", "client_id", "event_id"}) {
    if (!event.contains(key) || !event[key].is_string()) return false;
  }
  return Uuid::parse(event["event_id"].get<std::string>()) && Uuid::parse(event["client_id"].get<std::string>()) &&
         base64_decode_strict(event["blob"].get<std::string>());
}

}  // namespace

EventLog::EventLog(const std::string& database) : db_(database) {
  // The composite primary key gives dense per-user numbering, and the UNIQUE pair rejects a
  // repeated event id for the same user.
  db_.exec(
      "CREATE TABLE IF NOT EXISTS vault_events ("
      " user_id TEXT NOT NULL, seq INTEGER NOT NULL, event_id TEXT NOT NULL, client_id TEXT NOT NULL,"
      " blob TEXT NOT NULL, PRIMARY KEY (user_id, seq), UNIQUE (user_id, event_id))");
}

std::int64_t EventLog::head_locked(const std::string& user_id) {
  // COALESCE makes a user with no events report head 0, so the first push must expect 0 and gets
  // seq 1.
  auto statement = db_.prepare("SELECT COALESCE(MAX(seq), 0) FROM vault_events WHERE user_id = ?1");
  statement.bind(1, user_id);
  statement.step();
  return statement.integer(0);
}

std::int64_t EventLog::head(const std::string& user_id) {
  std::lock_guard lock(mutex_);
  return head_locked(user_id);
}

void EventLog::delete_user(const std::string& user_id) {
  std::lock_guard lock(mutex_);
  db_.prepare("DELETE FROM vault_events WHERE user_id = ?1").bind(1, user_id).run();
}

WireReply EventLog::pull(const Caller& caller, const json& args) {
  // Wrong shapes or types answer as an unknown signature, as PostgREST does, rather than as a
  // validation error.
  if (!args.is_object() || !args.contains("after_seq") || !args["after_seq"].is_number_integer() ||
      !args.contains("max_count") || !args["max_count"].is_number_integer()) {
    return no_such_signature("pull_events");
  }
  std::lock_guard lock(mutex_);
  auto statement = db_.prepare(
      "SELECT seq, event_id, client_id, blob FROM vault_events WHERE user_id = ?1 AND seq > ?2 ORDER BY seq LIMIT ?3");
  statement.bind(1, caller.user_id).bind(2, args["after_seq"].get<std::int64_t>()).bind(3, args["max_count"].get<std::int64_t>());
  json rows = json::array();
  while (statement.step()) {
    rows.push_back(json{{"seq", statement.integer(0)},
                        {"event_id", statement.text(1)},
                        {"client_id", statement.text(2)},
                        {"blob", statement.text(3)}});
  }
  return json_reply(200, rows);
}

WireReply EventLog::push(const Caller& caller, const json& args,
                         const std::function<void(const std::string& user_id)>& on_accepted) {
  if (!args.is_object() || !args.contains("expected_head") || !args["expected_head"].is_number_integer() ||
      !args.contains("events") || !args["events"].is_array()) {
    return no_such_signature("push_events");
  }
  // Every event is checked before anything is written, so one bad event rejects the whole push.
  for (const auto& event : args["events"]) {
    if (!is_event(event)) return rest_error(400, "22023", "invalid event in push_events");
  }
  bool accepted = false;
  std::optional<WireReply> reply;
  {
    std::lock_guard lock(mutex_);
    try {
      reply = db_.transaction([&] {
        std::int64_t head = head_locked(caller.user_id);
        // With head 3, an `expected_head` of 2 gets a conflict carrying 3. An `expected_head` of 3
        // with two events stores seqs 4 and 5 and answers head 5.
        if (args["expected_head"].get<std::int64_t>() != head) {
          return json_reply(200, json{{"head", head}, {"status", "conflict"}});
        }
        accepted = true;
        for (const auto& event : args["events"]) {
          db_.prepare("INSERT INTO vault_events (user_id, seq, event_id, client_id, blob) VALUES (?1, ?2, ?3, ?4, ?5)")
              .bind(1, caller.user_id)
              .bind(2, ++head)
              .bind(3, Uuid::parse(event["event_id"].get<std::string>())->to_string())
              .bind(4, Uuid::parse(event["client_id"].get<std::string>())->to_string())
              .bind(5, event["blob"].get<std::string>())
              .run();
        }
        return json_reply(200, json{{"head", head}, {"status", "ok"}});
      });
    } catch (const SqliteError&) {
      // Any SqliteError inside the push, such as a repeated event id, is answered as this
      // unique-violation reply. The early return skips `on_accepted`.
      return rest_error(409, "23505", "duplicate key value violates unique constraint \"vault_events_user_id_event_id_key\"");
    }
  }
  // The callback runs after the mutex is released, so the broadcast does not hold the log's lock.
  if (accepted && on_accepted) on_accepted(caller.user_id);
  return *reply;
}

}  // namespace vestrel::devbackend
