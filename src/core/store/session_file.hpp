#pragma once
// "session.bin": the signed-in session kept across restarts, protected for the current user on
// this computer so that another user or computer reads nothing from a copy.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/secret_bytes.hpp"
#include "core/uuid/uuid.hpp"
#include "platform/user_data_protection.hpp"

namespace vestrel {

inline constexpr std::string_view kSessionFileName = "session.bin";

// Fixed for every version that must read the others' files: it is part of what binds the file.
inline constexpr std::string_view kSessionEntropy = "vestrel.session.bin.v1";
static_assert(kSessionEntropy.size() == 22);

// The session as the file keeps it; the tokens live in zero-filling memory.
struct SessionRecord {
  SecretBytes access_token;
  SecretBytes refresh_token;
  std::int64_t expires_at = 0;  // Unix seconds
  Uuid user_id;
  std::string email;

  static constexpr std::string_view type_label = "struct Session";

  bool operator==(const SessionRecord&) const = default;
};

// Compact JSON: "access_token", "refresh_token", "expires_at", "user_id", "email" in this order.
SecretBytes write_session_json(const SessionRecord& session);
// An object with the five members (any order, others skipped, none repeated) or an array of
// exactly five; only white space around it. The reader's copies of the tokens are zero-filled.
std::optional<SessionRecord> read_session_json(std::span<const std::uint8_t> plaintext);

// The user-data protection of the session file with its fixed entropy: bytes in, bytes or
// nothing out.
std::optional<SecretBytes> dpapi_transform(const UserDataProtection& protection, std::span<const std::uint8_t> bytes,
                                           bool protect);

// "session.bin" in one folder under one protection. Reports nothing: a failure to protect or
// write leaves the previous file, a failed deletion leaves the file, and every failure to read
// gives no session (the program then starts signed out).
class SessionFile {
 public:
  SessionFile(std::filesystem::path folder, std::shared_ptr<const UserDataProtection> protection);

  // With a session, writes the file (through session.tmp); with none, deletes it.
  void save(const SessionRecord* session) const;
  // A session that opened under a key the protection no longer prefers is written again under the
  // preferred one (see UnprotectedBytes::protect_again).
  std::optional<SessionRecord> load() const;

 private:
  std::filesystem::path path_;
  std::shared_ptr<const UserDataProtection> protection_;
};

// The same in the data folder under the desktop's protection, both looked up on every call. A
// refused data folder (see data_dir) is neither read nor written.
void save_session(const SessionRecord* session);
std::optional<SessionRecord> load_session();

}  // namespace vestrel
