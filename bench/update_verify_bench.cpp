// Verifying a 100 MiB installer (SHA-256 digest against the manifest, then the Ed25519 signature
// over the signed message) beside the bare libsodium SHA-256 of the same bytes.
#include <benchmark/benchmark.h>
#include <sodium.h>

#include <array>
#include <vector>

#include "core/encoding/base64.hpp"
#include "core/encoding/hex.hpp"
#include "net/update/update_verify.hpp"

namespace {

using namespace vestrel;

// Built once through fixture(): a random installer, a fresh Ed25519 key pair, and a manifest whose
// hex SHA-256 and detached signature over update_signed_message are made with that pair, so each
// timed verify_installer call is expected to succeed.
struct Fixture {
  // 100 << 20 is 104,857,600 bytes.
  std::vector<std::uint8_t> installer = std::vector<std::uint8_t>(std::size_t{100} << 20);
  Manifest manifest;
  std::string public_key;

  Fixture() {
    // sodium_init returns a negative value on failure; no libsodium call below may run then.
    if (sodium_init() < 0) std::abort();
    randombytes_buf(installer.data(), installer.size());
    std::array<unsigned char, 32> pk{};
    std::array<unsigned char, 64> sk{};
    crypto_sign_keypair(pk.data(), sk.data());
    public_key = base64_encode(pk);
    manifest.version = "1.0.1";
    manifest.sha256 = bytes_to_lower_hex(sha256_of(installer));
    const std::string message = update_signed_message(manifest.version, manifest.sha256);
    std::array<unsigned char, 64> signature{};
    crypto_sign_detached(signature.data(), nullptr, reinterpret_cast<const unsigned char*>(message.data()),
                         message.size(), sk.data());
    manifest.signature = base64_encode(signature);
  }
};

// The static local builds the 100 MiB fixture on first use, which each benchmark does before its
// timed loop.
Fixture& fixture() {
  static Fixture f;
  return f;
}

void BM_BareSha256(benchmark::State& state) {
  auto& f = fixture();
  std::array<unsigned char, 32> digest{};
  for (auto _ : state) {
    crypto_hash_sha256(digest.data(), f.installer.data(), f.installer.size());
    benchmark::DoNotOptimize(digest);
  }
  // iterations times 104,857,600 bytes, so the output shows throughput beside the time per run.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * f.installer.size()));
}

void BM_VerifyInstaller(benchmark::State& state) {
  auto& f = fixture();
  for (auto _ : state) {
    auto verified = verify_installer(f.installer, f.manifest, f.public_key);
    if (!verified) state.SkipWithError("did not verify");
    benchmark::DoNotOptimize(verified);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * f.installer.size()));
}

BENCHMARK(BM_BareSha256)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_VerifyInstaller)->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace
