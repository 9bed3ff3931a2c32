#pragma once
// The local account changes made from the code list and its sheets: each checks the vault and
// the account, seals one event and stores it ("vault.json" is written before the model changes),
// and reports the outcome for DesktopApp::show_save_result.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/uuid/uuid.hpp"
#include "ui/mod/save_result.hpp"

namespace vestrel {
class OpenVault;
struct Account;
}  // namespace vestrel

namespace vestrel::ui {

// The account with `id`, or null when the vault or the account is gone.
[[nodiscard]] const Account* find_account(const std::optional<OpenVault>& vault, const Uuid& id);

// Replaces the account's issuer, label and sites (already trimmed and normalised).
[[nodiscard]] SaveOutcome rename_account(std::optional<OpenVault>& vault, const Uuid& id, const std::string& issuer,
                                         const std::string& label, const std::vector<std::string>& domains);
// Removes the account on every device.
[[nodiscard]] SaveOutcome delete_account(std::optional<OpenVault>& vault, const Uuid& id);
// Marks or unmarks the account as a favourite.
[[nodiscard]] SaveOutcome set_favorite(std::optional<OpenVault>& vault, const Uuid& id, bool favorite);

}  // namespace vestrel::ui
