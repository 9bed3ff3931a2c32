/*
 * Checks the realtime helpers with case tables: the websocket address built from a base URL,
 * whether a URL may carry the token, the exact text of the join, heartbeat and token messages, and
 * the verdict given to each incoming text frame. Each table row streams its input on failure, so a
 * failing row names itself.
 */
#include "net/realtime/realtime_messages.hpp"

#include <gtest/gtest.h>

namespace vestrel {
namespace {

TEST(RealtimeUrl, ReplacesTheFirstOfEachSchemeAndAppendsKeyUnencoded) {
  struct Case {
    const char* base;
    const char* expected;
  };
  const Case cases[] = {
      {"https://abc.supabase.co", "wss://abc.supabase.co/realtime/v1/websocket?apikey=k+/=&vsn=1.0.0"},
      {"http://127.0.0.1:54321", "ws://127.0.0.1:54321/realtime/v1/websocket?apikey=k+/=&vsn=1.0.0"},
      {"https://a.example/https://b", "wss://a.example/https://b/realtime/v1/websocket?apikey=k+/=&vsn=1.0.0"},
      {"ftp://a.example", "ftp://a.example/realtime/v1/websocket?apikey=k+/=&vsn=1.0.0"},
  };
  for (const auto& c : cases) EXPECT_EQ(realtime_url(c.base, "k+/="), c.expected) << c.base;
}

TEST(RealtimeUrl, TokenTravelsOnlyOverTlsOrToThisComputer) {
  struct Case {
    const char* url;
    bool safe;
  };
  const Case cases[] = {
      {"wss://abc.supabase.co/realtime/v1/websocket?apikey=k&vsn=1.0.0", true},
      {"wss://10.0.0.8:443/x", true},
      {"ws://127.0.0.1:54321/realtime/v1/websocket?apikey=k", true},
      {"ws://localhost/realtime/v1/websocket", true},
      {"ws://abc.supabase.co/realtime/v1/websocket", false},
      {"ws://127.1:54321/x", false},            // reaches loopback, but is not exactly 127.0.0.1
      {"ws://127.0.0.2/x", false},
      {"ws://[::1]:54321/x", false},
      {"ws://localhost.example.com/x", false},
      {"ws://LOCALHOST/x", false},
      {"ws://127.0.0.1@attacker.example/x", false},  // userinfo, the host is the attacker's
      {"ws://%6cocalhost/x", false},
      {"http://127.0.0.1/x", false},
      {"ftp://a.example/realtime", false},
      {"wss:///nohost", false},
      {"not a url", false},
  };
  for (const auto& c : cases) EXPECT_EQ(realtime_url_keeps_token_safe(c.url), c.safe) << c.url;
}

TEST(RealtimeMessages, AreCompactWithSortedKeysAndStringRefs) {
  // "realtime:vault:" is 15 characters and the id is 36, so the topic is 51.
  const std::string topic = vault_topic("0190a3c2-7b1e-7c3d-8e4f-123456789abc");
  EXPECT_EQ(topic, "realtime:vault:0190a3c2-7b1e-7c3d-8e4f-123456789abc");
  EXPECT_EQ(topic.size(), 51u);

  // Keys are sorted at every level and no whitespace is emitted. The quote inside the token is
  // escaped. join_ref and ref are both "1", the ref the frame verdict below treats as the join's
  // reply.
  EXPECT_EQ(join_message(topic, "tok\"en"),
            R"({"event":"phx_join","join_ref":"1","payload":{"access_token":"tok\"en","config":{"broadcast":)"
            R"({"ack":false,"self":false},"postgres_changes":[],"presence":{"key":""},"private":true}},"ref":"1",)"
            R"("topic":"realtime:vault:0190a3c2-7b1e-7c3d-8e4f-123456789abc"})");
  EXPECT_EQ(heartbeat_message(2), R"({"event":"heartbeat","payload":{},"ref":"2","topic":"phoenix"})");
  // The largest 64-bit unsigned value is written in full as the ref string, with no sign and no
  // wrap-around.
  EXPECT_EQ(heartbeat_message(18446744073709551615u),
            R"({"event":"heartbeat","payload":{},"ref":"18446744073709551615","topic":"phoenix"})");
  // The token update keeps join_ref "1" from the join and takes the given ref, here 6.
  EXPECT_EQ(access_token_message(topic, 6, "new"),
            R"({"event":"access_token","join_ref":"1","payload":{"access_token":"new"},"ref":"6",)"
            R"("topic":"realtime:vault:0190a3c2-7b1e-7c3d-8e4f-123456789abc"})");
}

// A phx_reply whose ref is the string "1" answers the join: RequestSync only if payload.status is
// exactly "ok", otherwise EndRun. Replies with any other ref, a numeric ref or none are ignored. A
// broadcast requests a sync only when payload.event is exactly "push". phx_error and phx_close end
// the run on any topic. Anything that is not exactly one JSON value, surrounding whitespace aside,
// ends the run.
TEST(RealtimeFrames, VerdictOnEachKindOfText) {
  using V = FrameVerdict;
  struct Case {
    const char* text;
    V verdict;
  };
  const Case cases[] = {
      // the join's reply
      {R"({"event":"phx_reply","payload":{"response":{"postgres_changes":[]},"status":"ok"},"ref":"1","topic":"t"})", V::RequestSync},
      {R"({"event":"phx_reply","payload":{"response":{"reason":"expired"},"status":"error"},"ref":"1"})", V::EndRun},
      {R"({"event":"phx_reply","ref":"1"})", V::EndRun},
      {R"({"event":"phx_reply","payload":{"status":"OK"},"ref":"1"})", V::EndRun},
      {R"({"event":"phx_reply","payload":{"status":1},"ref":"1"})", V::EndRun},
      {R"({"event":"phx_reply","payload":[],"ref":"1"})", V::EndRun},
      // replies to heartbeats and token updates, whatever their status
      {R"({"event":"phx_reply","payload":{"response":{},"status":"ok"},"ref":"2","topic":"phoenix"})", V::Ignore},
      {R"({"event":"phx_reply","payload":{"status":"error"},"ref":"7"})", V::Ignore},
      {R"({"event":"phx_reply","payload":{"status":"error"},"ref":1})", V::Ignore},
      {R"({"event":"phx_reply","payload":{"status":"error"}})", V::Ignore},
      // broadcasts, on any topic
      {R"({"event":"broadcast","payload":{"event":"push","payload":{},"type":"broadcast"},"ref":null,"topic":"x"})", V::RequestSync},
      {R"({"event":"broadcast","payload":{"event":"PUSH"}})", V::Ignore},
      {R"({"event":"broadcast","payload":{"event":"insert"}})", V::Ignore},
      {R"({"event":"broadcast","payload":{}})", V::Ignore},
      {R"({"event":"broadcast"})", V::Ignore},
      // ends
      {R"({"event":"phx_error","payload":{},"ref":null,"topic":"any"})", V::EndRun},
      {R"({"event":"phx_close","payload":{},"ref":"1","topic":"other"})", V::EndRun},
      // other events and shapes
      {R"({"event":"phx_leave"})", V::Ignore},  // 9 bytes, not acted on
      {R"({"event":"presence_state","payload":{}})", V::Ignore},
      {R"({"event":"system","payload":{"status":"error"}})", V::Ignore},
      {R"({"event":"Phx_Error"})", V::Ignore},
      {R"({"event":7})", V::Ignore},
      {R"({"topic":"phoenix"})", V::Ignore},
      {"{}", V::Ignore},
      {"{}\n", V::Ignore},
      {" {} \t\r\n", V::Ignore},
      // a frame is a free-form value: a repeated key keeps its last value
      {R"({"event":"phx_leave","event":"broadcast","payload":{"event":"push"}})", V::RequestSync},
      {R"({"event":"broadcast","payload":{"event":"push","event":"delete"}})", V::Ignore},
      {"[1,2]", V::Ignore},
      {"5", V::Ignore},
      {"\"phx_error\"", V::Ignore},
      // not exactly one JSON value
      {"{} x", V::EndRun},
      {"{}{}", V::EndRun},
      {"not json", V::EndRun},
      {"", V::EndRun},
      {R"({"event":"phx_close")", V::EndRun},
  };
  for (const auto& c : cases) EXPECT_EQ(judge_text_frame(c.text), c.verdict) << c.text;
}

}  // namespace
}  // namespace vestrel
