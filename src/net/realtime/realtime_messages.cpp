/*
 * Builds the realtime URL, the vault topic and the Phoenix messages the channel sends, decides
 * whether a URL may carry the access token, and judges each text frame received. The two
 * token-carrying messages are assembled in a SecretBytes buffer from literal JSON fragments and
 * escaped strings, then turned into SecretText, so the whole message is never built in an ordinary
 * std::string. judge_text_frame parses the frame and reads only the event, ref and payload
 * members, through helpers that return null at any missing or non-object level instead of
 * throwing.
 */
#include "net/realtime/realtime_messages.hpp"

#include <boost/url/parse.hpp>

#include "base/secret_bytes.hpp"
#include "core/json/json_writer.hpp"
#include "core/json/strict_json.hpp"

namespace vestrel {

namespace {

// Only the first occurrence anywhere in the text is replaced; when `from` is absent the text is
// left as it is.
void replace_first(std::string& text, std::string_view from, std::string_view to) {
  if (const auto at = text.find(from); at != std::string::npos) text.replace(at, from.size(), to);
}

const Json* member(const Json& object, std::string_view name) {
  if (!object.is_object()) return nullptr;
  const auto found = object.find(name);
  return found == object.end() ? nullptr : &*found;
}

bool is_string(const Json* value, std::string_view text) {
  return value != nullptr && value->is_string() && value->get_ref<const std::string&>() == text;
}

// The member at /payload/<name>.
const Json* payload_member(const Json& message, std::string_view name) {
  const Json* payload = member(message, "payload");
  return payload == nullptr ? nullptr : member(*payload, name);
}

}  // namespace

std::string realtime_url(std::string_view base_url, std::string_view anon_key) {
  std::string url(base_url);
  replace_first(url, "https://", "wss://");
  replace_first(url, "http://", "ws://");
  url += "/realtime/v1/websocket?apikey=";
  url += anon_key;
  url += "&vsn=1.0.0";
  return url;
}

bool realtime_url_keeps_token_safe(std::string_view url) {
  const auto parsed = boost::urls::parse_uri(url);
  if (!parsed || !parsed->has_authority()) return false;
  const auto scheme = parsed->scheme_id();
  if (scheme == boost::urls::scheme::wss) return !parsed->encoded_host().empty();
  if (scheme != boost::urls::scheme::ws) return false;
  const auto host = parsed->encoded_host();
  return host == "127.0.0.1" || host == "localhost";
}

std::string vault_topic(std::string_view user_id_text) {
  std::string topic = "realtime:vault:";
  topic += user_id_text;
  return topic;
}

namespace {

SecretText secret_text_of(const SecretBytes& bytes) {
  return SecretText(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

}  // namespace

// The reserve leaves room for the fixed fragments beyond the token and topic, so the buffer is
// sized once.
SecretText join_message(std::string_view topic, std::string_view access_token) {
  SecretBytes out;
  out.reserve(access_token.size() + topic.size() + 256);
  append_raw(out, R"({"event":"phx_join","join_ref":"1","payload":{"access_token":)");
  append_json_string(out, access_token);
  append_raw(out, R"(,"config":{"broadcast":{"ack":false,"self":false},"postgres_changes":[],)"
                  R"("presence":{"key":""},"private":true}},"ref":"1","topic":)");
  append_json_string(out, topic);
  out.push_back('}');
  return secret_text_of(out);
}

// Example: ref 7 gives {"event":"heartbeat","payload":{},"ref":"7","topic":"phoenix"}.
std::string heartbeat_message(std::uint64_t ref) {
  std::string out = R"({"event":"heartbeat","payload":{},"ref":")";
  out += std::to_string(ref);
  out += R"(","topic":"phoenix"})";
  return out;
}

// join_ref "1" ties the update to the join. `ref` is written as a decimal string, as the header
// requires.
SecretText access_token_message(std::string_view topic, std::uint64_t ref, std::string_view access_token) {
  SecretBytes out;
  out.reserve(access_token.size() + topic.size() + 128);
  append_raw(out, R"({"event":"access_token","join_ref":"1","payload":{"access_token":)");
  append_json_string(out, access_token);
  append_raw(out, R"(},"ref":")");
  append_raw(out, std::to_string(ref));
  append_raw(out, R"(","topic":)");
  append_json_string(out, topic);
  out.push_back('}');
  return secret_text_of(out);
}

// Outcomes: text that is not JSON ends the run; a non-object or empty object is ignored; an event
// not named exactly phx_reply, broadcast, phx_error or phx_close is ignored.
FrameVerdict judge_text_frame(std::string_view text) {
  const auto parsed = parse_json_value(text);  // free-form: a repeated key keeps its last value
  if (!parsed) return FrameVerdict::EndRun;
  const Json& message = *parsed;
  if (!message.is_object() || message.empty()) return FrameVerdict::Ignore;

  const Json* event = member(message, "event");
  // Every event acted on has a 9-byte name; checking the length first skips the rest cheaply.
  if (event == nullptr || !event->is_string() || event->get_ref<const std::string&>().size() != 9) {
    return FrameVerdict::Ignore;
  }
  const auto& name = event->get_ref<const std::string&>();
  // Example: {"event":"phx_reply","ref":"1","payload":{"status":"error"}} ends the run, while "ok"
  // requests a sync.
  if (name == "phx_reply") {
    // Only the join's reply counts; replies to heartbeats and token updates are ignored.
    if (!is_string(member(message, "ref"), "1")) return FrameVerdict::Ignore;
    return is_string(payload_member(message, "status"), "ok") ? FrameVerdict::RequestSync : FrameVerdict::EndRun;
  }
  if (name == "broadcast") {
    return is_string(payload_member(message, "event"), "push") ? FrameVerdict::RequestSync : FrameVerdict::Ignore;
  }
  if (name == "phx_error" || name == "phx_close") return FrameVerdict::EndRun;
  return FrameVerdict::Ignore;
}

}  // namespace vestrel
