#include "platform/device_key_protection.hpp"

#include <sodium.h>
#include <unistd.h>

#include "core/crypto/sodium_init.hpp"
#include "platform/file_device_key_store.hpp"
#include "platform/machine_id.hpp"
#include "platform/secret_service_key_store.hpp"

namespace vestrel {
namespace {

constexpr std::size_t kNonceBytes = crypto_aead_xchacha20poly1305_ietf_NPUBBYTES;
constexpr std::size_t kTagBytes = crypto_aead_xchacha20poly1305_ietf_ABYTES;

// The Secret Service when it gives a key, else the key file.
class DesktopDeviceKeyStore final : public DeviceKeyStore {
 public:
  std::optional<Key32> device_key() override {
    if (auto key = SecretServiceKeyStore{}.device_key()) return key;
    const auto path = FileDeviceKeyStore::default_path();
    if (!path) return std::nullopt;
    return FileDeviceKeyStore(*path).device_key();
  }
};

const unsigned char* bytes_of(std::string_view text) {
  return reinterpret_cast<const unsigned char*>(text.data());
}

}  // namespace

DeviceKeyProtection::DeviceKeyProtection(std::shared_ptr<DeviceKeyStore> keys, std::string machine_id,
                                         std::uint32_t user_id)
    : keys_(std::move(keys)), machine_id_(std::move(machine_id)), user_id_(user_id) {
  ensure_sodium();
}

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
  const auto key = keys_->device_key();
  if (!key) return std::nullopt;
  const std::string ad = associated_data(entropy);
  std::vector<std::uint8_t> out(kNonceBytes + plaintext.size() + kTagBytes);
  randombytes_buf(out.data(), kNonceBytes);
  unsigned long long written = 0;
  crypto_aead_xchacha20poly1305_ietf_encrypt(out.data() + kNonceBytes, &written, plaintext.data(), plaintext.size(),
                                             bytes_of(ad), ad.size(), nullptr, out.data(), key->data());
  return out;
}

std::optional<SecretBytes> DeviceKeyProtection::unprotect(std::span<const std::uint8_t> protected_bytes,
                                                          std::string_view entropy) const {
  if (protected_bytes.size() < kNonceBytes + kTagBytes) return std::nullopt;
  const auto key = keys_->device_key();
  if (!key) return std::nullopt;
  const std::string ad = associated_data(entropy);
  const auto sealed = protected_bytes.subspan(kNonceBytes);
  SecretBytes plaintext(sealed.size() - kTagBytes);
  unsigned long long length = 0;
  if (crypto_aead_xchacha20poly1305_ietf_decrypt(plaintext.data(), &length, nullptr, sealed.data(), sealed.size(),
                                                 bytes_of(ad), ad.size(), protected_bytes.data(), key->data()) != 0) {
    return std::nullopt;
  }
  return plaintext;
}

std::shared_ptr<const UserDataProtection> desktop_user_data_protection() {
  return std::make_shared<DeviceKeyProtection>(std::make_shared<DesktopDeviceKeyStore>(), machine_id(),
                                               static_cast<std::uint32_t>(::getuid()));
}

}  // namespace vestrel
