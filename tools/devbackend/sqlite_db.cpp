/*
 * Wraps SQLite connections and prepared statements so failures become SqliteError exceptions
 * carrying SQLite's message. A Statement is compiled against a connection, gets its parameters
 * from chained bind calls, is advanced with step, and has its current row read with text, integer
 * and is_null; it is finalized on destruction. Statement keeps the raw connection pointer, so the
 * Database that prepared it must outlive it.
 */
#include "devbackend/sqlite_db.hpp"

namespace vestrel::devbackend {

Statement::Statement(sqlite3* db, std::string_view sql) : db_(db) {
  sqlite3_stmt* raw = nullptr;
  // The explicit length lets sql be a view that is not NUL-terminated; only its first statement is
  // compiled.
  if (sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &raw, nullptr) != SQLITE_OK) {
    throw SqliteError(std::string("prepare: ") + sqlite3_errmsg(db));
  }
  stmt_.reset(raw);
}

Statement& Statement::bind(int index, std::string_view text) {
  // SQLITE_TRANSIENT makes SQLite copy the bytes, so text may go away right after bind; parameter
  // indexes start at 1.
  if (sqlite3_bind_text(stmt_.get(), index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT) != SQLITE_OK) {
    throw SqliteError(std::string("bind: ") + sqlite3_errmsg(db_));
  }
  return *this;
}

Statement& Statement::bind(int index, std::int64_t number) {
  if (sqlite3_bind_int64(stmt_.get(), index, number) != SQLITE_OK) {
    throw SqliteError(std::string("bind: ") + sqlite3_errmsg(db_));
  }
  return *this;
}

Statement& Statement::bind_null(int index) {
  sqlite3_bind_null(stmt_.get(), index);
  return *this;
}

// Any code other than a row or done, such as SQLITE_BUSY after the busy timeout, throws.
bool Statement::step() {
  const int rc = sqlite3_step(stmt_.get());
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  throw SqliteError(std::string("step: ") + sqlite3_errmsg(db_));
}

void Statement::run() {
  while (step()) {
  }
}

std::string Statement::text(int column) const {
  const auto* bytes = sqlite3_column_text(stmt_.get(), column);
  // A NULL column comes back as an empty string; use is_null to tell it apart from empty text.
  if (bytes == nullptr) return {};
  return std::string(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(sqlite3_column_bytes(stmt_.get(), column)));
}

std::int64_t Statement::integer(int column) const { return sqlite3_column_int64(stmt_.get(), column); }

bool Statement::is_null(int column) const { return sqlite3_column_type(stmt_.get(), column) == SQLITE_NULL; }

Database::Database(const std::string& path) {
  sqlite3* raw = nullptr;
  const int rc = sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
  // Owned before rc is checked, because sqlite3_open_v2 can return a handle even on failure, and
  // Closer must release it.
  db_.reset(raw);
  if (rc != SQLITE_OK) throw SqliteError("open " + path + ": " + (raw ? sqlite3_errmsg(raw) : "out of memory"));
  // Waits up to 2000 ms on a locked database before reporting SQLITE_BUSY.
  sqlite3_busy_timeout(raw, 2000);
}

void Database::exec(std::string_view sql) {
  char* message = nullptr;
  const std::string text(sql);
  // Unlike prepare, this runs every statement in the text; message is allocated by SQLite and
  // freed with sqlite3_free.
  if (sqlite3_exec(db_.get(), text.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
    std::string what = message ? message : "unknown error";
    sqlite3_free(message);
    throw SqliteError("exec: " + what);
  }
}

}  // namespace vestrel::devbackend
