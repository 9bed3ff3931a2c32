#pragma once
// The limits on account fields typed or imported on this computer. Events from other devices are
// not held to them.
#include <cstddef>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "core/vault/save_error.hpp"

namespace vestrel {

inline constexpr std::size_t kMaxIssuerChars = 256;
inline constexpr std::size_t kMaxLabelChars = 256;
inline constexpr std::size_t kMaxDomains = 32;
inline constexpr std::size_t kMaxDomainChars = 253;

// Lengths in Unicode scalar values, not bytes; empty values are allowed. Fails with
// SaveError::InvalidFields.
[[nodiscard]] std::expected<void, SaveError> validate_account_fields(std::string_view issuer, std::string_view label,
                                                       const std::vector<std::string>& domains);

}  // namespace vestrel
