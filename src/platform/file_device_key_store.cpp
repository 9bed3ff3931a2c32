#include "platform/file_device_key_store.hpp"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "core/crypto/sodium_init.hpp"
#include "platform/posix_file.hpp"
#include "platform/user_folders.hpp"

namespace vestrel {
namespace {

enum class ReadOutcome { Found, Missing, Unusable };

ReadOutcome read_key(const std::filesystem::path& file, Key32& key) {
  UniqueFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
  if (!fd.valid()) return errno == ENOENT ? ReadOutcome::Missing : ReadOutcome::Unusable;
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size != static_cast<off_t>(Key32::size())) {
    return ReadOutcome::Unusable;
  }
  if (!read_exactly(fd.get(), key.span())) return ReadOutcome::Unusable;
  return ReadOutcome::Found;
}

std::string random_suffix() {
  std::uint8_t tag[8];
  randombytes_buf(tag, sizeof tag);
  char hex[2 * sizeof tag + 1];
  sodium_bin2hex(hex, sizeof hex, tag, sizeof tag);
  return hex;
}

// The key is written whole under a fresh name and then linked to its final name, so the final
// name never shows a half-written key (a crash leaves only a stray fresh file), and link(2)
// refuses to replace a key another process made meanwhile.
enum class CreateOutcome { Created, LostRace, Failed };

CreateOutcome create_key(const std::filesystem::path& file, const Key32& key) {
  const std::filesystem::path fresh = file.parent_path() / (file.filename().string() + "." + random_suffix());
  UniqueFd fd(::open(fresh.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!fd.valid()) return CreateOutcome::Failed;
  const bool written = write_all(fd.get(), key.span()) && flush_to_device(fd.get()) && fd.close();
  CreateOutcome outcome = CreateOutcome::Failed;
  if (written) {
    if (::link(fresh.c_str(), file.c_str()) == 0) {
      outcome = flush_folder(file.parent_path()) ? CreateOutcome::Created : CreateOutcome::Failed;
    } else if (errno == EEXIST) {
      outcome = CreateOutcome::LostRace;
    }
  }
  ::unlink(fresh.c_str());
  return outcome;
}

}  // namespace

std::optional<std::filesystem::path> FileDeviceKeyStore::default_path() {
  auto base = xdg_base_dir("XDG_CONFIG_HOME", ".config");
  if (!base) return std::nullopt;
  return *base / "Vestrel" / "device.key";
}

std::optional<Key32> FileDeviceKeyStore::device_key() {
  Key32 key;
  switch (read_key(file_, key)) {
    case ReadOutcome::Found: return key;
    case ReadOutcome::Unusable: return std::nullopt;
    case ReadOutcome::Missing: break;
  }
  if (create_private_folders(file_.parent_path())) return std::nullopt;
  ensure_sodium();
  randombytes_buf(key.data(), key.size());
  switch (create_key(file_, key)) {
    case CreateOutcome::Created: return key;
    case CreateOutcome::Failed: return std::nullopt;
    case CreateOutcome::LostRace: break;
  }
  if (read_key(file_, key) == ReadOutcome::Found) return key;
  return std::nullopt;
}

}  // namespace vestrel
