#pragma once
// The recovery key as the user sees it, and the printable kit file.
//
// Grouped key: the 32 key bytes in Base32 (upper case, no padding, 52 characters) cut into 13
// groups of 4 joined by "-". Display lines: 4 groups a line, joined by two spaces (4, 4, 4, 1).
//
// The kit is one HTML page in UTF-8: the built-in template with its three placeholders filled in
// a single pass over the template, so a placeholder-like text inside the e-mail stays as typed.
#include <chrono>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/secret_bytes.hpp"

namespace vestrel::ui {

extern const std::string_view kRecoveryKitTemplate;

inline constexpr std::string_view kKitCopiedToast = "Chave copiada. Cole num lugar seguro.";
inline constexpr std::string_view kKitSavedToast = "Kit salvo. Imprima ou guarde fora deste computador.";
inline constexpr std::string_view kKitSaveFailedToast = "Não foi possível salvar o kit.";
inline constexpr std::string_view kKitDialogTitle = "Salvar kit de recuperação";
inline constexpr std::string_view kKitFileName = "Kit de recuperação do Vestrel.html";
inline constexpr std::string_view kKitFilterName = "Página HTML";
inline constexpr std::string_view kKitFilterExtension = "html";

// "&" -> "&amp;", "<" -> "&lt;", ">" -> "&gt;", '"' -> "&quot;"; apostrophes stay.
[[nodiscard]] std::string escape_html(std::string_view text);

// The template with "{{EMAIL}}" (escaped), "{{KEY}}" and "{{DATE}}" filled. The page holds the
// key: it comes back in zero-filling storage.
[[nodiscard]] SecretBytes render_recovery_kit(std::string_view email, std::string_view grouped_key,
                                              std::string_view date);

// The 64-character grouped form of a 32-byte key, in zero-filling storage.
[[nodiscard]] SecretBytes grouped_recovery_key(std::span<const std::uint8_t, 32> key);

// The display lines of a grouped key: 4 groups a line, joined by two spaces. The caller wipes
// them once drawn.
[[nodiscard]] std::vector<std::string> recovery_key_lines(std::string_view grouped_key);

// The UTC calendar date of `now` as YYYY-MM-DD (1970-01-01 for an instant before 1970).
[[nodiscard]] std::string kit_date(std::chrono::system_clock::time_point now);

inline std::string_view as_text(const SecretBytes& bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

}  // namespace vestrel::ui
