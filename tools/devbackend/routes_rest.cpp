// "/rest/v1/": the vault_keys table under per-user row rules, and remote procedures, answering
// as PostgREST does (its error codes, Prefer handling and the database's JSON text).
#include <array>
#include <ctime>
#include <variant>

#include "core/uuid/uuid.hpp"
#include "devbackend/jsonb_text.hpp"
#include "devbackend/router.hpp"

namespace vestrel::devbackend {
namespace {

// The table's columns, in the order used for select=* and for the rows returned by writes.
constexpr std::array<std::string_view, 5> kColumns = {"user_id", "wrapped_by_password", "password_kdf",
                                                      "wrapped_by_recovery", "updated_at"};

// These three hold JSON and are stored as the dumped JSON text; the others are plain strings.
bool is_json_column(std::string_view column) {
  return column == "wrapped_by_password" || column == "password_kdf" || column == "wrapped_by_recovery";
}

bool is_column(std::string_view name) {
  for (const auto column : kColumns) {
    if (column == name) return true;
  }
  return false;
}

// Any name not matched falls through to updated_at. The callers here pass only names checked by
// is_column or fixed in code.
std::string& field(VaultKeysRow& row, std::string_view column) {
  if (column == "user_id") return row.user_id;
  if (column == "wrapped_by_password") return row.wrapped_by_password;
  if (column == "password_kdf") return row.password_kdf;
  if (column == "wrapped_by_recovery") return row.wrapped_by_recovery;
  return row.updated_at;
}

// Formats seconds since the epoch as UTC with a fixed "+00:00" offset, so 0 gives
// "1970-01-01T00:00:00+00:00".
std::string now_text(std::int64_t now) {
  const std::time_t t = static_cast<std::time_t>(now);
  std::tm utc{};
  gmtime_r(&t, &utc);
  char text[40];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S+00:00", &utc);
  return text;
}

// One row as PostgreSQL's row_to_json prints it: compact, JSON columns in jsonb form.
std::string row_text(VaultKeysRow row, const std::vector<std::string>& columns) {
  // Columns appear in the requested order. A JSON column's stored text is parsed and reprinted in
  // jsonb form, and a text column is printed as a JSON string.
  std::string out = "{";
  for (std::size_t i = 0; i < columns.size(); ++i) {
    if (i != 0) out += ',';
    out += nlohmann::json(columns[i]).dump() + ":";
    const std::string& value = field(row, columns[i]);
    out += is_json_column(columns[i]) ? jsonb_text(nlohmann::json::parse(value)) : nlohmann::json(value).dump();
  }
  return out + "}";
}

// A result set as PostgREST's json_agg prints it.
WireReply rows_reply(int status, const std::vector<VaultKeysRow>& rows, const std::vector<std::string>& columns) {
  std::string out = "[";
  for (std::size_t i = 0; i < rows.size(); ++i) {
    // The separator ", \n " between rows copies the aggregate's printing; no rows give "[]".
    if (i != 0) out += ", \n ";
    out += row_text(rows[i], columns);
  }
  return WireReply{status, out + "]"};
}

std::vector<std::string> all_columns() { return {kColumns.begin(), kColumns.end()}; }

// Without a Prefer header containing return=representation, writes answer with an empty body.
bool wants_representation(const WireRequest& request) {
  return request.header("prefer").value_or("").find("return=representation") != std::string::npos;
}

WireReply no_such_column(std::string_view column) {
  return rest_error(400, "42703", "column vault_keys." + std::string(column) + " does not exist");
}

WireReply permission_denied() { return rest_error(401, "42501", "permission denied for table vault_keys"); }

WireReply row_rule_refusal() {
  return rest_error(403, "42501", "new row violates row-level security policy for table \"vault_keys\"");
}

WireReply invalid_json() { return rest_error(400, "PGRST102", "Empty or invalid json"); }

// What a GET or PATCH query string asks for: the columns to return, the equality filters with
// their "eq." prefix removed, and an optional row limit.
struct Query {
  std::vector<std::string> columns;
  std::vector<std::pair<std::string, std::string>> equals;  // column, value
  std::optional<std::size_t> limit;
};

std::variant<Query, WireReply> parse_query(const WireRequest& request) {
  Query query{all_columns(), {}, std::nullopt};
  for (const auto& [name, value] : request.query) {
    if (name == "select") {
      // "*" keeps the full list. Any other select replaces it, and a later select replaces an
      // earlier one.
      if (value == "*") continue;
      query.columns.clear();
      std::string_view rest = value;
      while (true) {
        const auto comma = rest.find(',');
        // Splits on commas, so "user_id,updated_at" gives those two columns. A trailing comma
        // yields an empty name, which is refused as an unknown column.
        const std::string column(rest.substr(0, comma));
        if (!is_column(column)) return no_such_column(column);
        query.columns.push_back(column);
        if (comma == std::string_view::npos) break;
        rest.remove_prefix(comma + 1);
      }
    } else if (name == "limit") {
      try {
        // A value stoul cannot read, such as "ten", becomes PGRST100.
        query.limit = std::stoul(value);
      } catch (const std::exception&) {
        return rest_error(400, "PGRST100", "failed to parse limit parameter (" + value + ")");
      }
    } else {
      // Any other parameter is a filter, and only "eq." is understood: "user_id=eq.abc" filters on
      // "abc".
      if (!is_column(name)) return no_such_column(name);
      if (!value.starts_with("eq.")) return rest_error(400, "PGRST100", "failed to parse filter (" + value + ")");
      query.equals.emplace_back(name, value.substr(3));
    }
  }
  return query;
}

// Each user owns at most the one row the store returns for them, so the result has zero or one
// rows.
std::vector<VaultKeysRow> visible_rows(BackendStore& store, const Caller* caller, const Query& query) {
  std::vector<VaultKeysRow> rows;
  if (caller == nullptr) return rows;  // the row rules show nothing to an anonymous caller
  auto row = store.vault_keys_of(caller->user_id);
  if (!row) return rows;
  for (const auto& [column, value] : query.equals) {
    std::string stored = field(*row, column);
    // A user_id filter is parsed as a UUID and compared by its printed form, so a value that does
    // not parse matches nothing.
    if (column == "user_id") {
      const auto id = Uuid::parse(value);
      if (!id || id->to_string() != stored) return rows;
    } else if (stored != value) {
      return rows;
    }
  }
  rows.push_back(std::move(*row));
  // A limit of 0 empties the result; any larger limit changes nothing.
  if (query.limit && rows.size() > *query.limit) rows.resize(*query.limit);
  return rows;
}

// Copies the body's members into `row`; an error reply for an unknown column or a bad value.
std::optional<WireReply> apply_members(const nlohmann::json& object, VaultKeysRow& row) {
  // Stops at the first bad member, leaving the earlier members already written to the row; the
  // callers then return that error.
  for (const auto& [name, value] : object.items()) {
    if (!is_column(name)) {
      return rest_error(400, "PGRST204", "Could not find the '" + name + "' column of 'vault_keys' in the schema cache");
    }
    if (value.is_null()) {
      return rest_error(400, "23502",
                        "null value in column \"" + name + "\" of relation \"vault_keys\" violates not-null constraint");
    }
    if (name == "user_id") {
      const auto id = value.is_string() ? Uuid::parse(value.get<std::string>()) : std::nullopt;
      if (!id) return rest_error(400, "22P02", "invalid input syntax for type uuid: " + value.dump());
      row.user_id = id->to_string();
    } else if (name == "updated_at") {
      if (!value.is_string()) return rest_error(400, "22007", "invalid input syntax for type timestamp with time zone");
      row.updated_at = value.get<std::string>();
    } else {
      // JSON columns accept any non-null value and keep its dumped text.
      field(row, name) = value.dump();
    }
  }
  return std::nullopt;
}

}  // namespace

WireReply Router::handle_rest(const WireRequest& request) {
  std::optional<Caller> caller;
  // No token means an anonymous caller. A token the store does not recognize is refused outright
  // rather than treated as anonymous.
  if (const auto token = bearer_token(request)) {
    caller = store_.caller_for(*token);
    if (!caller) return rest_error(401, "PGRST303", "JWT expired");
  }
  const Caller* who = caller ? &*caller : nullptr;
  if (request.path == "/rest/v1/vault_keys") {
    if (request.method == "GET") return vault_keys_get(request, who);
    if (request.method == "POST") return vault_keys_post(request, who);
    if (request.method == "PATCH") return vault_keys_patch(request, who);
    return rest_error(405, "PGRST117", "Unsupported HTTP method: " + request.method);
  }
  constexpr std::string_view kRpc = "/rest/v1/rpc/";
  if (request.path.starts_with(kRpc) && request.method == "POST") {
    return call_procedure(request, who, request.path.substr(kRpc.size()));
  }
  // Any other path, including an rpc path with a method other than POST, is answered as a missing
  // table named by the rest of the path, such as "rpc/x".
  const std::string table = request.path.substr(std::string_view("/rest/v1/").size());
  return rest_error(404, "PGRST205", "Could not find the table 'public." + table + "' in the schema cache");
}

WireReply Router::vault_keys_get(const WireRequest& request, const Caller* caller) {
  auto parsed = parse_query(request);
  if (auto* refusal = std::get_if<WireReply>(&parsed)) return *refusal;
  const auto& query = std::get<Query>(parsed);
  return rows_reply(200, visible_rows(store_, caller, query), query.columns);
}

WireReply Router::vault_keys_post(const WireRequest& request, const Caller* caller) {
  const auto body = nlohmann::json::parse(request.body, nullptr, false);
  // The body is checked before the caller, so malformed JSON from an anonymous caller gets 400,
  // not 401.
  if (body.is_discarded() || !(body.is_object() || body.is_array())) return invalid_json();
  if (caller == nullptr) return permission_denied();
  std::vector<VaultKeysRow> rows;
  // A single object is treated as a one-element array, and every row is checked before any is
  // inserted.
  for (const auto& object : body.is_array() ? body : nlohmann::json::array({body})) {
    if (!object.is_object()) return invalid_json();
    // The row starts with the caller's id and the current time, so a body may omit user_id and
    // updated_at. A user_id naming someone else is refused by the row rule below.
    VaultKeysRow row{caller->user_id, {}, {}, {}, now_text(store_.now())};
    if (auto refusal = apply_members(object, row)) return *refusal;
    for (const char* required : {"wrapped_by_password", "password_kdf", "wrapped_by_recovery"}) {
      if (field(row, required).empty()) {
        return rest_error(400, "23502", std::string("null value in column \"") + required +
                                            "\" of relation \"vault_keys\" violates not-null constraint");
      }
    }
    if (row.user_id != caller->user_id) return row_rule_refusal();
    rows.push_back(std::move(row));
  }
  for (const auto& row : rows) {
    // Inserts go in order, and the first one the store refuses returns 409 at once.
    if (!store_.insert_vault_keys(row)) {
      return rest_error(409, "23505", "duplicate key value violates unique constraint \"vault_keys_pkey\"",
                        "Key (user_id)=(" + row.user_id + ") already exists.");
    }
  }
  if (wants_representation(request)) return rows_reply(201, rows, all_columns());
  return WireReply{201, "", ""};
}

WireReply Router::vault_keys_patch(const WireRequest& request, const Caller* caller) {
  // The query is checked first, then the body, then the caller, so each error wins over those
  // after it.
  auto parsed = parse_query(request);
  if (auto* refusal = std::get_if<WireReply>(&parsed)) return *refusal;
  const auto body = nlohmann::json::parse(request.body, nullptr, false);
  if (body.is_discarded() || !body.is_object()) return invalid_json();
  if (caller == nullptr) return permission_denied();
  // Only rows the caller can see are changed. With none, the reply is 204, or "[]" when a
  // representation is asked for.
  auto rows = visible_rows(store_, caller, std::get<Query>(parsed));
  for (auto& row : rows) {
    if (auto refusal = apply_members(body, row)) return *refusal;
    // Moving a row to another user's id is refused by the row rule before the store is touched.
    if (row.user_id != caller->user_id) return row_rule_refusal();
    store_.replace_vault_keys(row);
  }
  if (wants_representation(request)) return rows_reply(200, rows, all_columns());
  return WireReply{204, "", ""};
}

WireReply Router::call_procedure(const WireRequest& request, const Caller* caller, const std::string& name) {
  // The procedure is copied out under the lock and run after the lock is released, so a procedure
  // may itself call add_procedure.
  Procedure procedure;
  {
    std::lock_guard hold(procedures_mutex_);
    if (const auto found = procedures_.find(name); found != procedures_.end()) procedure = found->second;
  }
  if (!procedure) {
    return rest_error(404, "PGRST202",
                      "Could not find the function public." + name + " without parameters in the schema cache",
                      "Searched for the function public." + name +
                          " without parameters or with a single unnamed json/jsonb parameter, but no matches were "
                          "found in the schema cache.");
  }
  // An empty body means no arguments. An unknown name gets 404 and bad JSON gets 400, both before
  // the caller is checked.
  const auto args = request.body.empty() ? nlohmann::json::object() : nlohmann::json::parse(request.body, nullptr, false);
  if (args.is_discarded()) return invalid_json();
  if (caller == nullptr) return rest_error(401, "42501", "permission denied for function " + name);
  return procedure(*caller, args, store_);
}

WireReply Router::handle_function(const WireRequest& request) {
  if (request.path != "/functions/v1/delete-account" || request.method != "POST") {
    return json_reply(404, {{"code", "NOT_FOUND"}, {"message", "Requested function was not found"}});
  }
  const auto token = bearer_token(request);
  if (!token) return json_reply(401, {{"code", 401}, {"message", "Missing authorization header"}});
  const auto caller = store_.caller_for(*token);
  if (!caller) return json_reply(401, {{"code", 401}, {"message", "Invalid JWT"}});
  // The handler runs before delete_user, while the user is still in the store.
  if (on_user_deleted_) on_user_deleted_(caller->user_id);
  store_.delete_user(caller->user_id);
  return json_reply(200, {{"deleted", true}});
}

}  // namespace vestrel::devbackend
