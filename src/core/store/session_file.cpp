#include "core/store/session_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "base/try.hpp"
#include "core/json/json_wipe.hpp"
#include "core/json/json_writer.hpp"
#include "core/json/record_fields.hpp"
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

// The parsed document holds copies of the tokens: wiped before it is released.
struct WipedJson {
  Json value;
  ~WipedJson() { wipe_json_strings(value); }
};

using SessionField = Field<SessionRecord, SecretBytes>;

// A token: read straight from the document's string (which is wiped with it) into zero-filling
// memory, and written from there into the zero-filling output.
template <SecretBytes SessionRecord::*Token>
constexpr SessionField token_field(std::string_view name) {
  return {{name},
          [](const Json& value, SessionRecord& record, std::string_view member,
             std::string_view type_label) -> std::expected<void, JsonError> {
            if (!value.is_string()) {
              return std::unexpected(JsonError{"invalid type: `" + std::string(member) + "` of " +
                                               std::string(type_label)});
            }
            record.*Token = secret_from(value.get_ref<const std::string&>());
            return {};
          },
          [](SecretBytes& out, const SessionRecord& record) { append_json_string(out, text_of(record.*Token)); }};
}

// The record's members in field order: the file's order, and the array form's.
constexpr std::array<SessionField, 5> kSessionFields = {
    token_field<&SessionRecord::access_token>("access_token"), token_field<&SessionRecord::refresh_token>("refresh_token"),
    i64_field<&SessionRecord::expires_at, SecretBytes>("expires_at"),
    uuid_field<&SessionRecord::user_id, SecretBytes>("user_id"), string_field<&SessionRecord::email, SecretBytes>("email")};

}  // namespace

SecretBytes write_session_json(const SessionRecord& session) {
  SecretBytes out;
  out.reserve(session.access_token.size() + session.refresh_token.size() + session.email.size() + 160);
  write_table_object(out, session, kSessionFields);
  return out;
}

std::optional<SessionRecord> read_session_json(std::span<const std::uint8_t> plaintext) {
  auto parsed = parse_json_strict(plaintext);
  if (!parsed) return std::nullopt;
  WipedJson document{std::move(*parsed)};
  auto session = read_table<SessionRecord>(document.value, SessionRecord::type_label, kSessionFields);
  if (!session) return std::nullopt;
  return std::move(*session);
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
