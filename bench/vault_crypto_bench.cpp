// Codes, sealing and key derivation, each beside the bare library call it wraps.
#include <benchmark/benchmark.h>
#include <sodium.h>

#include "core/crypto/sealed_blob.hpp"
#include "core/crypto/vault_keys.hpp"
#include "core/otp/totp.hpp"

namespace vestrel {
namespace {

// A fixed key and a 300-byte event shared by the seal and open benchmarks and their bare libsodium
// counterparts.
const std::vector<std::uint8_t> kKey(32, 0x11);
const std::vector<std::uint8_t> kEvent(300, 'e');
// Associated data in the same "uuid|uuid" shape that vault_store_bench builds from owner and event
// id.
const std::string kAd = "7b0e4a3c-2f55-4d1e-9c63-1a2b3c4d5e6f|01890a5d-ac96-774b-bcce-b302099a8057";

void BM_TotpCode(benchmark::State& state) {
  // Arguments 0, 1 and 2 become OtpAlgorithm values in the order the argument name lists.
  const auto algorithm = static_cast<OtpAlgorithm>(state.range(0));
  const std::vector<std::uint8_t> secret(20, 0x5A);
  std::int64_t t = 1'700'000'000;
  // t advances 30 seconds per call, so each iteration computes the code of a new time step.
  for (auto _ : state) benchmark::DoNotOptimize(totp_code(secret, algorithm, 6, 30, t += 30));
}
BENCHMARK(BM_TotpCode)->Arg(0)->Arg(1)->Arg(2)->ArgNames({"sha1_256_512"});

void BM_SealEvent(benchmark::State& state) {
  const std::span<const std::uint8_t, 32> key(kKey.data(), 32);
  for (auto _ : state) benchmark::DoNotOptimize(SealedBlob::seal(key, kEvent, as_bytes(kAd)));
}
BENCHMARK(BM_SealEvent);

void BM_BareSodiumSeal(benchmark::State& state) {
  // 16 more bytes than the plaintext for the Poly1305 tag the cipher appends.
  std::vector<std::uint8_t> ct(kEvent.size() + 16);
  std::uint8_t nonce[24];
  for (auto _ : state) {
    // Drawing a fresh 24-byte nonce each time keeps the cost of randomness in the bare figure.
    randombytes_buf(nonce, sizeof nonce);
    unsigned long long len = 0;
    crypto_aead_xchacha20poly1305_ietf_encrypt(ct.data(), &len, kEvent.data(), kEvent.size(),
                                               reinterpret_cast<const unsigned char*>(kAd.data()), kAd.size(), nullptr,
                                               nonce, kKey.data());
    benchmark::DoNotOptimize(ct.data());
  }
}
BENCHMARK(BM_BareSodiumSeal);

void BM_OpenEvent(benchmark::State& state) {
  const std::span<const std::uint8_t, 32> key(kKey.data(), 32);
  // Sealed once outside the loop, so only opening is timed.
  const auto blob = SealedBlob::seal(key, kEvent, as_bytes(kAd));
  for (auto _ : state) benchmark::DoNotOptimize(SealedBlob::open(blob, key, as_bytes(kAd)));
}
BENCHMARK(BM_OpenEvent);

void BM_BareSodiumOpen(benchmark::State& state) {
  const std::span<const std::uint8_t, 32> key(kKey.data(), 32);
  const auto blob = SealedBlob::seal(key, kEvent, as_bytes(kAd));
  std::vector<std::uint8_t> plain(kEvent.size());
  for (auto _ : state) {
    unsigned long long len = 0;
    const int rc = crypto_aead_xchacha20poly1305_ietf_decrypt(
        plain.data(), &len, nullptr, blob.ct.data(), blob.ct.size(), reinterpret_cast<const unsigned char*>(kAd.data()),
        kAd.size(), blob.nonce.data(), kKey.data());
    benchmark::DoNotOptimize(rc);
  }
}
BENCHMARK(BM_BareSodiumOpen);

void BM_Argon2idCreationParameters(benchmark::State& state) {
  // A 16-byte salt of 3s with the creation limits; each derivation is slow, hence only 3
  // iterations.
  const KdfParams params{"argon2id13", std::vector<std::uint8_t>(16, 3), kCreateOpsLimit, kCreateMemLimit};
  for (auto _ : state) benchmark::DoNotOptimize(derive_password_key("uma senha mestra longa", params));
}
BENCHMARK(BM_Argon2idCreationParameters)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace vestrel
