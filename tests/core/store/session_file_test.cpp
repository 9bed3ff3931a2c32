/*
 * Tests how a login session is kept on disk. write_session_json and read_session_json turn a
 * SessionRecord into compact JSON and back, accepting the object form with all five members or an
 * array of exactly five. SessionFile seals that JSON with a UserDataProtection and writes
 * session.bin in its data folder. The fixture builds a DeviceKeyProtection from a key file, a
 * machine name and a user number, and changing any one of the three gives a protection that cannot
 * open the file. The free functions load_session and save_session find their folder and protection
 * from the environment.
 */
#include "core/store/session_file.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>

#include "platform/device_key_protection.hpp"
#include "platform/file_device_key_store.hpp"
#include "support/fake_key_store.hpp"
#include "support/file_bytes.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"

namespace vestrel {
namespace {

using testing::read_file_text;
using testing::ScopedEnv;
using testing::TempDir;
using testing::write_file_text;

// Copies the bytes of the text into SecretBytes, with no terminator added.
SecretBytes secret(std::string_view text) { return SecretBytes(text.begin(), text.end()); }

// The order is access token, refresh token, expiry, user id, email, matching both the array form
// and the compact output. The email holds a quote and a non-ASCII character, so escaping is
// covered.
SessionRecord sample_session() {
  return SessionRecord{secret("eyWuuKaoJkTMEjF1JxO8.access"), secret("r3fr3sh"), 1'767'225'600,
                       *Uuid::parse("0b7c6a1e-3f1d-4c55-9a0e-2d4b7f8e9a10"), "jo\"\u00E3o@exemplo.com.br"};
}

// A view over the text's bytes, with no copy. It stays valid only while the text lives, which
// holds inside the single call expression in ReaderForms.
std::span<const std::uint8_t> bytes_of(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

class SessionFileTest : public ::testing::Test {
 protected:
  // Each call builds a new protection over the named key file. The tests pass a different key
  // file, machine or user to act as another device key, computer or user.
  std::shared_ptr<const UserDataProtection> protection(const char* key_file, const char* machine = "machine-a",
                                                       std::uint32_t user = 1000) {
    return std::make_shared<DeviceKeyProtection>(std::make_shared<FileDeviceKeyStore>(dir_ / key_file), machine, user);
  }
  // A fresh SessionFile is made on every call, so whatever a load returns must have come through
  // the file on disk, not from an object that saved earlier.
  SessionFile file(const char* key_file = "device.key", const char* machine = "machine-a", std::uint32_t user = 1000) {
    return SessionFile(dir_ / "data", protection(key_file, machine, user));
  }
  // The data folder is created before each test, because some tests write session.bin or
  // session.tmp into it directly.
  void SetUp() override { std::filesystem::create_directories(dir_ / "data"); }
  std::filesystem::path session_path() const { return dir_ / "data" / "session.bin"; }

  TempDir dir_;
};

// A negative expiry is written as a plain signed number. The expected string also fixes the member
// names and their order in the compact form.
TEST(SessionJson, CompactFormRoundTrips) {
  SessionRecord session = sample_session();
  session.expires_at = -5;
  const SecretBytes json = write_session_json(session);
  EXPECT_EQ(std::string(json.begin(), json.end()),
            "{\"access_token\":\"eyWuuKaoJkTMEjF1JxO8.access\",\"refresh_token\":\"r3fr3sh\",\"expires_at\":-5,"
            "\"user_id\":\"0b7c6a1e-3f1d-4c55-9a0e-2d4b7f8e9a10\",\"email\":\"jo\\\"\u00E3o@exemplo.com.br\"}");
  EXPECT_EQ(read_session_json(json), session);
}

// No member has a default here: every case missing a member or an element is refused, and so is an
// empty input.
TEST(SessionJson, ReaderForms) {
  const std::string user = "0b7c6a1e-3f1d-4c55-9a0e-2d4b7f8e9a10";
  const struct {
    const char* what;
    std::string text;
    bool reads;
  } cases[] = {
      {"members in any order, others skipped",
       R"({"email":"","x":[1],"user_id":")" + user + R"(","expires_at":1,"refresh_token":"r","access_token":"a"})", true},
      {"array of five", R"(["a","r",1,")" + user + R"(",""])", true},
      {"trailing white space", R"(["a","r",1,")" + user + "\",\"\"]\r\n", true},
      {"array of four", R"(["a","r",1,")" + user + R"("])", false},
      {"array of six", R"(["a","r",1,")" + user + R"(","",""])", false},
      {"member missing", R"({"access_token":"a","refresh_token":"r","expires_at":1,"user_id":")" + user + R"("})",
       false},
      {"member repeated",
       R"({"access_token":"a","access_token":"a","refresh_token":"r","expires_at":1,"user_id":")" + user +
           R"(","email":""})",
       false},
      {"text after the value", R"(["a","r",1,")" + user + R"(",""] x)", false},
      {"expires_at a fraction", R"(["a","r",1.5,")" + user + R"(",""])", false},
      {"user id not a UUID", R"(["a","r",1,"someone",""])", false},
      {"token not a string", R"([1,"r",1,")" + user + R"(",""])", false},
      {"empty", "", false},
  };
  for (const auto& c : cases) EXPECT_EQ(read_session_json(bytes_of(c.text)).has_value(), c.reads) << c.what;
}

// The raw file is checked after saving: neither token's text appears, the permission bits are
// exactly 0600, and session.tmp is gone once the save returns.
TEST_F(SessionFileTest, SavesProtectedAndLoads) {
  const SessionRecord session = sample_session();
  file().save(&session);
  const auto stored = read_file_text(session_path());
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->find("access"), std::string::npos) << "no token in the clear";
  EXPECT_EQ(stored->find("r3fr3sh"), std::string::npos);
  struct stat st {};
  ASSERT_EQ(::stat(session_path().c_str(), &st), 0);
  // Masking with 0777 keeps only the permission bits and drops the file-type bits of st_mode.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_FALSE(std::filesystem::exists(dir_ / "data" / "session.tmp"));
  EXPECT_EQ(file().load(), session);
}

// A session file that cannot be deleted (here: its folder is immutable) is emptied in place, so
// the next start finds no session in it.
TEST_F(SessionFileTest, ClearingASessionThatCannotBeDeletedEmptiesIt) {
  const SessionRecord session = sample_session();
  file().save(&session);
  ASSERT_EQ(file().load(), session);
  const std::string folder = (dir_ / "data").string();
  // chattr +i needs privileges and a filesystem that supports the flag. When the command returns
  // non-zero the test is skipped, not failed.
  if (std::system(("chattr +i '" + folder + "' 2>/dev/null").c_str()) != 0) {
    GTEST_SKIP() << "no immutable folders here";
  }
  file().save(nullptr);
  const bool still_there = std::filesystem::exists(session_path());
  const auto size = still_there ? std::filesystem::file_size(session_path()) : 0;
  // The load runs while the folder is still immutable. The checks come after chattr -i, so the
  // temporary folder can be removed whatever they find.
  const auto loaded = file().load();
  (void)std::system(("chattr -i '" + folder + "'").c_str());
  EXPECT_TRUE(still_there) << "the folder was expected to refuse the deletion";
  EXPECT_EQ(size, 0u);
  EXPECT_FALSE(loaded.has_value());
}

TEST_F(SessionFileTest, ForeignOrDamagedFilesGiveNoSession) {
  const SessionRecord session = sample_session();
  file().save(&session);
  ASSERT_TRUE(file().load());
  EXPECT_FALSE(file("device.key", "machine-a", 1001).load()) << "another user";
  EXPECT_FALSE(file("device.key", "machine-b", 1000).load()) << "another computer";
  EXPECT_FALSE(file("other.key").load()) << "another device key";

  const std::string good = *read_file_text(session_path());
  std::string tampered = good;
  // Three damaged files: one middle byte flipped by 0x20, the last byte dropped, and an empty
  // file. Each must load nothing and be left byte for byte as written.
  tampered[tampered.size() / 2] ^= 0x20;
  for (const std::string& bytes : {tampered, good.substr(0, good.size() - 1), std::string()}) {
    write_file_text(session_path(), bytes);
    EXPECT_FALSE(file().load());
    EXPECT_EQ(read_file_text(session_path()), bytes) << "a failed load leaves the file";
  }
  std::filesystem::remove(session_path());
  EXPECT_FALSE(file().load());
}

// The over-long plaintext is sealed with the very protection the file uses, so the refusal comes
// from the JSON reader rejecting trailing text, not from unsealing.
TEST_F(SessionFileTest, PlaintextWithTrailingTextGivesNoSession) {
  SecretBytes plaintext = write_session_json(sample_session());
  plaintext.push_back('x');
  const auto sealed = dpapi_transform(*protection("device.key"), plaintext, true);
  ASSERT_TRUE(sealed);
  write_file_text(session_path(), std::string(sealed->begin(), sealed->end()));
  EXPECT_FALSE(file().load());
}

// Saving nullptr removes session.bin. A second nullptr save with the file already gone must not
// fail, and the later load gives nothing.
TEST_F(SessionFileTest, SavingNoSessionDeletesTheFile) {
  const SessionRecord session = sample_session();
  file().save(&session);
  file().save(nullptr);
  EXPECT_FALSE(std::filesystem::exists(session_path()));
  file().save(nullptr);  // already missing: nothing happens
  EXPECT_FALSE(file().load());
}

// Two failures in a row: a key-file path that is a folder leaves the protection unable to seal,
// and a folder at session.tmp blocks the temporary write. In both cases the earlier bytes stay and
// still load as the original session.
TEST_F(SessionFileTest, FailuresLeaveThePreviousFile) {
  const SessionRecord session = sample_session();
  file().save(&session);
  const auto before = read_file_text(session_path());

  SessionRecord changed = sample_session();
  changed.expires_at += 3600;
  std::filesystem::create_directories(dir_ / "folder.key");
  file("folder.key").save(&changed);  // the protection gives nothing
  EXPECT_EQ(read_file_text(session_path()), before);

  std::filesystem::create_directories(dir_ / "data" / "session.tmp");  // the write fails
  file().save(&changed);
  EXPECT_EQ(read_file_text(session_path()), before);
  EXPECT_EQ(file().load(), session);
}

// Opening a FIFO for reading would block until a writer appears. The load must give nothing at
// once; if this test hangs, the load opened the FIFO.
TEST_F(SessionFileTest, FifoAtTheNameGivesNoSessionWithoutWaiting) {
  ASSERT_EQ(::mkfifo(session_path().c_str(), 0600), 0);
  EXPECT_FALSE(file().load());
}

// Saved while the keyring was locked (under the existing key file), the session opens at the next
// start whatever the keyring's state, and moves under the keyring's key once that can be read.
TEST_F(SessionFileTest, SessionFollowsTheKeyringOnceItOpens) {
  // The keyring starts locked, so DeviceKeyChoice has to use the key file created just below for
  // the first save.
  auto keyring = std::make_shared<testing::FakeKeyStore>(KeyState::Locked);
  auto key_file = std::make_shared<FileDeviceKeyStore>(dir_ / "device.key");
  ASSERT_TRUE(key_file->create_key());
  const SessionFile session_file(
      dir_ / "data", std::make_shared<DeviceKeyProtection>(DeviceKeyChoice(keyring, key_file), "machine-a", 1000));
  const SessionRecord session = sample_session();
  session_file.save(&session);
  EXPECT_EQ(session_file.load(), session);
  const auto under_file_key = read_file_text(session_path());

  // Once the keyring holds a key, the next load reseals the session under it and rewrites the
  // file. The third load finds it already resealed and leaves the bytes as they are. keys_made
  // stays 0, so the code under test never asked the keyring to create a key.
  keyring->hold_random_key();  // unlocked at the next login, with a key made on another day
  EXPECT_EQ(session_file.load(), session);
  const auto under_keyring_key = read_file_text(session_path());
  EXPECT_NE(under_keyring_key, under_file_key) << "protected again";
  EXPECT_EQ(file("device.key").load(), std::nullopt) << "no longer under the file key";
  EXPECT_EQ(session_file.load(), session);
  EXPECT_EQ(read_file_text(session_path()), under_keyring_key) << "written once";
  EXPECT_EQ(keyring->keys_made(), 0);
}

// The free functions look up the data folder and the desktop protection on every call; with no
// Secret Service on the (absent) bus the key file in the configuration folder serves.
TEST_F(SessionFileTest, DesktopSessionFileInTheDataFolder) {
  ScopedEnv env;
  env.set("VESTREL_DATA_DIR", (dir_ / "desktop-data").string());
  env.set("XDG_CONFIG_HOME", (dir_ / "config").string());
  // The session bus address points at a socket path that does not exist, so no Secret Service can
  // answer and the key file under XDG_CONFIG_HOME is used.
  env.set("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (dir_ / "no-bus").string());
  EXPECT_FALSE(load_session());
  const SessionRecord session = sample_session();
  save_session(&session);
  EXPECT_TRUE(std::filesystem::exists(dir_ / "desktop-data" / "session.bin"));
  EXPECT_EQ(load_session(), session);
  save_session(nullptr);
  EXPECT_FALSE(std::filesystem::exists(dir_ / "desktop-data" / "session.bin"));

  // A data folder that is a symbolic link is neither written nor read.
  std::filesystem::create_directories(dir_ / "real-data");
  // The data folder is a symbolic link to a real folder. The save must not reach the real folder,
  // and the load finds nothing through the link.
  std::filesystem::create_symlink(dir_ / "real-data", dir_ / "linked-data");
  env.set("VESTREL_DATA_DIR", (dir_ / "linked-data").string());
  save_session(&session);
  EXPECT_FALSE(std::filesystem::exists(dir_ / "real-data" / "session.bin"));
  EXPECT_FALSE(load_session());
}

}  // namespace
}  // namespace vestrel
