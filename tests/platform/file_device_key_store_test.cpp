/*
 * Tests for FileDeviceKeyStore, which keeps one 32-byte device key in a file. find_key() reports
 * Missing, Found or Unavailable and creates nothing. create_key() writes a key only where none
 * exists and otherwise returns the one already there. Any key file or key folder that is the wrong
 * size, not a regular file, a symbolic link, open to others or owned by another user is refused
 * and left unchanged. A loose folder the user owns is tightened instead. The default location is
 * also derived from the configuration folder variables.
 */
#include "platform/file_device_key_store.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support/file_bytes.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"

namespace vestrel {
namespace {

using test_support::read_file_text;
using test_support::ScopedEnv;
using test_support::TempDir;
using test_support::write_file_text;

// Uses lstat so that a symbolic link reports its own mode rather than its target's.
unsigned mode_of(const std::filesystem::path& path) {
  struct stat st {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

TEST(FileDeviceKeyStore, MakesTheKeyOnceForTheUserOnly) {
  TempDir dir;
  const auto file = dir / "config/Vestrel/device.key";
  // An absent key is Missing, not Unavailable, and looking for it creates no folder.
  EXPECT_EQ(FileDeviceKeyStore(file).find_key().state, KeyState::Missing);
  EXPECT_FALSE(std::filesystem::exists(dir / "config")) << "looking makes nothing";
  const auto first = FileDeviceKeyStore(file).create_key();
  ASSERT_TRUE(first);
  EXPECT_EQ(mode_of(file), 0600u);
  EXPECT_EQ(mode_of(dir / "config/Vestrel"), 0700u);
  // Parent folders are 0700 and the key is 0600 and exactly 32 bytes.
  EXPECT_EQ(std::filesystem::file_size(file), 32u);
  // The key folder holds only the key, so any temporary file used while writing has been renamed
  // or removed.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir / "config/Vestrel"), {}), 1)
      << "no stray fresh file is left";

  const auto again = FileDeviceKeyStore(file).find_key();
  ASSERT_EQ(again.state, KeyState::Found);
  EXPECT_EQ(*again.key, *first);
  // Another process made the key meanwhile: its key is kept and given.
  EXPECT_EQ(FileDeviceKeyStore(file).create_key(), first);
  // A different path gets its own freshly drawn key.
  EXPECT_NE(FileDeviceKeyStore(dir / "other.key").create_key(), first);
}

TEST(FileDeviceKeyStore, NeverUsesOrReplacesAKeyThatDoesNotLookRight) {
  TempDir dir;
  const auto refused = [](const std::filesystem::path& file) {
    FileDeviceKeyStore store(file);
    // Refused means find_key reports Unavailable, not Missing, and create_key also fails, so
    // nothing is written over the entry.
    return store.find_key().state == KeyState::Unavailable && !store.create_key();
  };
  write_file_text(dir / "short.key", "only sixteen byt");
  std::filesystem::permissions(dir / "short.key", std::filesystem::perms(0600));
  EXPECT_TRUE(refused(dir / "short.key"));
  // A 16-byte file is the wrong size. It is refused and its content stays as it was.
  EXPECT_EQ(read_file_text(dir / "short.key"), "only sixteen byt");

  // A symbolic link is not followed, neither to read nor to create a key at its target.
  write_file_text(dir / "planted", std::string(32, 'k'));
  std::filesystem::permissions(dir / "planted", std::filesystem::perms(0600));
  // The link's target is a proper 32-byte 0600 file, yet the link itself is refused.
  std::filesystem::create_symlink(dir / "planted", dir / "link.key");
  EXPECT_TRUE(refused(dir / "link.key"));
  std::filesystem::create_symlink(dir / "absent-target", dir / "dangling.key");
  EXPECT_TRUE(refused(dir / "dangling.key"));
  // The dangling link did not lead create_key to make a file at its target.
  EXPECT_FALSE(std::filesystem::exists(dir / "absent-target"));

  std::filesystem::create_directories(dir / "folder.key");
  EXPECT_TRUE(refused(dir / "folder.key"));

  // A FIFO at the key's name is refused at once (its open would wait for a writer).
  ASSERT_EQ(::mkfifo((dir / "fifo.key").c_str(), 0600), 0);
  // A FIFO is refused at once rather than opened, since opening it would wait for a writer.
  EXPECT_TRUE(refused(dir / "fifo.key"));
}

// A key someone else could have read, or planted, protects nothing.
TEST(FileDeviceKeyStore, RefusesAKeyOpenToOthersOrOwnedByAnotherUser) {
  TempDir dir;
  const auto file = dir / "Vestrel/device.key";
  ASSERT_TRUE(FileDeviceKeyStore(file).create_key());
  const struct {
    const char* what;
    unsigned mode;
    uid_t owner;
    KeyState state;
  } cases[] = {
      {"the user's own 0600 key", 0600, ::geteuid(), KeyState::Found},
      {"readable by group", 0640, ::geteuid(), KeyState::Unavailable},
      {"readable by others", 0604, ::geteuid(), KeyState::Unavailable},
      {"writable by group", 0620, ::geteuid(), KeyState::Unavailable},
      {"owned by another user", 0600, ::geteuid() + 4242, KeyState::Unavailable},
  };
  // Each case first sets the owner, then the mode, on the same key file, in table order.
  for (const auto& c : cases) {
    ASSERT_EQ(::chown(file.c_str(), c.owner, static_cast<gid_t>(-1)), 0);
    ASSERT_EQ(::chmod(file.c_str(), c.mode), 0);
    FileDeviceKeyStore store(file);
    EXPECT_EQ(store.find_key().state, c.state) << c.what;
    // A key refused for its mode or owner is never replaced by create_key.
    if (c.state != KeyState::Found) {
      EXPECT_FALSE(store.create_key()) << c.what << ": never replaced";
    }
    // The file stays 32 bytes after every case, which shows no new key was written over it.
    EXPECT_EQ(std::filesystem::file_size(file), 32u) << c.what;
  }
}

// The key folder gets the data folder's checks: see UserFolders.
TEST(FileDeviceKeyStore, RefusesAForeignKeyFolderAndTightensALooseOne) {
  TempDir dir;
  std::filesystem::create_directories(dir / "elsewhere");
  std::filesystem::create_symlink(dir / "elsewhere", dir / "linked");
  // A key folder reached through a symbolic link is Unavailable, and nothing is created at the
  // link's target.
  EXPECT_EQ(FileDeviceKeyStore(dir / "linked/device.key").find_key().state, KeyState::Unavailable);
  EXPECT_FALSE(FileDeviceKeyStore(dir / "linked/device.key").create_key());
  EXPECT_FALSE(std::filesystem::exists(dir / "elsewhere/device.key"));

  std::filesystem::create_directories(dir / "foreign");
  ASSERT_TRUE(FileDeviceKeyStore(dir / "foreign/device.key").create_key());
  // The key is created while the folder is the user's, and only then is the folder given to
  // another uid.
  ASSERT_EQ(::chown((dir / "foreign").c_str(), ::geteuid() + 4242, static_cast<gid_t>(-1)), 0);
  EXPECT_EQ(FileDeviceKeyStore(dir / "foreign/device.key").find_key().state, KeyState::Unavailable);

  std::filesystem::create_directories(dir / "loose");
  ASSERT_EQ(::chmod((dir / "loose").c_str(), 0777), 0);
  // create_key accepts a 0777 folder the user owns and narrows it to 0700.
  EXPECT_TRUE(FileDeviceKeyStore(dir / "loose/device.key").create_key());
  EXPECT_EQ(mode_of(dir / "loose"), 0700u);
}

TEST(FileDeviceKeyStore, DefaultPathFollowsTheConfigurationFolder) {
  ScopedEnv env;
  env.set("XDG_CONFIG_HOME", "/cfg");
  // An absolute XDG_CONFIG_HOME is used without checking that it exists, with "Vestrel/device.key"
  // appended.
  EXPECT_EQ(FileDeviceKeyStore::default_path(), std::filesystem::path("/cfg/Vestrel/device.key"));
  env.unset("XDG_CONFIG_HOME");
  env.set("HOME", "/home/someone");
  // Without XDG_CONFIG_HOME, the path falls back to HOME/.config.
  EXPECT_EQ(FileDeviceKeyStore::default_path(), std::filesystem::path("/home/someone/.config/Vestrel/device.key"));
}

}  // namespace
}  // namespace vestrel
