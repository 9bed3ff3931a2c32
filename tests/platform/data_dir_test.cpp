#include "platform/data_dir.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>
#include <string>

#include "support/file_bytes.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"

namespace vestrel {
namespace {

using test_support::ScopedEnv;
using test_support::TempDir;

unsigned mode_of(const std::filesystem::path& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

TEST(DataDir, FollowsTheLookupOrder) {
  TempDir dir;
  ScopedEnv env;
  env.set("HOME", (dir / "home").string());
  env.unset("XDG_DATA_HOME");
  env.unset("VESTREL_DATA_DIR");
  EXPECT_EQ(data_dir(), dir / "home/.local/share/Vestrel");

  env.set("XDG_DATA_HOME", "relative/ignored");
  EXPECT_EQ(data_dir(), dir / "home/.local/share/Vestrel");

  env.set("XDG_DATA_HOME", (dir / "xdg").string());
  EXPECT_EQ(data_dir(), dir / "xdg/Vestrel");

  env.set("VESTREL_DATA_DIR", (dir / "given").string());
  EXPECT_EQ(data_dir(), dir / "given");
}

TEST(DataDir, CreatesMissingFoldersForTheUserOnly) {
  TempDir dir;
  ScopedEnv env;
  env.set("VESTREL_DATA_DIR", (dir / "a/b/Vestrel").string());
  const auto folder = data_dir().value();
  EXPECT_TRUE(std::filesystem::is_directory(folder));
  EXPECT_EQ(mode_of(dir / "a"), 0700u);
  EXPECT_EQ(mode_of(folder), 0700u);

  // An existing folder keeps its mode.
  std::filesystem::permissions(folder, std::filesystem::perms(0755));
  EXPECT_EQ(data_dir(), folder);
  EXPECT_EQ(mode_of(folder), 0755u);
}

TEST(DataDir, ReportsAFolderThatCannotBeCreated) {
  TempDir dir;
  ScopedEnv env;
  { std::FILE* f = std::fopen((dir / "file").c_str(), "w"); std::fclose(f); }
  env.set("VESTREL_DATA_DIR", (dir / "file/Vestrel").string());
  const auto folder = data_dir();
  ASSERT_FALSE(folder);
  EXPECT_EQ(folder.error(), std::errc::not_a_directory);
}

// The data folder holds the session and the vault: one that another user controls, or could
// write into, is not used (or, when it is the user's own, closed to others first).
TEST(DataDir, RefusesAForeignFolderAndTightensALooseOne) {
  TempDir dir;
  ScopedEnv env;
  std::filesystem::create_directories(dir / "real");
  std::filesystem::create_symlink(dir / "real", dir / "linked");
  std::filesystem::create_directories(dir / "foreign");
  ASSERT_EQ(::chown((dir / "foreign").c_str(), ::geteuid() + 4242, static_cast<gid_t>(-1)), 0);
  std::filesystem::create_directories(dir / "loose");
  ASSERT_EQ(::chmod((dir / "loose").c_str(), 0777), 0);
  { std::FILE* f = std::fopen((dir / "plain").c_str(), "w"); std::fclose(f); }

  const struct {
    const char* name;
    std::errc error;
  } refused[] = {
      {"linked", std::errc::too_many_symbolic_link_levels},
      {"foreign", std::errc::operation_not_permitted},
      {"plain", std::errc::not_a_directory},
  };
  for (const auto& c : refused) {
    env.set("VESTREL_DATA_DIR", (dir / c.name).string());
    const auto folder = data_dir();
    ASSERT_FALSE(folder) << c.name;
    EXPECT_EQ(folder.error(), c.error) << c.name;
  }

  env.set("VESTREL_DATA_DIR", (dir / "loose").string());
  EXPECT_EQ(data_dir(), dir / "loose");
  EXPECT_EQ(mode_of(dir / "loose"), 0700u);
}

// While the folder was open to writes, another user could put anything into it: a lock file they
// hold would keep every start failing, a file of theirs would be read as the user's. Tightening it
// removes what they own (a link itself, never where it points) and keeps the user's; something of
// theirs that cannot be removed keeps the folder from being used. A folder that needs no
// tightening is left as it is.
TEST(DataDir, TighteningAFolderRemovesWhatOtherUsersOwnInIt) {
  const uid_t other = ::geteuid() + 4242;
  const auto give_away = [&](const std::filesystem::path& path) {
    ASSERT_EQ(::lchown(path.c_str(), other, static_cast<gid_t>(-1)), 0) << path;
  };
  const struct {
    const char* what;
    unsigned mode;
    bool foreign_full_folder;
    bool used;
    std::set<std::string> left;
  } cases[] = {
      {"a loose folder", 0777, false, true, {"vault.json", "mine"}},
      {"a loose folder with a full folder of theirs", 0777, true, false, {"vault.json", "mine", "full"}},
      {"a closed folder", 0755, false, true,
       {"vault.json", "mine", "instance.lock.flock", "session.bin", "empty", "fifo"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    ScopedEnv env;
    const auto folder = dir / "Vestrel";
    std::filesystem::create_directories(folder / "mine");
    test_support::write_file_text(folder / "vault.json", "the user's");
    test_support::write_file_text(dir / "victim", "precious");
    test_support::write_file_text(folder / "instance.lock.flock", "");
    give_away(folder / "instance.lock.flock");
    std::filesystem::create_symlink(dir / "victim", folder / "session.bin");
    give_away(folder / "session.bin");
    std::filesystem::create_directory(folder / "empty");
    give_away(folder / "empty");
    ASSERT_EQ(::mkfifo((folder / "fifo").c_str(), 0600), 0);
    give_away(folder / "fifo");
    if (c.foreign_full_folder) {
      std::filesystem::create_directories(folder / "full/inside");
      give_away(folder / "full");
    }
    ASSERT_EQ(::chmod(folder.c_str(), c.mode), 0);

    env.set("VESTREL_DATA_DIR", folder.string());
    const auto used = data_dir();
    EXPECT_EQ(used.has_value(), c.used);
    EXPECT_EQ(test_support::names_in(folder), c.left);
    EXPECT_EQ(test_support::read_file_text(folder / "vault.json"), "the user's");
    EXPECT_EQ(test_support::read_file_text(dir / "victim"), "precious");
  }
}

}  // namespace
}  // namespace vestrel
