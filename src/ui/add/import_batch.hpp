#pragma once
// The import view's logic: which parts of an exported batch were read, the texts of its lines,
// and the import itself, which stores every chosen account or none with one write of
// "vault.json".
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "core/import/migration_link.hpp"
#include "core/import/scan_ingest.hpp"
#include "core/vault/open_vault.hpp"

namespace vestrel::ui {

using ExportParts = std::map<std::uint64_t, MigrationPart>;

// 0 without parts; else the larger of the largest declared part count and the largest part index
// read plus one, each capped at 100.
[[nodiscard]] std::uint64_t expected_part_count(const ExportParts& parts);

enum class PartLineTone { Success, Warning };
struct PartLine {
  std::string text;
  PartLineTone tone;
  bool operator==(const PartLine&) const = default;
};

// The line on the parts read, shown only when more than one part is expected.
[[nodiscard]] std::optional<PartLine> part_line(const ExportParts& parts);

// "{n} código(s) não suportado(s) (HOTP ou formato antigo).", when entries were left out.
[[nodiscard]] std::optional<std::string> unsupported_line(const ExportParts& parts);

// "Importar {k} código" / "códigos".
[[nodiscard]] std::string import_button_text(std::size_t selected);

// "{n} importado(s) · {m} já existia(m)".
[[nodiscard]] std::string import_summary_text(std::size_t imported, std::size_t already);

// What an import came to.
struct ImportNoVault {};                 // nothing to import into: nothing happens
struct ImportRefused {                   // nothing stored; the toast to post
  std::string toast;
};
struct ImportDone {                      // stored; the summary toast
  std::string summary;
};
using ImportOutcome = std::variant<ImportNoVault, ImportRefused, ImportDone>;

// Imports the selected rows into `vault` (none when no vault is loaded): every draft is checked
// first, drafts whose secret is in the vault or earlier in the list are skipped, and the rest go
// into the vault through one append (one write of "vault.json"), all or nothing.
[[nodiscard]] ImportOutcome import_selected(OpenVault* vault, std::span<const ImportRow> rows);

}  // namespace vestrel::ui
