/*
 * Tests for data_dir(), which returns the program's data folder path or an error code. They cover
 * where the folder is looked for, how missing folders are made, and which folders are refused or
 * tightened. ScopedEnv sets and clears variables for each test, and TempDir gives each test its
 * own scratch folder, so no test touches the real home folder.
 */
#include "platform/data_dir.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"

namespace vestrel {
namespace {

using test_support::ScopedEnv;
using test_support::TempDir;

// Reports only the permission bits, including setuid, setgid and sticky. stat follows links, so a
// symbolic link reports its target's mode. If stat fails, the EXPECT records the failure and the
// zeroed struct yields mode 0.
unsigned mode_of(const std::filesystem::path& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

// VESTREL_DATA_DIR wins over XDG_DATA_HOME, which wins over HOME. Only the XDG and HOME choices
// get "Vestrel" appended to the path.
TEST(DataDir, FollowsTheLookupOrder) {
  TempDir dir;
  ScopedEnv env;
  env.set("HOME", (dir / "home").string());
  env.unset("XDG_DATA_HOME");
  env.unset("VESTREL_DATA_DIR");
  // data_dir() returns an expected value, and comparing it with a path passes only when it holds
  // that path.
  EXPECT_EQ(data_dir(), dir / "home/.local/share/Vestrel");

  // A relative XDG_DATA_HOME is skipped as if it were unset, so the HOME path still applies.
  env.set("XDG_DATA_HOME", "relative/ignored");
  EXPECT_EQ(data_dir(), dir / "home/.local/share/Vestrel");

  env.set("XDG_DATA_HOME", (dir / "xdg").string());
  EXPECT_EQ(data_dir(), dir / "xdg/Vestrel");

  // The given path is used exactly as written, with no "Vestrel" added.
  env.set("VESTREL_DATA_DIR", (dir / "given").string());
  EXPECT_EQ(data_dir(), dir / "given");
}

TEST(DataDir, CreatesMissingFoldersForTheUserOnly) {
  TempDir dir;
  ScopedEnv env;
  env.set("VESTREL_DATA_DIR", (dir / "a/b/Vestrel").string());
  const auto folder = data_dir().value();
  EXPECT_TRUE(std::filesystem::is_directory(folder));
  // Intermediate folders such as "a" are also created 0700, not only the last one.
  EXPECT_EQ(mode_of(dir / "a"), 0700u);
  EXPECT_EQ(mode_of(folder), 0700u);

  // An existing folder keeps its mode.
  std::filesystem::permissions(folder, std::filesystem::perms(0755));
  // A second call on a folder that now exists returns it without changing its mode.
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
  // The regular file in the path makes creation fail with not_a_directory, not a generic error.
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
  // Gives the folder to a uid other than the test's own, 4242 above it.
  ASSERT_EQ(::chown((dir / "foreign").c_str(), ::geteuid() + 4242, static_cast<gid_t>(-1)), 0);
  std::filesystem::create_directories(dir / "loose");
  ASSERT_EQ(::chmod((dir / "loose").c_str(), 0777), 0);
  { std::FILE* f = std::fopen((dir / "plain").c_str(), "w"); std::fclose(f); }

  // For each refused case, the table gives the error code data_dir() must return.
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

  // A 0777 folder the user owns is accepted, and its mode is narrowed to 0700 before use.
  env.set("VESTREL_DATA_DIR", (dir / "loose").string());
  EXPECT_EQ(data_dir(), dir / "loose");
  EXPECT_EQ(mode_of(dir / "loose"), 0700u);
}

}  // namespace
}  // namespace vestrel
