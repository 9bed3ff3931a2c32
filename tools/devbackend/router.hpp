#pragma once
// The stand-in's request handling, free of any HTTP library: the gateway's API-key check, then
// the auth, REST and function routes, answering with the hosted service's status codes and error
// bodies. Runs on the server's thread; the store it uses is thread-safe.
#include <functional>
#include <nlohmann/json.hpp>
#include <map>
#include <mutex>
#include <string>

#include "devbackend/backend_store.hpp"
#include "devbackend/mailbox.hpp"
#include "devbackend/wire.hpp"

namespace vestrel::devbackend {

// A remote procedure under "/rest/v1/rpc/<name>": the caller and its JSON arguments in, a reply out.
using Procedure = std::function<WireReply(const Caller& caller, const nlohmann::json& args, BackendStore& store)>;

class Router {
 public:
  Router(BackendStore& store, Mailbox& mailbox, std::string anon_key);

  WireReply handle(const WireRequest& request);

  // Callable while the server runs.
  void add_procedure(const std::string& name, Procedure procedure);
  // Runs with the user id when an account is deleted, before the user goes. Set before serving.
  void on_user_deleted(std::function<void(const std::string& user_id)> handler) {
    on_user_deleted_ = std::move(handler);
  }

 private:
  WireReply handle_auth(const WireRequest& request);
  WireReply send_code(const WireRequest& request);
  WireReply verify_code(const WireRequest& request);
  WireReply token(const WireRequest& request);
  WireReply exchange_pkce(const nlohmann::json& body);
  WireReply refresh(const nlohmann::json& body);
  WireReply logout(const WireRequest& request);

  WireReply handle_rest(const WireRequest& request);
  WireReply vault_keys_get(const WireRequest& request, const Caller* caller);
  WireReply vault_keys_post(const WireRequest& request, const Caller* caller);
  WireReply vault_keys_patch(const WireRequest& request, const Caller* caller);
  WireReply call_procedure(const WireRequest& request, const Caller* caller, const std::string& name);

  WireReply handle_function(const WireRequest& request);

  BackendStore& store_;
  Mailbox& mailbox_;
  std::string anon_key_;
  std::mutex procedures_mutex_;
  std::map<std::string, Procedure> procedures_;
  std::function<void(const std::string& user_id)> on_user_deleted_;
};

// Error bodies of the three services.
WireReply auth_error(int status, std::string_view error_code, std::string_view msg);
WireReply rest_error(int status, std::string_view code, std::string_view message,
                     nlohmann::json details = nullptr, nlohmann::json hint = nullptr);
WireReply json_reply(int status, const nlohmann::json& body);

// The bearer token of the Authorization header, if any.
std::optional<std::string> bearer_token(const WireRequest& request);

}  // namespace vestrel::devbackend
