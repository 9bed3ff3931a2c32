#pragma once
// Why a change made on this computer was refused; the codes are fixed.
#include <cstdint>
#include <string_view>

namespace vestrel {

enum class [[nodiscard]] SaveError : std::uint8_t {
  InvalidFields = 0,  // a field breaks the account rules
  NotFound = 1,       // the account is not in the model
  VaultLocked = 2,    // no vault key
  TooLarge = 3,       // the sealed record is over 65,536 bytes
  SaveFailed = 4,     // "vault.json" could not be written, or an event id is already stored
};

// The words the screens show for each refusal.
std::string_view save_error_text(SaveError error);

}  // namespace vestrel
