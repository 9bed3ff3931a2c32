#include "platform/user_folders.hpp"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <expected>
#include <string>
#include <vector>

#include "base/shown_text.hpp"
#include "platform/foreign_entries.hpp"
#include "platform/posix_file.hpp"
#include "platform/user_names.hpp"

namespace vestrel {
namespace {

std::optional<std::filesystem::path> absolute_from_env(const char* variable) {
  const char* value = std::getenv(variable);
  if (value == nullptr || *value == '\0') return std::nullopt;
  std::filesystem::path path(value);
  if (!path.is_absolute()) return std::nullopt;
  return path;
}

std::optional<std::filesystem::path> home_from_password_entry() {
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
  struct passwd entry {};
  struct passwd* found = nullptr;
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr) {
    return std::nullopt;
  }
  if (found->pw_dir == nullptr || *found->pw_dir == '\0') return std::nullopt;
  return std::filesystem::path(found->pw_dir);
}

// "Vestrel: a pasta de dados "<folder>" <outcome>."
void explain(PrivateFolder kind, const std::filesystem::path& folder, std::string_view outcome) {
  const std::string_view label = folder_label(kind);
  std::fprintf(stderr, "Vestrel: a %.*s %s %.*s.\n", static_cast<int>(label.size()), label.data(),
               shown_text(folder.native()).c_str(), static_cast<int>(outcome.size()), outcome.data());
}

// What the refusals beside another user's entries advise.
std::string chown_advice(uid_t user) {
  return "Para usá-la, passe esses itens para você (" + owner_text(user) +
         ") com chown, o que pede direitos de administrador (por exemplo, sudo chown), ou escolha uma pasta só sua";
}

// How the folder stands, as the refusals say it.
std::string_view open_to_others(bool loose) { return loose ? "está aberta à gravação de outros usuários e " : ""; }

// What the `owners` other than the user own in the folder, when all of it may go
// (is_runtime_name); otherwise the refusal, explained.
std::expected<std::vector<ForeignEntry>, std::error_code> removable_foreign_entries(int fd, uid_t user,
                                                                                    PrivateFolder kind,
                                                                                    const std::filesystem::path& folder,
                                                                                    ForeignOwners owners, bool loose) {
  auto found = find_foreign_entries(fd, user, kind, owners);
  if (!found) {
    const ListingFailure& failure = found.error();
    if (failure.entry.empty()) {
      explain(kind, folder, "não pode ser lida (" + failure.error.message() + "); não é usada");
    } else {
      explain(kind, folder,
              "guarda " + shown_text(failure.entry) + ", que não pode ser examinado (" + failure.error.message() +
                  "); nada foi alterado e a pasta não é usada");
    }
    return std::unexpected(failure.error);
  }
  if (any_kept(*found)) {
    report_kept_entries(folder, *found);
    explain(kind, folder,
            std::string(open_to_others(loose)) +
                "guarda itens de outro usuário; nada foi alterado e a pasta não é usada. " + chown_advice(user));
    return std::unexpected(std::make_error_code(std::errc::operation_not_permitted));
  }
  return std::move(*found);
}

// Removes what another user left at runtime names; when something cannot go, says so and gives
// the error: the folder is then not used.
std::error_code remove_or_refuse(int fd, PrivateFolder kind, const std::filesystem::path& folder,
                                 const std::vector<ForeignEntry>& entries, bool loose) {
  const std::error_code failed = remove_foreign_entries(fd, folder, entries);
  if (failed) {
    explain(kind, folder,
            std::string(open_to_others(loose)) + "guarda um item de outro usuário que não pôde ser removido; a pasta " +
                (loose ? "voltou ao modo que tinha e " : "") + "não é usada");
  }
  return failed;
}

// Closes a folder of the user's that others may write into, unless another user (root
// included) owns something in it that must stay: then nothing changes and the folder is not
// used. What may go is removed once the folder is closed; when that fails the folder gets its
// old mode back and is not used, so every start finds it as this one did.
std::error_code tighten(int fd, const struct stat& st, PrivateFolder kind, const std::filesystem::path& folder) {
  constexpr auto owners = ForeignOwners::AllOthers;
  if (const auto before = removable_foreign_entries(fd, st.st_uid, kind, folder, owners, true); !before) {
    return before.error();
  }
  if (::fchmod(fd, 0700) != 0) {
    const std::error_code error = last_system_error();
    explain(kind, folder,
            "está aberta à gravação de outros usuários e não pôde ser fechada a eles (" + error.message() +
                "); não é usada");
    return error;
  }
  const auto restore_mode = [&] { (void)::fchmod(fd, st.st_mode & 07777); };
  // Others could still add entries until the mode changed: what is there now is what counts.
  const auto after = removable_foreign_entries(fd, st.st_uid, kind, folder, owners, true);
  if (!after) {
    restore_mode();
    return after.error();
  }
  // A lock file or socket another user holds would keep every start failing, a half-written
  // file of theirs would become the user's: the program's own files of the moment go.
  if (const std::error_code failed = remove_or_refuse(fd, kind, folder, *after, true)) {
    restore_mode();
    return failed;
  }
  explain(kind, folder, "estava aberta à gravação de outros usuários; agora só você tem acesso a ela (modo 0700)");
  return {};
}

// A folder closed to others can hold another user's entry only from a race, or from a time it
// was open: it is treated as in a loose folder, without a mode to change. Root's entries stay
// (root may restore the user's files into it).
std::error_code clear_foreign_entries(int fd, const struct stat& st, PrivateFolder kind,
                                      const std::filesystem::path& folder) {
  const auto found = removable_foreign_entries(fd, st.st_uid, kind, folder, ForeignOwners::OthersButRoot, false);
  if (!found) return found.error();
  return remove_or_refuse(fd, kind, folder, *found, false);
}

}  // namespace

std::optional<std::filesystem::path> home_dir() {
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') return std::filesystem::path(home);
  return home_from_password_entry();
}

std::optional<std::filesystem::path> xdg_base_dir(const char* variable, std::string_view home_relative) {
  if (auto from_env = absolute_from_env(variable)) return from_env;
  if (auto home = home_dir()) return *home / home_relative;
  return std::nullopt;
}

std::error_code create_private_folders(const std::filesystem::path& folder) {
  std::filesystem::path partial;
  for (const auto& part : folder.lexically_normal()) {
    partial /= part;
    if (part.empty() || part == partial.root_path()) continue;
    if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) return {errno, std::system_category()};
  }
  std::error_code error;
  if (!std::filesystem::is_directory(folder, error)) {
    return error ? error : std::make_error_code(std::errc::not_a_directory);
  }
  return {};
}

std::error_code check_private_folder(const std::filesystem::path& folder, PrivateFolder kind) {
  // The checks are about the folder itself: a symbolic link at its name is refused, and
  // O_NOFOLLOW keeps one put there after the lstat from being followed.
  struct stat link {};
  if (::lstat(folder.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
    explain(kind, folder, "é um link simbólico; não é usada");
    return std::make_error_code(std::errc::too_many_symbolic_link_levels);
  }
  UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd.valid()) {
    const std::error_code error = last_system_error();
    if (error == std::errc::not_a_directory) {
      explain(kind, folder, "não é uma pasta; não é usada");
    } else {
      explain(kind, folder, "não pode ser aberta (" + error.message() + "); não é usada");
    }
    return error;
  }
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) {
    const std::error_code error = last_system_error();
    explain(kind, folder, "não pode ser examinada (" + error.message() + "); não é usada");
    return error;
  }
  if (st.st_uid != ::geteuid()) {
    explain(kind, folder, "pertence a outro usuário (" + owner_text(st.st_uid) + "); não é usada");
    return std::make_error_code(std::errc::operation_not_permitted);
  }
  if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) return tighten(fd.get(), st, kind, folder);
  return clear_foreign_entries(fd.get(), st, kind, folder);
}

std::error_code make_private_folder(const std::filesystem::path& folder, PrivateFolder kind) {
  if (const std::error_code error = create_private_folders(folder)) {
    // Something at the name itself (a file, a symbolic link) is explained by the check below.
    struct stat st {};
    if (::lstat(folder.c_str(), &st) != 0) {
      explain(kind, folder, "não pode ser criada (" + error.message() + ")");
      return error;
    }
  }
  return check_private_folder(folder, kind);
}

}  // namespace vestrel
