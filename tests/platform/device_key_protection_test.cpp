/*
 * Tests for DeviceKeyProtection, which seals bytes under a device key from a DeviceKeyStore, bound
 * to a machine name, a user number and an entropy string. Sealing with protect() and opening with
 * unprotect() must round-trip. Opening must fail under any other binding, on altered bytes, or
 * when no key exists. The desktop setup's fallback to a key file is also checked when no Secret
 * Service answers on the bus.
 */
#include "platform/device_key_protection.hpp"

#include <gtest/gtest.h>

#include <string>

#include "platform/file_device_key_store.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"

namespace vestrel {
namespace {

using test_support::ScopedEnv;
using test_support::TempDir;

// Callers pass the same entropy to protect and to unprotect. The "other entropy" case changes one
// letter and opening then fails.
constexpr std::string_view kEntropy = "0123456789abcdefghijkl";

std::span<const std::uint8_t> bytes_of(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

std::string text_of(const SecretBytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

class DeviceKeyProtectionTest : public ::testing::Test {
 protected:
  // Each call makes a new store object. Stores given the same name share one key file inside the
  // fixture's folder.
  std::shared_ptr<DeviceKeyStore> store(const char* name) {
    return std::make_shared<FileDeviceKeyStore>(dir_ / name);
  }
  TempDir dir_;
};

TEST_F(DeviceKeyProtectionTest, RoundTripsWithFreshNonces) {
  // Per the "elsewhere" labels below, the last two arguments name the computer and the user.
  const DeviceKeyProtection protection(store("device.key"), "machine-a", 1000);
  const std::string plaintext = R"({"access_token":"t"})";
  const auto first = protection.protect(bytes_of(plaintext), kEntropy);
  const auto second = protection.protect(bytes_of(plaintext), kEntropy);
  ASSERT_TRUE(first && second);
  // Sealed output is exactly 40 bytes longer than the input. For example, this 20-byte JSON seals
  // to 60 bytes.
  EXPECT_EQ(first->size(), 24 + plaintext.size() + 16);
  // Two seals of the same input differ, so each protect call draws fresh randomness.
  EXPECT_NE(*first, *second);
  const auto opened = protection.unprotect(*first, kEntropy);
  ASSERT_TRUE(opened);
  EXPECT_EQ(text_of(opened->plaintext), plaintext);
  EXPECT_FALSE(opened->protect_again);

  // Empty input still seals to the 40 bytes of overhead and opens back to nothing.
  const auto empty = protection.protect({}, kEntropy);
  ASSERT_TRUE(empty);
  ASSERT_TRUE(protection.unprotect(*empty, kEntropy));
  EXPECT_TRUE(protection.unprotect(*empty, kEntropy)->plaintext.empty());
}

TEST_F(DeviceKeyProtectionTest, OpensToNothingElsewhere) {
  const DeviceKeyProtection here(store("device.key"), "machine-a", 1000);
  const auto sealed = here.protect(bytes_of("tokens"), kEntropy);
  ASSERT_TRUE(sealed);

  const struct {
    const char* what;
    DeviceKeyProtection protection;
    std::string_view entropy;
  } elsewhere[] = {
      {"another user", DeviceKeyProtection(store("device.key"), "machine-a", 1001), kEntropy},
      {"another computer", DeviceKeyProtection(store("device.key"), "machine-b", 1000), kEntropy},
      {"another device key", DeviceKeyProtection(store("other.key"), "machine-a", 1000), kEntropy},
      {"other entropy", DeviceKeyProtection(store("device.key"), "machine-a", 1000), "0123456789abcdefghijkL"},
  };
  // Changing any one binding makes opening fail, so the sealed bytes are tied to all of them.
  for (const auto& c : elsewhere) EXPECT_FALSE(c.protection.unprotect(*sealed, c.entropy)) << c.what;

  // Flips one bit every 7 bytes. The 46-byte seal of "tokens" is hit at offsets 0, 7, … 42, and
  // every altered copy must be refused.
  for (std::size_t i = 0; i < sealed->size(); i += 7) {
    auto tampered = *sealed;
    tampered[i] ^= 0x01;
    EXPECT_FALSE(here.unprotect(tampered, kEntropy)) << "byte " << i;
  }
  EXPECT_FALSE(here.unprotect({}, kEntropy));
  // 39 bytes is one byte less than the overhead of even an empty seal, so it must be refused
  // before any decryption.
  EXPECT_FALSE(here.unprotect(std::span(*sealed).first(39), kEntropy));
}

TEST_F(DeviceKeyProtectionTest, WithoutAKeyGivesNothing) {
  // A folder at the key's path means the file store can neither find nor create a key.
  std::filesystem::create_directories(dir_ / "folder.key");
  const DeviceKeyProtection protection(store("folder.key"), "machine-a", 1000);
  EXPECT_FALSE(protection.protect(bytes_of("tokens"), kEntropy));
  // With no key, even a 64-byte zero buffer just fails; nothing is made to open it.
  EXPECT_FALSE(protection.unprotect(std::vector<std::uint8_t>(64), kEntropy));
}

// With no Secret Service on the bus the desktop protection keeps its key in the configuration
// folder. The bus address points at nothing, so a Secret Service on this machine is not asked.
TEST_F(DeviceKeyProtectionTest, DesktopProtectionFallsBackToTheKeyFile) {
  ScopedEnv env;
  // The bus address names a socket path that does not exist.
  env.set("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (dir_ / "no-bus").string());
  env.set("XDG_CONFIG_HOME", (dir_ / "config").string());
  const auto protection = desktop_user_data_protection();
  const auto sealed = protection->protect(bytes_of("tokens"), kEntropy);
  ASSERT_TRUE(sealed);
  EXPECT_TRUE(std::filesystem::is_regular_file(dir_ / "config/Vestrel/device.key"));
  // A second protection object opens the data too, so the key is read back from the file, not held
  // by the first object.
  const auto opened = desktop_user_data_protection()->unprotect(*sealed, kEntropy);
  ASSERT_TRUE(opened);
  EXPECT_EQ(text_of(opened->plaintext), "tokens");
}

}  // namespace
}  // namespace vestrel
