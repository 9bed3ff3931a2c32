/*
 * Encrypts and decrypts user data with keys chosen by DeviceKeyChoice. protect seals under
 * protecting_key. unprotect tries each of opening_keys in order and reports whether a key other
 * than the first was needed. desktop_user_data_protection combines the keyring, the default key
 * file, this machine's id and the process's user id.
 */
#include "platform/device_key_protection.hpp"

#include <sodium.h>
#include <unistd.h>

#include "base/sodium_init.hpp"
#include "platform/file_device_key_store.hpp"
#include "platform/machine_id.hpp"
#include "platform/secret_service_key_store.hpp"

namespace vestrel {
namespace {

constexpr std::size_t kNonceBytes = crypto_aead_xchacha20poly1305_ietf_NPUBBYTES;
constexpr std::size_t kTagBytes = crypto_aead_xchacha20poly1305_ietf_ABYTES;

const unsigned char* bytes_of(std::string_view text) {
  return reinterpret_cast<const unsigned char*>(text.data());
}

}  // namespace

DeviceKeyProtection::DeviceKeyProtection(DeviceKeyChoice keys, std::string machine_id, std::uint32_t user_id)
    : keys_(std::move(keys)), machine_id_(std::move(machine_id)), user_id_(user_id) {
  // libsodium must be initialised before randombytes_buf and the AEAD calls run.
  ensure_sodium();
}

DeviceKeyProtection::DeviceKeyProtection(std::shared_ptr<DeviceKeyStore> keys, std::string machine_id,
                                         std::uint32_t user_id)
    : DeviceKeyProtection(DeviceKeyChoice(nullptr, std::move(keys)), std::move(machine_id), user_id) {}

// With entropy "x", machine id "m" and user 1000 this gives "x|m|1000"; changing any part makes
// decryption fail.
std::string DeviceKeyProtection::associated_data(std::string_view entropy) const {
  std::string ad(entropy);
  ad += '|';
  ad += machine_id_;
  ad += '|';
  ad += std::to_string(user_id_);
  return ad;
}

std::optional<std::vector<std::uint8_t>> DeviceKeyProtection::protect(std::span<const std::uint8_t> plaintext,
                                                                      std::string_view entropy) const {
  const auto key = keys_.protecting_key();
  if (!key) return std::nullopt;
  const std::string ad = associated_data(entropy);
  // Laid out as nonce, ciphertext, tag; ciphertext and plaintext have the same length, so 10 bytes
  // become 24 + 10 + 16 = 50.
  std::vector<std::uint8_t> out(kNonceBytes + plaintext.size() + kTagBytes);
  randombytes_buf(out.data(), kNonceBytes);
  unsigned long long written = 0;
  // The nullptr is libsodium's unused nsec argument; the nonce is read back from the start of out.
  crypto_aead_xchacha20poly1305_ietf_encrypt(out.data() + kNonceBytes, &written, plaintext.data(), plaintext.size(),
                                             bytes_of(ad), ad.size(), nullptr, out.data(), key->data());
  return out;
}

std::optional<UnprotectedBytes> DeviceKeyProtection::unprotect(std::span<const std::uint8_t> protected_bytes,
                                                               std::string_view entropy) const {
  // Less than nonce plus tag cannot hold a sealed message; exactly 40 bytes is an empty plaintext.
  if (protected_bytes.size() < kNonceBytes + kTagBytes) return std::nullopt;
  const std::vector<Key32> keys = keys_.opening_keys();
  const std::string ad = associated_data(entropy);
  const auto sealed = protected_bytes.subspan(kNonceBytes);
  for (std::size_t i = 0; i < keys.size(); ++i) {
    SecretBytes plaintext(sealed.size() - kTagBytes);
    unsigned long long length = 0;
    if (crypto_aead_xchacha20poly1305_ietf_decrypt(plaintext.data(), &length, nullptr, sealed.data(), sealed.size(),
                                                   bytes_of(ad), ad.size(), protected_bytes.data(),
                                                   keys[i].data()) == 0) {
      // The flag is true when a key after the first opened the data, that is, one other than the
      // key protect() would use now.
      return UnprotectedBytes{std::move(plaintext), i > 0};
    }
  }
  // Reached too when there are no keys at all, such as a locked keyring with no key file.
  return std::nullopt;
}

std::shared_ptr<const UserDataProtection> desktop_user_data_protection() {
  const auto key_file = FileDeviceKeyStore::default_path();
  std::shared_ptr<DeviceKeyStore> file_store;
  // Without a default path the choice has no file store and depends on the keyring alone.
  if (key_file) file_store = std::make_shared<FileDeviceKeyStore>(*key_file);
  return std::make_shared<DeviceKeyProtection>(
      DeviceKeyChoice(std::make_shared<SecretServiceKeyStore>(), std::move(file_store)), machine_id(),
      static_cast<std::uint32_t>(::getuid()));
}

}  // namespace vestrel
