#pragma once
// The stand-in backend's per-user event log behind "pull_events" and "push_events": each user's
// events are numbered densely from 1, a push is accepted only when its expected head is the
// current head, and event ids are unique per user. Kept in SQLite so it survives a restart.
#include <sqlite3.h>

#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>

namespace vestrel::test {

struct RpcReply {
  int status = 200;
  nlohmann::json body;
};

class EventLogTable {
 public:
  // Creates the table in `db` when missing; `db` must outlive this object.
  explicit EventLogTable(sqlite3* db);

  // {"after_seq": n, "max_count": m} -> the rows after n, at most m, ascending.
  RpcReply pull(const std::string& user_id, const nlohmann::json& args);
  // {"expected_head": n, "events": [{"blob","client_id","event_id"}...]} -> {"status","head"}.
  // `on_accepted` runs after an accepted push has been committed.
  RpcReply push(const std::string& user_id, const nlohmann::json& args, const std::function<void()>& on_accepted = {});

  std::int64_t head(const std::string& user_id);

 private:
  sqlite3* db_;
};

}  // namespace vestrel::test
