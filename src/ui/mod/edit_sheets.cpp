// The sheets over the code list: the host's frame step, the edit sheet and the delete
// confirmation.
#include <imgui.h>
#include <imgui_internal.h>

#include <utility>

#include "core/import/site_list.hpp"
#include "core/otp/account.hpp"
#include "core/text/utf8.hpp"
#include "ui/codes/account_text.hpp"
#include "ui/forms/form_validation.hpp"
#include "ui/mod/account_changes.hpp"
#include "ui/mod/desktop_app.hpp"
#include "ui/mod/modal_sheet.hpp"
#include "ui/theme/buttons.hpp"
#include "ui/theme/inputs.hpp"
#include "ui/theme/widget_paint.hpp"

namespace vestrel::ui {
namespace {

// Portuguese texts of the edit sheet and the results it reports. kDeleteGlyph is appended as UTF-8
// in front of the delete button's text.
constexpr std::string_view kEditTitle = "Editar código";
constexpr std::string_view kSavedText = "Alterações salvas.";
constexpr std::string_view kDeletedText = "Código apagado.";
constexpr std::string_view kNotFoundText = "Este código não existe mais.";
constexpr char32_t kDeleteGlyph = 0xE4A6;

// Gathers lambdas into one visitor, so std::visit calls the lambda whose parameter matches the
// variant's active alternative.
template <class... Fs>
struct Overloaded : Fs... {
  using Fs::operator()...;
};

// Puts the separator only between parts: {"a", "b", "c"} with ", " gives "a, b, c". One part comes
// back unchanged, and an empty vector gives an empty string.
std::string join(const std::vector<std::string>& parts, std::string_view separator) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += separator;
    out += parts[i];
  }
  return out;
}

void wrapped_text(Ui& ui, std::string_view text, float size, Color color) {
  show_label(ui, StyledText{std::string(text), size, color});
}

}  // namespace

EditSheetState EditSheetState::from_account(const Account& account) {
  EditSheetState state;
  state.account_id = account.id;
  state.issuer = account.issuer;
  state.label = account.label;
  // The stored domains are joined, split again by parse_domains and joined once more, so the field
  // shows the list in parse_domains' form. For example, {"a.com", "b.com"} gives "a.com, b.com".
  state.sites = join(parse_domains(join(account.domains, ", ")), ", ");
  return state;
}

void DesktopApp::show_open_sheet(Ui& ui, SharedUiState& shared, const Palette& palette) {
  // The sheet is moved out of `sheet` while it is drawn. If it stays open, it goes back. Otherwise
  // next_sheet takes its place, so closing one sheet can open another in the same step.
  std::optional<OpenSheet> open = std::exchange(sheet, std::nullopt);
  if (!open) return;
  // kind() is the variant's index, so going from the edit sheet to the delete confirmation counts
  // as a new kind, and the card is first measured unseen.
  const bool keep_open = show_modal_sheet(ui, palette, open->kind(), [&](bool& keep) {
    std::visit(Overloaded{
                   [&](EditSheetState& edit) { show_edit_sheet(ui, edit, shared, palette, keep); },
                   [&](ConfirmDelete& confirm) { show_delete_confirmation(ui, confirm, shared, palette, keep); },
                   [&](OpenSheet::Add& add) { show_add_sheet(ui, *add, shared, palette, keep); },
               },
               open->value);
  });
  if (keep_open) {
    sheet = std::move(open);
  } else {
    sheet = std::exchange(next_sheet, std::nullopt);
  }
}

// Replaces any open sheet with a fresh add state on the heap.
void DesktopApp::open_add_sheet() { sheet = OpenSheet{std::make_unique<AddSheetState>()}; }

void DesktopApp::show_edit_sheet(Ui& ui, EditSheetState& edit, SharedUiState& shared, const Palette& palette,
                                 bool& keep_open) {
  // The header's close button closes without saving, and the typed texts leave with the sheet.
  if (sheet_header(ui, palette, kEditTitle)) {
    keep_open = false;
    return;
  }
  add_space(8.0f);
  const float width = ImGui::GetContentRegionAvail().x;
  // Looked up every frame: a sync may remove the account, or bring it back.
  if (find_account(shared.vault, edit.account_id) == nullptr) {
    wrapped_text(ui, kNotFoundText, 13.5f, palette.text_muted);
    if (secondary_button(ui, palette, "Fechar", width).clicked) keep_open = false;
    return;
  }
  caption_label(ui, palette.text_muted, "Serviço");
  (void)text_field(ui, palette, edit.issuer, "Ex.: Banco Central", false, width);
  add_space(6.0f);
  caption_label(ui, palette.text_muted, "Conta");
  (void)text_field(ui, palette, edit.label, "voce@exemplo.com", false, width);
  add_space(6.0f);
  caption_label(ui, palette.text_muted, "Sites");
  // Only the sites field's response is kept: leaving it with Enter submits the form like "Salvar".
  const Response sites = text_field(ui, palette, edit.sites, "exemplo.com, conta.exemplo.com", false, width);
  wrapped_text(ui, "Separe vários sites com vírgula.", kCaptionSize, palette.text_faint);
  if (edit.error) {
    add_space(6.0f);
    wrapped_text(ui, *edit.error, 13.0f, palette.danger);
  }
  add_space(14.0f);
  edit_sheet_footer(ui, palette, shared, edit, sites.lost_focus && enter_pressed(), keep_open);
}

void DesktopApp::edit_sheet_footer(Ui& ui, const Palette& palette, SharedUiState& shared, EditSheetState& edit,
                                   bool sites_submitted, bool& keep_open) {
  constexpr float kDeleteWidth = 130.0f;
  constexpr float kSaveWidth = 120.0f;
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  const ImVec2 start = window->DC.CursorPos;
  const float width = ImGui::GetContentRegionAvail().x;
  std::string delete_text;
  append_utf8(delete_text, kDeleteGlyph);
  delete_text += "  Apagar…";
  const bool delete_clicked = secondary_button(ui, palette, delete_text, kDeleteWidth).clicked;
  ImGui::SameLine(0.0f, 0.0f);
  // SameLine keeps the row, then the cursor moves so "Salvar" ends at the right edge. With a width
  // of 400, it starts at start.x + 280.
  window->DC.CursorPos = ImVec2(start.x + width - kSaveWidth, start.y);
  const bool save_clicked = primary_button(ui, palette, "Salvar", true, kSaveWidth).clicked;

  // Delete wins over save in the same frame. The confirmation waits in next_sheet until this sheet
  // closes. If the account is gone, its name is empty.
  if (delete_clicked) {
    const Account* account = find_account(shared.vault, edit.account_id);
    next_sheet = OpenSheet{ConfirmDelete{account != nullptr ? account->display_name() : std::string(), edit.account_id}};
    keep_open = false;
    return;
  }
  // Validation runs only on save or on Enter in the sites field. A failure stores its message in
  // edit.error and leaves the sheet open.
  if (!save_clicked && !sites_submitted) return;

  // Names are checked before domains, so only the first failing message is shown.
  const auto names = validate_issuer_label(edit.issuer, edit.label);
  if (!names) {
    edit.error = std::string(names.error());
    return;
  }
  const auto domains = validate_domains(edit.sites);
  if (!domains) {
    edit.error = std::string(domains.error());
    return;
  }
  // Only a Saved outcome closes the sheet. Any other outcome keeps the typed texts while
  // show_save_result reports it.
  const SaveOutcome outcome = rename_account(shared.vault, edit.account_id, names->issuer, names->label, *domains);
  show_save_result(shared, outcome, kSavedText);
  if (outcome.kind() == SaveOutcome::Kind::Saved) keep_open = false;
}

void DesktopApp::show_delete_confirmation(Ui& ui, const ConfirmDelete& confirm, SharedUiState& shared,
                                          const Palette& palette, bool& keep_open) {
  constexpr float kTitleSize = 17.0f;
  ImGui::PushFont(ui.fonts().get(FontFamily::Semibold, kTitleSize));
  ImGui::PushStyleColor(ImGuiCol_Text, to_draw_color(palette.text));
  ImGui::TextUnformatted("Apagar este código?");
  ImGui::PopStyleColor();
  ImGui::PopFont();
  // Must follow TextUnformatted: the node's rectangle is read from the item just drawn.
  ui.publish(
      make_node(AccessRole::Label, "Apagar este código?", ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax()), 0));
  add_space(6.0f);
  wrapped_text(ui,
               "“" + confirm.name +
                   "” sai do cofre em todos os seus dispositivos. Antes, desative o 2FA no site ou tenha outro "
                   "jeito de entrar.",
               13.5f, palette.text_muted);
  add_space(16.0f);
  delete_code_confirm_buttons(ui, palette, shared, confirm.account_id, keep_open);
}

void DesktopApp::delete_code_confirm_buttons(Ui& ui, const Palette& palette, SharedUiState& shared,
                                             const Uuid& account_id, bool& keep_open) {
  constexpr float kButtonWidth = 196.0f;
  // Cancelling only closes the sheet; nothing is deleted.
  if (secondary_button(ui, palette, "Cancelar", kButtonWidth).clicked) keep_open = false;
  ImGui::SameLine();
  // Unlike the edit save, the sheet closes whatever delete_account returns; show_save_result
  // reports the outcome.
  if (danger_button(ui, palette, "Apagar", true, kButtonWidth).clicked) {
    show_save_result(shared, delete_account(shared.vault, account_id), kDeletedText);
    keep_open = false;
  }
}

}  // namespace vestrel::ui
