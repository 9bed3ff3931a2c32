/*
 * Makes the PKCE verifier from 32 random bytes and derives its S256 challenge by hashing the
 * verifier's characters.
 */
#include "net/supabase/pkce.hpp"

#include <sodium.h>

#include <array>
#include <cstdint>

#include "base/random.hpp"
#include "base/sodium_init.hpp"
#include "core/encoding/base64.hpp"

namespace vestrel {

std::string pkce_challenge_for(std::string_view verifier) {
  // Sodium is initialised before hashing. The digest is 32 bytes, so the challenge is 43
  // characters long, the same length as the verifier.
  ensure_sodium();
  std::array<std::uint8_t, crypto_hash_sha256_BYTES> digest{};
  crypto_hash_sha256(digest.data(), reinterpret_cast<const unsigned char*>(verifier.data()), verifier.size());
  return base64url_encode_unpadded(digest);
}

PkcePair make_pkce_pair() {
  std::array<std::uint8_t, 32> seed{};
  fill_random(seed);
  PkcePair pair{base64url_encode_unpadded(seed), {}};
  pair.challenge = pkce_challenge_for(pair.verifier);
  return pair;
}

}  // namespace vestrel
