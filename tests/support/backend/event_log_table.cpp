/*
 * Keeps a per-user event log in one SQLite table and answers pull_events and push_events with
 * PostgREST-style replies. pull returns rows after a sequence number. push checks every event
 * first. In one immediate transaction it then compares the expected head with head() and inserts
 * the events with consecutive numbers, rolling back on a mismatch or a failed insert. Malformed
 * arguments give 400, a head mismatch gives 200 with status conflict, and a failed insert gives
 * 409.
 */
#include "support/backend/event_log_table.hpp"

#include <memory>
#include <stdexcept>

#include "core/encoding/base64.hpp"
#include "core/uuid/uuid.hpp"

namespace vestrel::test {
namespace {

using Json = nlohmann::json;

// Lets Statement finalize the prepared statement on every return or throw, including push's early
// returns.
struct StatementDeleter {
  void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using Statement = std::unique_ptr<sqlite3_stmt, StatementDeleter>;

// Throws with SQLite's message when the SQL cannot be prepared, so callers never get a null
// statement.
Statement prepare(sqlite3* db, const char* sql) {
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) != SQLITE_OK) {
    throw std::runtime_error(sqlite3_errmsg(db));
  }
  return Statement(statement);
}

void bind_text(sqlite3_stmt* statement, int index, const std::string& text) {
  // SQLITE_TRANSIENT makes SQLite copy the bytes, so text may be a temporary such as a to_string
  // result.
  sqlite3_bind_text(statement, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

void exec(sqlite3* db, const char* sql) {
  if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) throw std::runtime_error(sqlite3_errmsg(db));
}

// Error body with code, details, hint and message, where details and hint are always null.
RpcReply postgrest_error(int status, const std::string& code, const std::string& message) {
  return {status, Json::object({{"code", code}, {"details", nullptr}, {"hint", nullptr}, {"message", message}})};
}

RpcReply bad_body(const std::string& message) { return postgrest_error(400, "PGRST102", message); }

// A missing key is read as JSON null by the callers and so fails this check.
bool is_integer(const Json& value) { return value.is_number_integer(); }

}  // namespace

// The key (user_id, seq) allows one row per number, and the unique (user_id, event_id) pair is
// what makes a repeated event id fail its insert in push.
EventLogTable::EventLogTable(sqlite3* db) : db_(db) {
  exec(db_,
       "CREATE TABLE IF NOT EXISTS vault_events ("
       " user_id TEXT NOT NULL, seq INTEGER NOT NULL, event_id TEXT NOT NULL, client_id TEXT NOT NULL,"
       " blob TEXT NOT NULL, PRIMARY KEY (user_id, seq), UNIQUE (user_id, event_id))");
}

std::int64_t EventLogTable::head(const std::string& user_id) {
  // COALESCE turns the MAX of no rows (NULL) into 0, so a user without events has head 0.
  auto statement = prepare(db_, "SELECT COALESCE(MAX(seq), 0) FROM vault_events WHERE user_id = ?1");
  bind_text(statement.get(), 1, user_id);
  sqlite3_step(statement.get());
  return sqlite3_column_int64(statement.get(), 0);
}

RpcReply EventLogTable::pull(const std::string& user_id, const Json& args) {
  // Both numbers must be JSON integers; a float such as 1.5, or a missing key, gets the 400 reply.
  if (!args.is_object() || !is_integer(args.value("after_seq", Json())) || !is_integer(args.value("max_count", Json()))) {
    return bad_body("Could not find the function public.pull_events with the given arguments");
  }
  // Example: with seqs 1 to 5 stored, after_seq 2 and max_count 2 give seqs 3 and 4. A negative
  // LIMIT means no limit in SQLite.
  auto statement = prepare(db_,
                           "SELECT seq, event_id, client_id, blob FROM vault_events WHERE user_id = ?1 AND seq > ?2"
                           " ORDER BY seq LIMIT ?3");
  bind_text(statement.get(), 1, user_id);
  sqlite3_bind_int64(statement.get(), 2, args["after_seq"].get<std::int64_t>());
  sqlite3_bind_int64(statement.get(), 3, args["max_count"].get<std::int64_t>());
  Json rows = Json::array();
  while (sqlite3_step(statement.get()) == SQLITE_ROW) {
    const auto column_text = [&](int i) {
      return std::string(reinterpret_cast<const char*>(sqlite3_column_text(statement.get(), i)));
    };
    rows.push_back(Json::object({{"seq", sqlite3_column_int64(statement.get(), 0)},
                                 {"event_id", column_text(1)},
                                 {"client_id", column_text(2)},
                                 {"blob", column_text(3)}}));
  }
  return {200, std::move(rows)};
}

RpcReply EventLogTable::push(const std::string& user_id, const Json& args, const std::function<void()>& on_accepted) {
  if (!args.is_object() || !is_integer(args.value("expected_head", Json())) || !args.contains("events") ||
      !args["events"].is_array()) {
    return bad_body("Could not find the function public.push_events with the given arguments");
  }
  // Every event is checked before the transaction begins, so one bad event refuses the whole push
  // with nothing written.
  for (const auto& event : args["events"]) {
    if (!event.is_object() || !event.value("blob", Json()).is_string() || !event.value("event_id", Json()).is_string() ||
        !event.value("client_id", Json()).is_string() ||
        !Uuid::parse(event["event_id"].get<std::string>()) || !Uuid::parse(event["client_id"].get<std::string>()) ||
        !base64_decode_strict(event["blob"].get<std::string>())) {
      return bad_body("invalid event in push_events");
    }
  }

  // IMMEDIATE takes the write lock before head is read, so no other connection can write between
  // the check and the inserts.
  exec(db_, "BEGIN IMMEDIATE");
  std::int64_t current = head(user_id);
  if (args["expected_head"].get<std::int64_t>() != current) {
    exec(db_, "ROLLBACK");
    // A mismatch is a 200 reply carrying the current head, not an error status.
    return {200, Json::object({{"status", "conflict"}, {"head", current}})};
  }
  auto insert = prepare(db_, "INSERT INTO vault_events (user_id, seq, event_id, client_id, blob) VALUES (?1, ?2, ?3, ?4, ?5)");
  for (const auto& event : args["events"]) {
    sqlite3_reset(insert.get());
    bind_text(insert.get(), 1, user_id);
    // Numbers follow the head densely: head 3 with two events stores 4 and 5 and replies with head
    // 5.
    sqlite3_bind_int64(insert.get(), 2, ++current);
    // Stored as to_string of the parsed Uuid, so two spellings that parse to the same id meet in
    // the unique constraint.
    bind_text(insert.get(), 3, Uuid::parse(event["event_id"].get<std::string>())->to_string());
    bind_text(insert.get(), 4, Uuid::parse(event["client_id"].get<std::string>())->to_string());
    bind_text(insert.get(), 5, event["blob"].get<std::string>());
    // Any failed insert, such as an event id repeated within the batch or already stored, rolls
    // back the whole batch and gets the 409 reply.
    if (sqlite3_step(insert.get()) != SQLITE_DONE) {
      exec(db_, "ROLLBACK");
      return postgrest_error(409, "23505", "duplicate key value violates unique constraint \"vault_events_user_id_event_id_key\"");
    }
  }
  exec(db_, "COMMIT");
  // Runs only after COMMIT. It also runs for an empty events array, which inserts nothing and
  // leaves the head as it was.
  if (on_accepted) on_accepted();
  return {200, Json::object({{"status", "ok"}, {"head", current}})};
}

}  // namespace vestrel::test
