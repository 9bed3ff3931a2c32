#pragma once
// The Phoenix channel messages that the realtime channel writes and the verdict on each frame it
// reads. Messages are compact JSON with every object's keys in ascending byte order; "ref" and
// "join_ref" are always strings of decimal digits.
#include <cstdint>
#include <string>
#include <string_view>

#include "base/secret_text.hpp"

namespace vestrel {

// The base address with its first "https://" made "wss://" and then its first "http://" made
// "ws://", followed by the realtime path, the key exactly as given and the protocol version.
std::string realtime_url(std::string_view base_url, std::string_view anon_key);

// Whether the access token may be sent to this URL: over "wss://" anywhere, over plain "ws://"
// only to this computer (host exactly "127.0.0.1" or "localhost").
bool realtime_url_keeps_token_safe(std::string_view url);

// "realtime:vault:" followed by the 36-character user id.
std::string vault_topic(std::string_view user_id_text);

// The two messages that carry the access token are built and kept in zero-filling memory.
SecretText join_message(std::string_view topic, std::string_view access_token);  // ref "1"
std::string heartbeat_message(std::uint64_t ref);
SecretText access_token_message(std::string_view topic, std::uint64_t ref, std::string_view access_token);

enum class FrameVerdict {
  Ignore,
  RequestSync,  // the join accepted, or another device pushed
  EndRun,
};

// What one received text frame asks of the channel.
FrameVerdict judge_text_frame(std::string_view text);

}  // namespace vestrel
