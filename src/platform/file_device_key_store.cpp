/*
 * Keeps the device key in one file, and refuses any file whose kind, owner, mode or size is wrong,
 * explaining each refusal on stderr. find_key checks the folder, then read_key checks and reads
 * the file. create_key makes the folder and writes a new random key through write_new_key. When
 * another process links its key first, create_key reads and returns that key instead. Neither
 * method ever overwrites a key already at the name.
 */
#include "platform/file_device_key_store.hpp"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "base/shown_text.hpp"
#include "base/sodium_init.hpp"
#include "platform/posix_file.hpp"
#include "platform/user_folders.hpp"
#include "platform/user_names.hpp"

namespace vestrel {
namespace {

// Found fills the key; Missing means nothing is at the name; Unusable means something is there but
// was refused or could not be read.
enum class ReadOutcome { Found, Missing, Unusable };

void explain_refusal(const std::filesystem::path& file, const char* why) {
  std::fprintf(stderr, "Vestrel: a chave do dispositivo %s %s; não é usada.\n", shown_text(file.native()).c_str(), why);
}

ReadOutcome read_key(const std::filesystem::path& file, Key32& key) {
  // O_NOFOLLOW makes a symbolic link at the name fail with ELOOP, which gets its own message
  // below.
  auto opened = open_regular_file(file, O_RDONLY | O_NOFOLLOW);
  if (!opened) {
    if (opened.error() == std::errc::no_such_file_or_directory) return ReadOutcome::Missing;
    if (opened.error() == std::errc::too_many_symbolic_link_levels) {
      explain_refusal(file, "é um link simbólico");
    } else if (opened.error() == std::errc::is_a_directory || opened.error() == std::errc::invalid_argument) {
      explain_refusal(file, "não é um arquivo comum");
    } else {
      explain_refusal(file, ("não pode ser lida (" + opened.error().message() + ")").c_str());
    }
    return ReadOutcome::Unusable;
  }
  struct stat st {};
  if (::fstat(opened->get(), &st) != 0) return ReadOutcome::Unusable;
  if (st.st_uid != ::geteuid()) {
    explain_refusal(file, ("pertence a outro usuário (" + owner_text(st.st_uid) + ")").c_str());
    return ReadOutcome::Unusable;
  }
  // Any group or other permission bit refuses the key: mode 0640 gives 0640 & 077 = 040, refused;
  // 0600 gives 0.
  if ((st.st_mode & 077) != 0) {
    explain_refusal(file, "está aberta a outros usuários");
    return ReadOutcome::Unusable;
  }
  // The size is checked first, so a longer file is refused rather than partly read; read_exactly
  // also fails if the file shrinks after the fstat.
  if (st.st_size != static_cast<off_t>(Key32::size()) || !read_exactly(opened->get(), key.span())) {
    explain_refusal(file, "não é uma chave de 32 bytes");
    return ReadOutcome::Unusable;
  }
  return ReadOutcome::Found;
}

std::string random_suffix() {
  // Eight random bytes become 16 lower-case hex digits; hex holds the 16 digits plus the NUL that
  // sodium_bin2hex writes.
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

CreateOutcome write_new_key(const std::filesystem::path& file, const Key32& key) {
  const std::filesystem::path fresh = file.parent_path() / (file.filename().string() + "." + random_suffix());
  // O_EXCL with O_NOFOLLOW refuses anything already at the fresh name, and mode 0600 keeps the
  // file private from its creation.
  UniqueFd fd(::open(fresh.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!fd.valid()) return CreateOutcome::Failed;
  const bool written = write_all(fd.get(), key.span()) && flush_to_device(fd.get()) && fd.close();
  CreateOutcome outcome = CreateOutcome::Failed;
  if (written) {
    // After a successful link the key has two names, and unlinking the fresh one leaves it only at
    // the final name. On any failure, the same unlink removes the fresh file.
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

KeyLookup FileDeviceKeyStore::find_key() {
  const std::filesystem::path folder = file_.parent_path();
  struct stat st {};
  if (::lstat(folder.c_str(), &st) != 0) {
    // lstat on the folder comes first: no folder means no key (Missing), and any other failure
    // makes the key Unavailable.
    return KeyLookup{errno == ENOENT ? KeyState::Missing : KeyState::Unavailable, std::nullopt};
  }
  if (check_private_folder(folder, PrivateFolder::Key)) return KeyLookup{KeyState::Unavailable, std::nullopt};
  Key32 key;
  switch (read_key(file_, key)) {
    case ReadOutcome::Found: return KeyLookup{KeyState::Found, std::move(key)};
    case ReadOutcome::Missing: return KeyLookup{KeyState::Missing, std::nullopt};
    case ReadOutcome::Unusable: break;
  }
  return KeyLookup{KeyState::Unavailable, std::nullopt};
}

std::optional<Key32> FileDeviceKeyStore::create_key() {
  if (make_private_folder(file_.parent_path(), PrivateFolder::Key)) return std::nullopt;
  ensure_sodium();
  Key32 key;
  randombytes_buf(key.data(), key.size());
  switch (write_new_key(file_, key)) {
    case CreateOutcome::Created: return key;
    case CreateOutcome::Failed: return std::nullopt;
    case CreateOutcome::LostRace: break;
  }
  // On LostRace the key buffer is overwritten with the other process's key; if that key is
  // refused, nothing is returned, not the random one.
  if (read_key(file_, key) == ReadOutcome::Found) return key;
  return std::nullopt;
}

}  // namespace vestrel
