/*
 * Maps each hash to its upper-case name and back; parsing accepts exactly the names algorithm_name
 * returns.
 */
#include "core/otp/otp_algorithm.hpp"

namespace vestrel {

std::string_view algorithm_name(OtpAlgorithm algorithm) {
  switch (algorithm) {
    case OtpAlgorithm::Sha256: return "SHA256";
    case OtpAlgorithm::Sha512: return "SHA512";
    // Sha1, and any value outside the three enumerators, takes the name after the switch.
    case OtpAlgorithm::Sha1: break;
  }
  return "SHA1";
}

std::optional<OtpAlgorithm> parse_algorithm_name(std::string_view text) {
  for (auto algorithm : {OtpAlgorithm::Sha1, OtpAlgorithm::Sha256, OtpAlgorithm::Sha512}) {
    if (text == algorithm_name(algorithm)) return algorithm;
  }
  return std::nullopt;
}

}  // namespace vestrel
