#include "core/store/session_file.hpp"

#include <sodium.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "core/json/json_writer.hpp"
#include "core/json/strict_json.hpp"
#include "core/store/write_file_atomic.hpp"
#include "platform/data_dir.hpp"
#include "platform/posix_file.hpp"

namespace vestrel {
namespace {

std::string_view text_of(const SecretBytes& bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

SecretBytes secret_from(std::string_view text) { return SecretBytes(text.begin(), text.end()); }

// The parsed document holds copies of the tokens in the JSON library's own strings: wipe them
// before the document is released. (The parser's scratch buffer is out of reach.)
void wipe_strings(Json& value) {
  if (value.is_string()) {
    auto& text = value.get_ref<std::string&>();
    sodium_memzero(text.data(), text.size());
  } else if (value.is_structured()) {
    for (auto& element : value) wipe_strings(element);
  }
}

struct WipedJson {
  Json value;
  ~WipedJson() { wipe_strings(value); }
};

std::optional<SessionRecord> read_members(const Json& value) {
  static constexpr MemberSpec kMembers[] = {
      {"access_token"}, {"refresh_token"}, {"expires_at"}, {"user_id"}, {"email"}};
  constexpr auto label = SessionRecord::type_label;
  const auto members = read_record(value, label, kMembers);
  if (!members) return std::nullopt;
  const Json& access = *(*members)[0];
  const Json& refresh = *(*members)[1];
  const auto expires_at = json_i64(*(*members)[2], "expires_at", label);
  const auto user_text = json_string(*(*members)[3], "user_id", label);
  const auto email = json_string(*(*members)[4], "email", label);
  if (!access.is_string() || !refresh.is_string() || !expires_at || !user_text || !email) return std::nullopt;
  const auto user_id = Uuid::parse(*user_text);
  if (!user_id) return std::nullopt;
  return SessionRecord{secret_from(access.get_ref<const std::string&>()),
                       secret_from(refresh.get_ref<const std::string&>()), *expires_at, *user_id, *email};
}

}  // namespace

SecretBytes write_session_json(const SessionRecord& session) {
  SecretBytes out;
  out.reserve(session.access_token.size() + session.refresh_token.size() + session.email.size() + 160);
  out.push_back('{');
  append_json_key(out, "access_token", true);
  append_json_string(out, text_of(session.access_token));
  append_json_key(out, "refresh_token", false);
  append_json_string(out, text_of(session.refresh_token));
  append_json_key(out, "expires_at", false);
  append_json_i64(out, session.expires_at);
  append_json_key(out, "user_id", false);
  append_json_string(out, session.user_id.to_string());
  append_json_key(out, "email", false);
  append_json_string(out, session.email);
  out.push_back('}');
  return out;
}

std::optional<SessionRecord> read_session_json(std::span<const std::uint8_t> plaintext) {
  auto parsed = parse_json_strict(plaintext);
  if (!parsed) return std::nullopt;
  WipedJson document{std::move(*parsed)};
  return read_members(document.value);
}

std::optional<SecretBytes> dpapi_transform(const UserDataProtection& protection, std::span<const std::uint8_t> bytes,
                                           bool protect) {
  if (!protect) {
    auto opened = protection.unprotect(bytes, kSessionEntropy);
    if (!opened) return std::nullopt;
    return std::move(opened->plaintext);
  }
  auto sealed = protection.protect(bytes, kSessionEntropy);
  if (!sealed) return std::nullopt;
  return SecretBytes(sealed->begin(), sealed->end());
}

SessionFile::SessionFile(std::filesystem::path folder, std::shared_ptr<const UserDataProtection> protection)
    : path_(std::move(folder) / kSessionFileName), protection_(std::move(protection)) {}

void SessionFile::save(const SessionRecord* session) const {
  if (session == nullptr) {
    if (::unlink(path_.c_str()) == 0 || errno == ENOENT) return;
    // Not deleted: empty it in place, so the next start finds no session in it. An empty record
    // never opens.
    const int fd = ::open(path_.c_str(), O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) {
      (void)::fsync(fd);
      (void)::close(fd);
    }
    return;
  }
  const SecretBytes plaintext = write_session_json(*session);
  const auto sealed = dpapi_transform(*protection_, plaintext, true);
  if (!sealed) return;
  (void)write_file_atomic(path_, *sealed);
}

std::optional<SessionRecord> SessionFile::load() const {
  const auto bytes = read_whole_file(path_);
  if (!bytes) return std::nullopt;
  const auto opened = protection_->unprotect(
      std::span(reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size()), kSessionEntropy);
  if (!opened) return std::nullopt;
  auto session = read_session_json(opened->plaintext);
  // Kept under a key the protection no longer prefers (the key file, while the keyring was
  // locked or away): store it again under the preferred key now that it can be read.
  if (session && opened->protect_again) save(&*session);
  return session;
}

void save_session(const SessionRecord* session) {
  const auto folder = data_dir();
  if (!folder) return;
  SessionFile(*folder, desktop_user_data_protection()).save(session);
}

std::optional<SessionRecord> load_session() {
  const auto folder = data_dir();
  if (!folder) return std::nullopt;
  return SessionFile(*folder, desktop_user_data_protection()).load();
}

}  // namespace vestrel
