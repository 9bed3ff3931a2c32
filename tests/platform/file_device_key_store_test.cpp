#include "platform/file_device_key_store.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/file_bytes.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"

namespace vestrel {
namespace {

using testing::read_file_text;
using testing::ScopedEnv;
using testing::TempDir;
using testing::write_file_text;

unsigned mode_of(const std::filesystem::path& path) {
  struct stat st {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

TEST(FileDeviceKeyStore, MakesTheKeyOnceForTheUserOnly) {
  TempDir dir;
  const auto file = dir / "config/Vestrel/device.key";
  const auto first = FileDeviceKeyStore(file).device_key();
  ASSERT_TRUE(first);
  EXPECT_EQ(mode_of(file), 0600u);
  EXPECT_EQ(mode_of(dir / "config/Vestrel"), 0700u);
  EXPECT_EQ(std::filesystem::file_size(file), 32u);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir / "config/Vestrel"), {}), 1)
      << "no stray fresh file is left";

  const auto again = FileDeviceKeyStore(file).device_key();
  ASSERT_TRUE(again);
  EXPECT_EQ(*again, *first);
  EXPECT_NE(FileDeviceKeyStore(dir / "other.key").device_key(), first);
}

TEST(FileDeviceKeyStore, NeverUsesOrReplacesAKeyThatDoesNotLookRight) {
  TempDir dir;
  write_file_text(dir / "short.key", "only sixteen byt");
  EXPECT_FALSE(FileDeviceKeyStore(dir / "short.key").device_key());
  EXPECT_EQ(read_file_text(dir / "short.key"), "only sixteen byt");

  // A symbolic link is not followed, neither to read nor to create a key at its target.
  write_file_text(dir / "planted", std::string(32, 'k'));
  std::filesystem::create_symlink(dir / "planted", dir / "link.key");
  EXPECT_FALSE(FileDeviceKeyStore(dir / "link.key").device_key());
  std::filesystem::create_symlink(dir / "absent-target", dir / "dangling.key");
  EXPECT_FALSE(FileDeviceKeyStore(dir / "dangling.key").device_key());
  EXPECT_FALSE(std::filesystem::exists(dir / "absent-target"));

  std::filesystem::create_directories(dir / "folder.key");
  EXPECT_FALSE(FileDeviceKeyStore(dir / "folder.key").device_key());
}

TEST(FileDeviceKeyStore, DefaultPathFollowsTheConfigurationFolder) {
  ScopedEnv env;
  env.set("XDG_CONFIG_HOME", "/cfg");
  EXPECT_EQ(FileDeviceKeyStore::default_path(), std::filesystem::path("/cfg/Vestrel/device.key"));
  env.unset("XDG_CONFIG_HOME");
  env.set("HOME", "/home/someone");
  EXPECT_EQ(FileDeviceKeyStore::default_path(), std::filesystem::path("/home/someone/.config/Vestrel/device.key"));
}

}  // namespace
}  // namespace vestrel
