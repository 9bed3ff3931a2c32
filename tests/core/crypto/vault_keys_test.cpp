/*
 * Tests the vault key code end to end: derive_password_key turns a password and KdfParams into a
 * 32-byte key or refuses the parameters, create_vault_keys_task makes a vault key, a recovery key
 * and the WrappedVaultKeys holding both wraps, and the unlock functions open those wraps again by
 * password or by recovery key text. The fixture creates the keys once per suite, and later tests
 * read that shared CreatedKeys or change a copy of it. The last test checks the JSON forms of the
 * wrapped keys and of KdfParams, and the differs comparison.
 */
#include "core/async/unlock_vault_key_task.hpp"
#include "core/crypto/vault_keys.hpp"

#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>

#include "core/encoding/base32.hpp"
#include "support/hex.hpp"

namespace vestrel {
namespace {

using test::bytes_of;
using test::to_hex;

// Two fixed users; unlocking with kOtherUser shows that a wrap made for kUser does not open under
// another user id.
const Uuid kUser = *Uuid::parse("7b0e4a3c-2f55-4d1e-9c63-1a2b3c4d5e6f");
const Uuid kOtherUser = *Uuid::parse("11111111-2222-4333-8444-555555555555");

// Builds Argon2id parameters at the lowest cost the limits accept, one pass and 8'388'608 bytes (8
// MiB), so known-answer cases stay fast; the salt is the raw bytes of the given text.
KdfParams cheap(std::string_view salt, std::int64_t ops = 1, std::int64_t mem = 8'388'608) {
  return {"argon2id13", bytes_of(salt), ops, mem};
}

// Known answers computed by the reference implementation (Debian's `argon2` tool), one lane,
// 32-byte output.
TEST(PasswordKey, Argon2idKnownAnswers) {
  struct Case {
    std::string password;
    KdfParams params;
    std::string hex;
  };
  const std::vector<Case> cases = {
      {"correct horse", cheap("saltsaltsaltsalt"), "ba529c8fa549efc44dc274bf309333cbcee5f09609286c4d319eb2ce071ec7a3"},
      {"correct horse", cheap("saltsaltsaltsalt", 2), "c1b14ee8731a49fcfeabec627476b80241e2d95483b568deb05485adef4e70b0"},
      {"caf\xc3\xa9", cheap("0123456789abcdef"), "82312f8683694c841a26bbdda163ee5fd13692b1b258ef6cce8eb2b3c39b1b51"},
      // The same password typed with a combining accent normalises to the precomposed form.
      {"cafe\xcc\x81", cheap("0123456789abcdef"), "82312f8683694c841a26bbdda163ee5fd13692b1b258ef6cce8eb2b3c39b1b51"},
      // 1,023 bytes above 8 MiB still gives a memory cost of 8,192 KiB.
      {"caf\xc3\xa9", cheap("0123456789abcdef", 1, 8'388'608 + 1023),
       "82312f8683694c841a26bbdda163ee5fd13692b1b258ef6cce8eb2b3c39b1b51"},
      {"caf\xc3\xa9", cheap("0123456789abcdef", 1, 8'388'608 + 1024),
       "e9d109fe68e28faf9d0f1346bf8cd8b656787c4666f9a6d502e5958637d6fd65"},
  };
  for (const auto& c : cases) {
    // The failure message names the password and the memlimit, so a failing case can be found in
    // the table.
    const auto key = derive_password_key(c.password, c.params);
    ASSERT_TRUE(key.has_value()) << c.password;
    EXPECT_EQ(to_hex(key->span()), c.hex) << c.password << " mem " << c.params.memlimit;
  }
  // A trailing space changes the derived key, so the password is not trimmed, even though the
  // combining-accent case shows it is Unicode-normalised; only the first byte of each key is
  // compared.
  EXPECT_NE(derive_password_key("correct horse ", cheap("saltsaltsaltsalt"))->span()[0],
            derive_password_key("correct horse", cheap("saltsaltsaltsalt"))->span()[0]);
}

TEST(PasswordKey, ParameterLimits) {
  struct Case {
    KdfParams params;
    bool accepted;
  };
  // The cases mark the edges: opslimit 0 and 11 are refused while 1 and 10 pass; memlimit one byte
  // under 8 MiB and one byte over 1 GiB (1'073'741'825) are refused; salts of 15 and 17 bytes are
  // refused while 16 passes; and the algorithm name is matched with its case.
  const std::vector<Case> cases = {
      {cheap("saltsaltsaltsalt", 0), false},
      {cheap("saltsaltsaltsalt", 11), false},
      {cheap("saltsaltsaltsalt", 1, 8'388'607), false},
      {cheap("saltsaltsaltsalt", 1, 1'073'741'825), false},
      {cheap("saltsaltsaltsal"), false},
      {cheap("saltsaltsaltsalt!"), false},
      {{"Argon2id13", bytes_of("saltsaltsaltsalt"), 1, 8'388'608}, false},
      {cheap("saltsaltsaltsalt", 1, 8'388'608), true},
      {cheap("saltsaltsaltsalt", 10, 8'388'608), true},
  };
  for (const auto& c : cases) {
    const auto key = derive_password_key("pw", c.params);
    EXPECT_EQ(key.has_value(), c.accepted) << c.params.opslimit << " " << c.params.memlimit;
    if (!key) {
      // Each refusal in this table is reported as CryptoError::Unsupported rather than an error
      // per limit.
      EXPECT_EQ(key.error(), CryptoError::Unsupported);
    }
  }
}

// Creation runs Argon2id at 64 MiB once for the whole suite.
class VaultKeys : public ::testing::Test {
 protected:
  // Runs the real creation once at its 64 MiB cost and moves the result into a heap object that
  // the suite's tests share.
  static void SetUpTestSuite() { created_ = new CreatedKeys(std::move(create_vault_keys_task(SecretText("s3nha mestra"), kUser).value())); }
  static void TearDownTestSuite() {
    delete created_;
    created_ = nullptr;
  }
  // Owned by the suite: made in SetUpTestSuite, deleted and set back to null in TearDownTestSuite;
  // tests that need a changed wrap copy it first.
  static CreatedKeys* created_;
};
CreatedKeys* VaultKeys::created_ = nullptr;

TEST_F(VaultKeys, CreationParameters) {
  const auto& kdf = created_->wrapped.password_kdf;
  EXPECT_EQ(kdf.alg, "argon2id13");
  EXPECT_EQ(kdf.salt.size(), 16u);
  // Creation uses opslimit 3 and 64 MiB (67'108'864 bytes), well above the cheap test parameters,
  // with a 16-byte salt.
  EXPECT_EQ(kdf.opslimit, 3);
  EXPECT_EQ(kdf.memlimit, 67'108'864);
  EXPECT_FALSE(created_->vault_key == created_->recovery_key);
  // The password-purpose associated data is held at 59 bytes; this data is authenticated with each
  // wrap, so a change to its layout would stop existing wraps from opening.
  EXPECT_EQ(wrap_associated_data(WrapPurpose::Password, kUser).size(), 59u);
}

TEST_F(VaultKeys, UnlockWithPassword) {
  const auto right = unlock_with_password_task(SecretText("s3nha mestra"), created_->wrapped, kUser);
  ASSERT_TRUE(right.has_value());
  EXPECT_TRUE(*right == created_->vault_key);
  // One changed letter and a different user id both fail as WrongPassword, since the user id is
  // part of the associated data the wrap is bound to.
  EXPECT_EQ(unlock_with_password_task(SecretText("s3nha mestrA"), created_->wrapped, kUser).error(), UnlockError::WrongPassword);
  EXPECT_EQ(unlock_with_password_task(SecretText("s3nha mestra"), created_->wrapped, kOtherUser).error(), UnlockError::WrongPassword);
  auto unsupported = created_->wrapped;
  // An opslimit of 11 is outside the range derive_password_key accepts, so the unlock reports
  // Unsupported instead of WrongPassword.
  unsupported.password_kdf.opslimit = 11;
  EXPECT_EQ(unlock_with_password_task(SecretText("s3nha mestra"), unsupported, kUser).error(), UnlockError::Unsupported);
}

TEST_F(VaultKeys, UnlockWithRecoveryKeyInAnyForm) {
  // 32 bytes take 52 base32 symbols ((32*8+4)/5), so the other 12 characters of the 64-character
  // text are the dashes the bare form drops.
  const std::string grouped(format_recovery_key(created_->recovery_key).view());
  ASSERT_EQ(grouped.size(), 64u);
  // Builds three variants of the formatted key: lower case, dashes turned into spaces, and no
  // separators at all; all four must unlock the same vault key.
  std::string lower = grouped, spaced = grouped, bare;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (char& c : spaced) c = c == '-' ? ' ' : c;
  for (char c : grouped) {
    if (c != '-') bare += c;
  }
  for (const auto& text : {grouped, lower, spaced, bare}) {
    const auto key = unlock_with_recovery_key(text, created_->wrapped, kUser);
    ASSERT_TRUE(key.has_value()) << text;
    EXPECT_TRUE(*key == created_->vault_key);
  }
  // 51 symbols carry 255 bits, which decode to 31 bytes, so the key has the wrong length and the
  // result is Unsupported, not WrongRecoveryKey; empty text has no symbols and is Unsupported too.
  EXPECT_EQ(unlock_with_recovery_key(bare.substr(0, 51), created_->wrapped, kUser).error(), UnlockError::Unsupported);
  EXPECT_EQ(unlock_with_recovery_key("", created_->wrapped, kUser).error(), UnlockError::Unsupported);
  // A well-formed key that fails to open the wrap, whether the user id differs or the key is
  // another one, gives WrongRecoveryKey.
  EXPECT_EQ(unlock_with_recovery_key(bare, created_->wrapped, kOtherUser).error(), UnlockError::WrongRecoveryKey);
  // A Key32 other than the created recovery key, given as bare base32 text.
  const Key32 stranger;
  EXPECT_EQ(unlock_with_recovery_key(base32_encode(stranger.span()), created_->wrapped, kUser).error(),
            UnlockError::WrongRecoveryKey);
}

TEST_F(VaultKeys, WrappedPlaintextOfWrongLengthIsUnsupported) {
  auto keys = created_->wrapped;
  // Seals 31 bytes with the real recovery key and the matching associated data, so the wrap opens
  // but holds no 32-byte vault key; that case is reported as Unsupported, apart from a wrong key.
  keys.wrapped_by_recovery = SealedBlob::seal(created_->recovery_key.span(), std::vector<std::uint8_t>(31, 1),
                                              as_bytes(wrap_associated_data(WrapPurpose::Recovery, kUser)));
  EXPECT_EQ(unlock_with_recovery_key(format_recovery_key(created_->recovery_key).view(), keys, kUser).error(),
            UnlockError::Unsupported);
}

TEST_F(VaultKeys, NewRecoveryKeyKeepsPasswordWrap) {
  // Rewrapping leaves the password wrap and its KDF parameters as they were, so the master
  // password keeps working, while the old recovery key no longer opens the new recovery wrap.
  const auto fresh = rewrap_with_new_recovery_key(created_->vault_key, created_->wrapped, kUser);
  EXPECT_EQ(fresh.wrapped.wrapped_by_password, created_->wrapped.wrapped_by_password);
  EXPECT_EQ(fresh.wrapped.password_kdf, created_->wrapped.password_kdf);
  EXPECT_TRUE(*unlock_with_recovery_key(format_recovery_key(fresh.recovery_key).view(), fresh.wrapped, kUser) ==
              created_->vault_key);
  EXPECT_EQ(unlock_with_recovery_key(format_recovery_key(created_->recovery_key).view(), fresh.wrapped, kUser)
                .error(),
            UnlockError::WrongRecoveryKey);
}

TEST_F(VaultKeys, UnlockTaskOnThePool) {
  asio::io_context io;
  // One worker thread, so the three unlocks run one after another on the pool while their
  // coroutines wait on io.
  asio::thread_pool pool(1);
  std::vector<UnlockKeyResult> results;
  auto run = [&](UnlockMethod method, std::string typed) -> asio::awaitable<void> {
    results.push_back(co_await unlock_vault_key_task(pool, method, SecretText(typed), created_->wrapped, kUser));
  };
  asio::co_spawn(io, run(UnlockMethod::MasterPassword, "s3nha mestra"), asio::detached);
  asio::co_spawn(io, run(UnlockMethod::MasterPassword, "wrong"), asio::detached);
  const std::string recovery_text(format_recovery_key(created_->recovery_key).view());
  asio::co_spawn(io, run(UnlockMethod::RecoveryKey, recovery_text), asio::detached);
  io.run();
  pool.join();
  ASSERT_EQ(results.size(), 3u);
  // Outcomes are counted rather than read by position, so the test does not depend on the order in
  // which the coroutines finish.
  int keys = 0, wrong = 0;
  for (const auto& r : results) {
    if (r.has_value()) {
      EXPECT_TRUE(*r == created_->vault_key);
      ++keys;
    } else {
      EXPECT_EQ(r.error(), UnlockError::WrongPassword);
      ++wrong;
    }
  }
  // The right password and the recovery key both give the vault key; the wrong password is the one
  // failure.
  EXPECT_EQ(keys, 2);
  EXPECT_EQ(wrong, 1);
}

TEST_F(VaultKeys, JsonFormsAndDiffers) {
  std::string compact;
  WrappedVaultKeys::write_json(created_->wrapped, compact);
  // write_json emits a fixed member order: wrapped_by_password, then password_kdf with alg, salt,
  // opslimit and memlimit, then wrapped_by_recovery.
  EXPECT_EQ(compact.rfind("{\"wrapped_by_password\":{\"alg\":", 0), 0u);
  EXPECT_NE(compact.find(",\"password_kdf\":{\"alg\":\"argon2id13\",\"salt\":\""), std::string::npos);
  EXPECT_NE(compact.find("\",\"opslimit\":3,\"memlimit\":67108864},\"wrapped_by_recovery\":{"), std::string::npos);
  const auto back = WrappedVaultKeys::read_json_text(compact);
  ASSERT_TRUE(back.has_value());
  EXPECT_FALSE(WrappedVaultKeys::differs(*back, created_->wrapped));
  // to_json_value builds a Json value whose dump lists keys alphabetically, unlike the
  // hand-ordered compact writer.
  EXPECT_EQ(KdfParams::to_json_value(created_->wrapped.password_kdf).dump().rfind(
                "{\"alg\":\"argon2id13\",\"memlimit\":67108864,\"opslimit\":3,\"salt\":\"", 0),
            0u);

  // The database prints JSON columns with spaces and its own key order; the reader takes it.
  const auto relaxed = WrappedVaultKeys::read_json_text(Json::parse(compact).dump(1));
  ASSERT_TRUE(relaxed.has_value());
  EXPECT_FALSE(WrappedVaultKeys::differs(*relaxed, created_->wrapped));

  // Applies one change to a copy of the shared keys and reports whether differs notices it; the
  // cases below touch the salt, a nonce byte, the version and the ciphertext length.
  auto changed = [&](auto change) {
    WrappedVaultKeys copy = created_->wrapped;
    change(copy);
    return WrappedVaultKeys::differs(copy, created_->wrapped);
  };
  EXPECT_TRUE(changed([](WrappedVaultKeys& k) { k.password_kdf.salt[0] ^= 1; }));
  EXPECT_TRUE(changed([](WrappedVaultKeys& k) { k.wrapped_by_recovery.nonce[3] ^= 1; }));
  EXPECT_TRUE(changed([](WrappedVaultKeys& k) { k.wrapped_by_password.v = 2; }));
  EXPECT_TRUE(changed([](WrappedVaultKeys& k) { k.wrapped_by_password.ct.push_back(0); }));
  EXPECT_FALSE(changed([](WrappedVaultKeys&) {}));

  // A wrapped_by_password object with no members is refused.
  EXPECT_FALSE(WrappedVaultKeys::read_json_text(R"({"wrapped_by_password":{}})").has_value());
  const auto missing = KdfParams::read_json_text(R"({"alg":"argon2id13","opslimit":1,"memlimit":1})");
  ASSERT_FALSE(missing.has_value());
  // The read fails on the missing salt, and the error description names that member in backticks.
  EXPECT_NE(missing.error().description.find("`salt`"), std::string::npos);
  // The reader also takes a four-element array form, and it does not apply derive_password_key's
  // limits: a memlimit of 2 reads without error.
  EXPECT_TRUE(KdfParams::read_json_text(R"(["argon2id13","QQ==",1,2])").has_value());
}

}  // namespace
}  // namespace vestrel
