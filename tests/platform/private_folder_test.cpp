#include "platform/private_folder.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>

#include "base/shown_text.hpp"
#include "platform/data_dir.hpp"
#include "platform/file_device_key_store.hpp"
#include "platform/user_folders.hpp"
#include "support/failing_folder_open.hpp"
#include "support/file_bytes.hpp"
#include "support/other_user.hpp"
#include "support/temp_dir.hpp"

namespace vestrel {
namespace {

using test_support::TempDir;

// What is at one name: its kind, owner, mode and content (a file's bytes, a link's target, the
// names in a folder).
struct EntryState {
  char kind = '?';
  uid_t owner = 0;
  unsigned mode = 0;
  std::string content;
  bool operator==(const EntryState&) const = default;
};

struct FolderState {
  unsigned mode = 0;
  std::map<std::string, EntryState> entries;
  bool operator==(const FolderState&) const = default;
};

FolderState state_of(const std::filesystem::path& folder) {
  FolderState state;
  struct stat st {};
  EXPECT_EQ(::lstat(folder.c_str(), &st), 0) << folder;
  state.mode = st.st_mode & 07777;
  for (const std::string& name : test_support::names_in(folder)) {
    const auto path = folder / name;
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    EntryState entry{.kind = '?', .owner = st.st_uid, .mode = st.st_mode & 07777, .content = {}};
    if (S_ISLNK(st.st_mode)) {
      entry.kind = 'l';
      entry.content = std::filesystem::read_symlink(path).string();
    } else if (S_ISDIR(st.st_mode)) {
      entry.kind = 'd';
      for (const std::string& inner : test_support::names_in(path)) entry.content += inner + "/";
    } else {
      entry.kind = 'f';
      entry.content = test_support::read_file_text(path).value_or("?");
    }
    state.entries[name] = entry;
  }
  return state;
}

std::string octal(unsigned mode) {
  char text[16];
  std::snprintf(text, sizeof text, "%04o", mode);
  return text;
}

std::string printed(const FolderState& state) {
  std::string text = "mode " + octal(state.mode) + ":";
  for (const auto& [name, entry] : state.entries) {
    text += " " + name + "(" + entry.kind + " uid " + std::to_string(entry.owner) + " mode " + octal(entry.mode) +
            " '" + entry.content + "')";
  }
  return text;
}

enum class Outcome { Kept, Removed, Refused };

const char* text_of(Outcome outcome) {
  switch (outcome) {
    case Outcome::Kept: return "kept";
    case Outcome::Removed: return "removed";
    case Outcome::Refused: return "refused";
  }
  return "?";
}

enum class Make { File, LinkToVictim, EmptyFolder, FullFolder };

// The folder of one case: a test run as root makes it where the folder's owner can reach it.
std::expected<std::filesystem::path, std::string> place_for_cases_of(uid_t user) {
  if (::geteuid() != 0) return std::unexpected("needs root, to be the folder's owner and to give entries to others");
  return test_support::temp_root_reachable_by(user);
}

// A folder that others may write into is closed before it is used; what another user (root
// included) put there is removed only at the program's own runtime names (its lock, socket and
// temporary files). Anything else of theirs, the program's own data files first, keeps the folder
// as it is, unused, with the entry named on stderr; a folder at a runtime name that holds
// something cannot go either. A folder closed to others is held to the same rules for the entries
// of users other than root, without a mode to change; root's entries in it stay and the folder is
// used. Run as root: each check runs in a child that has become the folder's owner, so that
// another user and root can own entries in it.
TEST(PrivateFolders, OtherUsersEntriesAreRemovedOnlyAtRuntimeNamesAndOtherwiseRefuseALooseFolder) {
  const uid_t user = 4242;
  const auto place_root = place_for_cases_of(user);
  if (!place_root) GTEST_SKIP() << place_root.error();
  const uid_t another = 100000;  // a rootless container's user, say
  const uid_t root = 0;

  const struct {
    const char* what;
    PrivateFolder kind;
    // The entry names: a runtime name, a data file of the program's.
    const char* runtime_name;
    const char* data_name;
    std::function<bool(const std::filesystem::path&)> use;
  } folders[] = {
      {"the data folder", PrivateFolder::Data, "vault.tmp", "vault.json",
       [](const std::filesystem::path& folder) {
         ::setenv("VESTREL_DATA_DIR", folder.c_str(), 1);
         return data_dir().has_value();
       }},
      {"the key folder", PrivateFolder::Key, "device.key.0123456789abcdef", "device.key",
       [](const std::filesystem::path& folder) {
         return FileDeviceKeyStore(folder / "device.key").find_key().state != KeyState::Unavailable;
       }},
      {"the update folder", PrivateFolder::Update, ".Vestrel-Setup-1.2.0.exe.0123456789abcdef.part",
       "Vestrel-Setup-1.2.0.exe",
       [](const std::filesystem::path& folder) { return !make_private_folder(folder, PrivateFolder::Update); }},
  };
  const struct {
    const char* what;
    bool runtime_name;  // else the data name, when not `other_name`
    const char* other_name;
    Make make;
    Outcome when_another_users_in_a_loose_folder;
  } entries[] = {
      {"a file at a runtime name", true, nullptr, Make::File, Outcome::Removed},
      {"a link at a runtime name", true, nullptr, Make::LinkToVictim, Outcome::Removed},
      {"an empty folder at a runtime name", true, nullptr, Make::EmptyFolder, Outcome::Removed},
      {"a folder with a file at a runtime name", true, nullptr, Make::FullFolder, Outcome::Refused},
      {"a data file of the program's", false, nullptr, Make::File, Outcome::Refused},
      {"a file of another name", false, "notes.txt", Make::File, Outcome::Refused},
      {"a link of another name", false, ".viminfo", Make::LinkToVictim, Outcome::Refused},
      {"an empty folder of another name", false, "photos", Make::EmptyFolder, Outcome::Refused},
  };
  const struct {
    unsigned mode;
    bool loose;  // open to writes by others: closed before use
  } modes[] = {{0700, false}, {0755, false}, {0775, true}, {02775, true}, {0777, true}};
  const uid_t owners[] = {user, another, root};

  TempDir dir(*place_root);
  ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
  int number = 0;
  for (const auto& folder_case : folders) {
    for (const auto& entry : entries) {
      for (const auto& mode : modes) {
        for (const uid_t owner : owners) {
          const std::string name = entry.other_name     ? entry.other_name
                                   : entry.runtime_name ? folder_case.runtime_name
                                                        : folder_case.data_name;
          const bool left_alone = owner == user || (owner == root && !mode.loose);
          const Outcome expected = left_alone ? Outcome::Kept : entry.when_another_users_in_a_loose_folder;
          SCOPED_TRACE(std::string(folder_case.what) + ", mode " + octal(mode.mode) + ", " + entry.what + " (" + name +
                       ") of uid " + std::to_string(owner) + ": " + text_of(expected));

          const auto place = dir / std::to_string(++number);
          const auto folder = place / "Vestrel";
          const auto victim = place / "victim";
          std::filesystem::create_directories(folder);
          test_support::write_file_text(victim, "precious");
          // The user's own files beside the entry.
          test_support::write_file_text(folder / "mine.txt", "the user's");
          const auto path = folder / name;
          switch (entry.make) {
            case Make::File:
              // The key folder's key: 32 bytes only the user may read.
              test_support::write_file_text(path, std::string(32, 'k'));
              ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
              break;
            case Make::LinkToVictim: std::filesystem::create_symlink(victim, path); break;
            case Make::EmptyFolder: std::filesystem::create_directory(path); break;
            case Make::FullFolder:
              std::filesystem::create_directory(path);
              test_support::write_file_text(path / "inside", "theirs");
              ASSERT_EQ(::lchown((path / "inside").c_str(), owner, owner), 0);
              break;
          }
          ASSERT_EQ(::lchown(path.c_str(), owner, owner), 0);
          ASSERT_EQ(::chown((folder / "mine.txt").c_str(), user, user), 0);
          ASSERT_EQ(::chown(folder.c_str(), user, user), 0);
          ASSERT_EQ(::chmod(folder.c_str(), mode.mode), 0);
          const FolderState before = state_of(folder);

          const auto said_file = place / "stderr";
          const int accepted = test_support::run_as_user(
              user, [&] { return folder_case.use(folder); }, said_file);
          ASSERT_TRUE(accepted == 0 || accepted == 1) << "the child failed: " << accepted;
          const std::string said = test_support::read_file_text(said_file).value_or("");
          const FolderState after = state_of(folder);

          FolderState wanted = before;
          if (expected != Outcome::Refused && mode.loose) wanted.mode = 0700;
          if (expected == Outcome::Removed) wanted.entries.erase(name);
          EXPECT_EQ(after, wanted) << "before: " << printed(before) << "\nafter: " << printed(after)
                                   << "\nstderr: " << said;
          EXPECT_EQ(test_support::read_file_text(victim), "precious");

          // The key store refuses another user's key file on its own, in a folder it uses.
          const bool key_file_refused = folder_case.kind == PrivateFolder::Key && entry.make == Make::File &&
                                        !entry.runtime_name && !entry.other_name && owner != user;
          EXPECT_EQ(accepted == 1, expected != Outcome::Refused && !key_file_refused) << said;
          const std::string whose = "(uid " + std::to_string(owner);
          if (expected == Outcome::Refused) {
            EXPECT_NE(said.find(shown_text(path.string()) + " pertence a outro usuário " + whose), std::string::npos)
                << said;
            EXPECT_NE(said.find("fica como está, e a pasta não é usada"), std::string::npos) << said;
            EXPECT_NE(said.find("a " + std::string(folder_label(folder_case.kind)) + " " + shown_text(folder.string()) +
                                (mode.loose ? " está aberta à gravação de outros usuários e" : "") +
                                " guarda itens de outro usuário; nada foi alterado"),
                      std::string::npos)
                << said;
            EXPECT_NE(said.find("sudo chown"), std::string::npos) << said;
          }
          if (expected == Outcome::Removed) {
            EXPECT_NE(said.find(shown_text(path.string()) + " pertencia a outro usuário " + whose), std::string::npos)
                << said;
          }
        }
      }
    }
  }
}

// A folder whose foreign entries cannot all be examined or removed is refused, and stays as it
// was: a loose one gets its mode back after the removal failed, so every start refuses it alike.
TEST(PrivateFolders, AnEntryThatCannotBeExaminedOrRemovedRefusesTheFolderWithItsMode) {
  const uid_t user = 4242;
  const uid_t another = 100000;
  const auto place_root = place_for_cases_of(user);
  if (!place_root) GTEST_SKIP() << place_root.error();
  const struct {
    const char* what;
    unsigned mode;
    unsigned system_call;
    unsigned flags;  // of fstatat's argument 3; 0 for every call
    const char* said;
  } cases[] = {
      {"loose, the removal fails", 0777, __NR_unlinkat, 0, "não pôde ser removido (Permission denied)"},
      {"closed, the removal fails", 0700, __NR_unlinkat, 0, "não pôde ser removido (Permission denied)"},
      {"loose, an entry cannot be examined", 0777, __NR_newfstatat, AT_SYMLINK_NOFOLLOW,
       "que não pode ser examinado (Permission denied)"},
      {"closed, an entry cannot be examined", 0700, __NR_newfstatat, AT_SYMLINK_NOFOLLOW,
       "que não pode ser examinado (Permission denied)"},
  };
  TempDir dir(*place_root);
  ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
  int number = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto place = dir / std::to_string(++number);
    const auto folder = place / "Vestrel";
    std::filesystem::create_directories(folder);
    // Another user's empty folder at a runtime name: removable, were it not for the failure.
    std::filesystem::create_directory(folder / "vault.tmp");
    ASSERT_EQ(::lchown((folder / "vault.tmp").c_str(), another, another), 0);
    ASSERT_EQ(::chown(folder.c_str(), user, user), 0);
    ASSERT_EQ(::chmod(folder.c_str(), c.mode), 0);
    const FolderState before = state_of(folder);

    const auto said_file = place / "stderr";
    const int accepted = test_support::run_as_user(
        user,
        [&] {
          if (!test_support::refuse_system_call(c.system_call, EACCES, c.flags, 3)) ::_exit(5);
          ::setenv("VESTREL_DATA_DIR", folder.c_str(), 1);
          return data_dir().has_value();
        },
        said_file);
    const std::string said = test_support::read_file_text(said_file).value_or("");
    EXPECT_EQ(accepted, 0) << said;
    const FolderState after = state_of(folder);
    EXPECT_EQ(after, before) << "before: " << printed(before) << "\nafter: " << printed(after) << "\nstderr: " << said;
    EXPECT_NE(said.find(c.said), std::string::npos) << said;
    EXPECT_NE(said.find("não é usada"), std::string::npos) << said;
  }
}

// The shapes of the fresh temporary names, against names that only look like them.
TEST(PrivateFolders, RuntimeNamesAreTheProgramsOwnNamesOfTheMoment) {
  const struct {
    PrivateFolder folder;
    const char* name;
    bool runtime;
  } cases[] = {
      {PrivateFolder::Data, "instance.sock", true},
      {PrivateFolder::Data, ".vestrel-0123456789abcdef.tmp", true},
      {PrivateFolder::Data, ".vestrel-0123456789ABCDEF.tmp", false},
      {PrivateFolder::Data, ".vestrel-0123456789abcde.tmp", false},
      {PrivateFolder::Data, "vault.json", false},
      {PrivateFolder::Data, "device.key.0123456789abcdef", false},
      {PrivateFolder::Key, "device.key.0123456789abcdef", true},
      {PrivateFolder::Key, "device.key", false},
      {PrivateFolder::Key, "device.key.0123456789abcdefa", false},
      {PrivateFolder::Key, "instance.lock", false},
      {PrivateFolder::Update, ".Vestrel-Setup-1.2.0.exe.0123456789abcdef.part", true},
      {PrivateFolder::Update, "..0123456789abcdef.part", false},
      {PrivateFolder::Update, "Vestrel-Setup-1.2.0.exe", false},
      {PrivateFolder::Update, ".Vestrel-Setup-1.2.0.exe.0123456789abcdeg.part", false},
      {PrivateFolder::Update, ".Vestrel-Setup-1.2.0.exe-0123456789abcdef.part", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_runtime_name(c.folder, c.name), c.runtime) << c.name;
}

}  // namespace
}  // namespace vestrel
