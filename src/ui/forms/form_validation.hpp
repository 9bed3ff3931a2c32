#pragma once
// The checks that turn the account forms' "Serviço", "Conta" and "Sites" texts into values the
// vault core accepts, or into the one message the form shows. Pure functions.
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace vestrel::ui {

inline constexpr std::string_view kIssuerOrLabelNeeded = "Informe o serviço ou a conta.";
inline constexpr std::string_view kTextTooLong = "Texto muito longo.";
inline constexpr std::string_view kCheckSites = "Verifique os sites informados.";

struct IssuerLabel {
  std::string issuer;
  std::string label;
  bool operator==(const IssuerLabel&) const = default;
};

// Both texts trimmed of Unicode white space; at least one must remain, and each at most 256
// characters (scalar values, not bytes).
[[nodiscard]] std::expected<IssuerLabel, std::string_view> validate_issuer_label(std::string_view issuer,
                                                                                 std::string_view label);

// The site names parse_domains finds, in its order: at most 32, each at most 253 characters,
// dot-separated labels that are non-empty and hold only letters, digits (any script) and "-".
// No sites at all is fine. Every failure gives kCheckSites.
[[nodiscard]] std::expected<std::vector<std::string>, std::string_view> validate_domains(std::string_view sites);

}  // namespace vestrel::ui
