#include "net/supabase/backend_error.hpp"

#include <gtest/gtest.h>

namespace vestrel {
namespace {

TEST(BackendErrorBody, Table) {
  struct Case {
    long status;
    std::string body;
    BackendError expected;
  };
  const auto server = [](std::optional<std::string> code, std::string message) {
    return BackendError::server(std::move(code), std::move(message));
  };
  const auto not_authenticated = BackendError::of(BackendError::NotAuthenticated);
  const std::vector<Case> cases = {
      // 401 whatever the body holds, even a code that is no permission code.
      {401, R"({"code":"23505","message":"dup"})", not_authenticated},
      {401, "<html>", not_authenticated},
      // Permission codes, as text or as a number.
      {403, R"({"code":42501,"message":"denied"})", not_authenticated},
      {403, R"({"code":"42501"})", not_authenticated},
      {400, R"({"code":"PGRST301"})", not_authenticated},
      {400, R"({"code":"PGRST302"})", not_authenticated},
      {400, R"({"code":"PGRST303","message":"JWT expired"})", not_authenticated},
      {400, R"({"code":"pgrst303"})", server("pgrst303", "")},
      // The message is the first string among message, msg, error_description, error.
      {409, R"({"code":"23505","message":7,"msg":"duplicate"})", server("23505", "duplicate")},
      {400, R"({"error":"e","error_description":"d"})", server("400", "d")},
      {400, R"({"error":"only error"})", server("400", "only error")},
      {429, R"({"code":429,"error_code":"over_email_send_rate_limit","msg":"wait"})", server("429", "wait")},
      {500, R"({"code":-12})", server("-12", "")},
      // Codes that are neither text nor a 64-bit integer give the status instead.
      {500, R"({"code":1.5,"message":"m"})", server("500", "m")},
      {500, R"({"code":18446744073709551615})", server("500", "")},
      {500, R"({"code":null})", server("500", "")},
      {500, R"({"code":{"x":1}})", server("500", "")},
      // Not an object, or not JSON at all.
      {502, "<html>Bad gateway</html>", server("502", "")},
      {503, "", server("503", "")},
      {500, R"(["message"])", server("500", "")},
      // An error body is a free-form value: a repeated key keeps its last value.
      {500, R"({"message":"a","message":"b"})", server("500", "b")},
      {403, R"({"code":"P0001","message":"m","code":"42501"})", not_authenticated},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(parse_backend_error_body(HttpResponse{c.status, c.body}), c.expected) << c.status << " " << c.body;
  }
}

TEST(BackendErrorBody, TransportRuleAndDiagnostics) {
  for (const auto kind : {HttpFailureKind::NotBuilt, HttpFailureKind::NotAllowed, HttpFailureKind::Connect,
                          HttpFailureKind::Tls, HttpFailureKind::Timeout, HttpFailureKind::Transport,
                          HttpFailureKind::Aborted}) {
    EXPECT_EQ(BackendError::from_transport({kind, "x"}).kind, BackendError::Offline);
  }
  EXPECT_EQ(BackendError::from_transport({HttpFailureKind::Decode, "x"}),
            BackendError::server(std::nullopt, "resposta inválida"));
  EXPECT_EQ(BackendError::of(BackendError::RateLimited).fmt_debug(), "RateLimited");
  EXPECT_EQ(BackendError::server("23505", "dup").fmt_debug(), "Server(23505, dup)");
  EXPECT_EQ(BackendError::server(std::nullopt, "notFound").fmt_debug(), "Server(no code, notFound)");
}

}  // namespace
}  // namespace vestrel
