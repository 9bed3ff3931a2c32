#include "platform/data_dir.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"

namespace vestrel {
namespace {

using testing::ScopedEnv;
using testing::TempDir;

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
  const auto folder = data_dir();
  EXPECT_TRUE(std::filesystem::is_directory(folder));
  EXPECT_EQ(mode_of(dir / "a"), 0700u);
  EXPECT_EQ(mode_of(folder), 0700u);

  // An existing folder keeps its mode.
  std::filesystem::permissions(folder, std::filesystem::perms(0755));
  EXPECT_EQ(data_dir(), folder);
  EXPECT_EQ(mode_of(folder), 0755u);
}

TEST(DataDir, ReturnsThePathEvenWhenItCannotBeCreated) {
  TempDir dir;
  ScopedEnv env;
  { std::FILE* f = std::fopen((dir / "file").c_str(), "w"); std::fclose(f); }
  env.set("VESTREL_DATA_DIR", (dir / "file/Vestrel").string());
  EXPECT_EQ(data_dir(), dir / "file/Vestrel");
}

}  // namespace
}  // namespace vestrel
