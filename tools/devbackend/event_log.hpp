#pragma once
// The stand-in's per-user event log behind the "pull_events" and "push_events" procedures: each
// user's events are numbered densely from 1, a push is accepted only when its expected head is the
// current head (appending in order and answering "ok" with the new head), "conflict" with the
// current head otherwise, and event ids are unique per user.
#include <functional>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>

#include "devbackend/backend_store.hpp"
#include "devbackend/sqlite_db.hpp"
#include "devbackend/wire.hpp"

namespace vestrel::devbackend {

class EventLog {
 public:
  // Its own connection to the stand-in's database file (":memory:" keeps a log of its own).
  explicit EventLog(const std::string& database);

  // {"after_seq": n, "max_count": m}: the rows after n, at most m, in ascending seq.
  WireReply pull(const Caller& caller, const nlohmann::json& args);
  // {"events": [{"blob","client_id","event_id"}...], "expected_head": n}: {"head","status"}.
  // `on_accepted` runs with the user id after an accepted push was committed.
  WireReply push(const Caller& caller, const nlohmann::json& args,
                 const std::function<void(const std::string& user_id)>& on_accepted);

  std::int64_t head(const std::string& user_id);
  // Every event of the user (the account was deleted).
  void delete_user(const std::string& user_id);

 private:
  std::int64_t head_locked(const std::string& user_id);

  std::mutex mutex_;
  Database db_;
};

}  // namespace vestrel::devbackend
