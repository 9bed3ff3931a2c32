#include "platform/device_key_choice.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/device_key_protection.hpp"
#include "support/fake_key_store.hpp"

namespace vestrel {
namespace {

using test_support::FakeKeyStore;

std::span<const std::uint8_t> bytes_of(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// A keyring and a key file in a given state; a "Found" state starts with a key of its own.
struct Stores {
  Stores(KeyState keyring_state, KeyState file_state)
      : keyring(std::make_shared<FakeKeyStore>(keyring_state)), file(std::make_shared<FakeKeyStore>(file_state)) {
    if (keyring_state == KeyState::Found) keyring->hold_random_key();
    if (file_state == KeyState::Found) file->hold_random_key();
  }
  DeviceKeyChoice choice() const { return DeviceKeyChoice(keyring, file); }

  std::shared_ptr<FakeKeyStore> keyring;
  std::shared_ptr<FakeKeyStore> file;
};

enum class Chosen { Keyring, File, NewKeyringKey, NewFileKey, None };

// Which key protects the user's data for each state of the two stores. A key is made only when
// none exists anywhere the program can see, and never in a file while a keyring is there.
TEST(DeviceKeyChoice, ProtectsWithTheKeyThatExists) {
  using enum KeyState;
  const struct {
    const char* what;
    KeyState keyring, file;
    Chosen chosen;
  } cases[] = {
      {"keyring key readable, no file", Found, Missing, Chosen::Keyring},
      {"both keys readable: the keyring's", Found, Found, Chosen::Keyring},
      {"keyring locked, file key exists", Locked, Found, Chosen::File},
      {"keyring locked, no file key: none made", Locked, Missing, Chosen::None},
      {"keyring unlocked without a key, file key exists", Missing, Found, Chosen::File},
      {"keyring unlocked, no key anywhere", Missing, Missing, Chosen::NewKeyringKey},
      {"no keyring, file key exists", Unavailable, Found, Chosen::File},
      {"no keyring, no key anywhere", Unavailable, Missing, Chosen::NewFileKey},
      {"no keyring, key file refused", Unavailable, Unavailable, Chosen::None},
      {"keyring locked, key file refused", Locked, Unavailable, Chosen::None},
  };
  for (const auto& c : cases) {
    Stores stores(c.keyring, c.file);
    const auto old_keyring = stores.keyring->key();
    const auto old_file = stores.file->key();
    const auto key = stores.choice().protecting_key();
    switch (c.chosen) {
      case Chosen::Keyring: EXPECT_EQ(key, old_keyring) << c.what; break;
      case Chosen::File: EXPECT_EQ(key, old_file) << c.what; break;
      case Chosen::NewKeyringKey:
        ASSERT_TRUE(key) << c.what;
        EXPECT_EQ(key, stores.keyring->key()) << c.what;
        break;
      case Chosen::NewFileKey:
        ASSERT_TRUE(key) << c.what;
        EXPECT_EQ(key, stores.file->key()) << c.what;
        break;
      case Chosen::None: EXPECT_FALSE(key) << c.what; break;
    }
    EXPECT_EQ(stores.keyring->keys_made(), c.chosen == Chosen::NewKeyringKey ? 1 : 0) << c.what;
    EXPECT_EQ(stores.file->keys_made(), c.chosen == Chosen::NewFileKey ? 1 : 0) << c.what;
    // Opening never makes a key, and offers the protecting key first.
    Stores again(c.keyring, c.file);
    const auto opening = again.choice().opening_keys();
    EXPECT_EQ(again.keyring->keys_made() + again.file->keys_made(), 0) << c.what;
    const auto chosen = again.choice().protecting_key();
    if (!opening.empty() && (c.chosen == Chosen::Keyring || c.chosen == Chosen::File)) {
      EXPECT_EQ(opening.front(), chosen) << c.what;
    }
  }
}

// The session must open whichever key it was saved under, whatever state the keyring is in at
// the next start, and move under the keyring's key once that can be read.
TEST(DeviceKeyChoice, DataOpensAcrossKeyringStates) {
  Stores stores(KeyState::Locked, KeyState::Found);
  stores.keyring->hold_random_key();
  stores.keyring->set_state(KeyState::Locked);
  const DeviceKeyProtection protection(stores.choice(), "machine-a", 1000);
  const std::string_view entropy = "0123456789abcdefghijkl";

  // Saved while the keyring was locked: under the file key.
  const auto under_file = protection.protect(bytes_of("tokens"), entropy);
  ASSERT_TRUE(under_file);
  auto opened = protection.unprotect(*under_file, entropy);
  ASSERT_TRUE(opened);
  EXPECT_FALSE(opened->protect_again) << "the file key is the one in use while the keyring is locked";

  // The keyring opens: the same bytes still open, and ask to be protected again.
  stores.keyring->set_state(KeyState::Found);
  opened = protection.unprotect(*under_file, entropy);
  ASSERT_TRUE(opened);
  EXPECT_EQ(std::string(opened->plaintext.begin(), opened->plaintext.end()), "tokens");
  EXPECT_TRUE(opened->protect_again);
  const auto under_keyring = protection.protect(opened->plaintext, entropy);
  ASSERT_TRUE(under_keyring);
  opened = protection.unprotect(*under_keyring, entropy);
  ASSERT_TRUE(opened);
  EXPECT_FALSE(opened->protect_again);

  // Locked again at the next start: the keyring-protected bytes cannot open now (nothing is
  // made), and open once it unlocks.
  stores.keyring->set_state(KeyState::Locked);
  EXPECT_FALSE(protection.unprotect(*under_keyring, entropy));
  stores.keyring->set_state(KeyState::Found);
  EXPECT_TRUE(protection.unprotect(*under_keyring, entropy));
  EXPECT_EQ(stores.keyring->keys_made() + stores.file->keys_made(), 0);
}

}  // namespace
}  // namespace vestrel
