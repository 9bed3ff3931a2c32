#pragma once
// The account records of the model and of drafts before they become events.
#include <cstdint>
#include <string>
#include <vector>

#include "base/secret_bytes.hpp"
#include "core/otp/otp_algorithm.hpp"
#include "core/otp/totp.hpp"
#include "core/uuid/uuid.hpp"

namespace vestrel {

// The fields of an account before it exists, from the add form or an import.
struct AccountDraft {
  std::string issuer;
  std::string label;
  SecretBytes secret;
  std::vector<std::string> domains;
  std::uint32_t digits = 6;
  std::uint32_t period = 30;
  OtpAlgorithm algorithm = OtpAlgorithm::Sha1;

  bool operator==(const AccountDraft&) const = default;
};

// One TOTP account of the model.
struct Account {
  Uuid id;
  std::string issuer;
  std::string label;
  SecretBytes secret;
  std::vector<std::string> domains;
  std::uint32_t digits = 6;
  std::uint32_t period = 30;
  OtpAlgorithm algorithm = OtpAlgorithm::Sha1;
  bool favorite = false;

  std::string current_code(std::int64_t unix_time) const {
    return totp_code(secret, algorithm, digits, period, unix_time);
  }
  // The one-line name: "issuer (label)" when both are non-empty, else the issuer when it is
  // non-empty, else the label (possibly empty). The texts are taken as stored: a label of spaces
  // is not empty.
  std::string display_name() const {
    if (!issuer.empty() && !label.empty()) return issuer + " (" + label + ")";
    if (!issuer.empty()) return issuer;
    return label;
  }
  bool operator==(const Account&) const = default;
};

}  // namespace vestrel
