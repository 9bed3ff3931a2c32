#pragma once
// The texts of the settings page that depend on state: the version row by the update's status,
// the sign-out confirmation by the number of changes not yet on the server, and the word that
// confirms deleting the account.
#include <cstdint>
#include <string>
#include <string_view>

#include "app/update_status.hpp"

namespace vestrel::ui {

inline constexpr std::string_view kDeleteConfirmWord = "EXCLUIR";
inline constexpr std::string_view kAutostartFailedToast = "Não foi possível alterar a inicialização.";
inline constexpr std::string_view kSiteHost = "vestrel.app";
inline constexpr std::string_view kSiteAddress = "https://vestrel.app/";

// "Vestrel 1.0.0", or "Vestrel 1.0.0 · " followed by the status text.
[[nodiscard]] std::string version_subtitle(const UpdateStatus& status);

// What the version row offers on its right.
enum class VersionAction {
  Check,    // "Procurar atualizações"
  Wait,     // a spinner: a check or a download is running
  Install,  // "Atualizar e reiniciar"
};
[[nodiscard]] VersionAction version_action(const UpdateStatus& status);

struct ConfirmTexts {
  std::string title;
  std::string body;
};
// The sign-out dialog for `unsynced` events not yet confirmed by the server.
[[nodiscard]] ConfirmTexts sign_out_texts(std::uint64_t unsynced);

// Exactly the seven bytes "EXCLUIR": nothing trimmed, no case folding.
[[nodiscard]] bool delete_word_matches(std::string_view typed);

}  // namespace vestrel::ui
