#pragma once
// The PKCE pair of a sign-in code request (RFC 7636 with the S256 method).
#include <string>
#include <string_view>

namespace vestrel {

struct PkcePair {
  std::string verifier;   // 32 random bytes, URL-safe Base64 without padding: 43 characters
  std::string challenge;  // SHA-256 of the verifier's characters, written the same way
};

PkcePair make_pkce_pair();
std::string pkce_challenge_for(std::string_view verifier);

}  // namespace vestrel
