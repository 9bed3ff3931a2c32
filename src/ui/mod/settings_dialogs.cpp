// The confirmations of the settings page: a new recovery kit, signing out and deleting the
// account. Each only sends its worker command; the work and its messages are the worker's.
#include <imgui.h>
#include <imgui_internal.h>

#include "ui/mod/desktop_app.hpp"
#include "ui/mod/unsynced_rows.hpp"
#include "ui/settings/settings_layout.hpp"
#include "ui/settings/settings_texts.hpp"
#include "ui/theme/buttons.hpp"
#include "ui/theme/inputs.hpp"

namespace vestrel::ui {
namespace {

constexpr float kTitleSize = 17.0f;
constexpr float kBodySize = 13.5f;
constexpr float kSpinnerSize = 16.0f;

// Semibold heading wrapped to the dialog width, then a 6-unit gap before the body text.
void dialog_title(Ui& ui, const Palette& palette, std::string_view text, float width) {
  settings_wrapped_text(ui, FontFamily::Semibold, kTitleSize, palette.text, text, width);
  settings_gap(6.0f);
}

void dialog_body(Ui& ui, const Palette& palette, std::string_view text, float width) {
  settings_wrapped_text(ui, FontFamily::Proportional, kBodySize, palette.text_muted, text, width);
}

// The spinner in place of a button, centred in the button's box.
void button_spinner(Ui& ui, const Palette& palette, float width) {
  const ImVec2 pos = ImGui::GetCursorScreenPos();
  // Moves the cursor by half the spare space on each axis, so the spinner is centred in the
  // button's box; for a 186-wide button the spinner starts (186 - 16) / 2 = 85 in.
  ImGui::SetCursorScreenPos(ImVec2(pos.x + (width - kSpinnerSize) / 2.0f, pos.y + (kButtonHeight - kSpinnerSize) / 2.0f));
  settings_spinner(ui, kSpinnerSize, palette.text_faint);
  // Returning to the box's corner and laying a Dummy of the full button size makes the layout
  // advance as if a button had been drawn, so the row keeps its shape while busy.
  ImGui::SetCursorScreenPos(pos);
  ImGui::Dummy(ImVec2(width, kButtonHeight));
}

// Cancel closes in any state; while the worker is busy the confirm button becomes a spinner,
// otherwise a click sends NewRecoveryKit and closes the dialog at once.
void confirm_new_kit_buttons(Ui& ui, const Palette& palette, float width, bool& close, bool busy,
                             const CommandSender& commands) {
  if (secondary_button(ui, palette, "Cancelar", width).clicked) close = true;
  ImGui::SameLine();
  if (busy) {
    button_spinner(ui, palette, width);
  } else if (primary_button(ui, palette, "Gerar novo kit", true, width).clicked) {
    commands.send(WorkerCommand{WorkerCommand::NewRecoveryKit{}});
    close = true;
  }
}

void confirm_sign_out_buttons(Ui& ui, const Palette& palette, float width, bool& close, bool busy,
                              const CommandSender& commands) {
  if (secondary_button(ui, palette, "Cancelar", width).clicked) close = true;
  ImGui::SameLine();
  // Sign-out keeps its button while busy but disabled, rather than showing a spinner; a click
  // sends SignOut and closes.
  if (danger_button(ui, palette, "Sair", !busy, width).clicked) {
    commands.send(WorkerCommand{WorkerCommand::SignOut{}});
    close = true;
  }
}

// The delete button stays disabled until delete_word_matches accepts the typed word, and the
// spinner takes its place while the worker is busy.
void confirm_delete_account_buttons(Ui& ui, const Palette& palette, float width, bool& close, bool busy,
                                    const CommandSender& commands, const std::string& typed_word) {
  if (secondary_button(ui, palette, "Cancelar", width).clicked) close = true;
  ImGui::SameLine();
  if (busy) {
    button_spinner(ui, palette, width);
  } else if (danger_button(ui, palette, "Excluir conta", delete_word_matches(typed_word), width).clicked) {
    // The dialog stays: it shows the spinner while the worker works, then its message on failure.
    commands.send(WorkerCommand{WorkerCommand::DeleteAccount{}});
  }
}

}  // namespace

// Draws whichever dialog variant is set and returns at once when none is; the buttons only set
// close, and the caller resets the dialog.
void DesktopApp::show_confirm_dialogs(Ui& ui, float width, std::optional<SettingsDialog>& dialog,
                                      const Palette& palette, bool& close, SharedUiState& shared) {
  if (!dialog) return;
  // Two buttons share the row with an 8-unit gap: at width 380 each is (380 - 8) * 0.5 = 186.
  const float button_width = (width - 8.0f) * 0.5f;
  const CommandSender& commands = parts_.commands;

  if (dialog->is<SettingsDialog::NewRecoveryKit>()) {
    dialog_title(ui, palette, "Gerar um novo kit de recuperação?", width);
    dialog_body(ui, palette,
                "A chave de recuperação atual deixa de abrir o cofre assim que a nova for criada. Guarde a nova logo em "
                "seguida.",
                width);
    settings_gap(16.0f);
    confirm_new_kit_buttons(ui, palette, button_width, close, shared.busy, commands);
    return;
  }

  if (dialog->is<SettingsDialog::SignOut>()) {
    // The sign-out texts depend on the number of unsynced rows in the vault file, counted again in
    // every frame the dialog is drawn.
    const ConfirmTexts texts = sign_out_texts(count_unsynced_rows(shared.vault_file));
    dialog_title(ui, palette, texts.title, width);
    dialog_body(ui, palette, texts.body, width);
    settings_gap(16.0f);
    confirm_sign_out_buttons(ui, palette, button_width, close, shared.busy, commands);
    return;
  }

  // Any variant other than the two above is taken as DeleteAccount; std::get throws
  // std::bad_variant_access if the value holds something else. The typed word lives in the dialog
  // state, so it survives across frames and is dropped when the dialog is reset.
  auto& typed_word = std::get<SettingsDialog::DeleteAccount>(dialog->value).typed_word;
  dialog_title(ui, palette, "Excluir sua conta?", width);
  dialog_body(ui, palette, "Isso apaga seu cofre e todos os códigos em todos os dispositivos. Não dá para desfazer.",
              width);
  settings_gap(10.0f);
  settings_wrapped_text(ui, FontFamily::Proportional, 13.0f, palette.text_muted,
                        std::string("Digite ") + std::string(kDeleteConfirmWord) + " para confirmar.", width);
  (void)text_field(ui, palette, typed_word, kDeleteConfirmWord, false, width);
  // A worker notice, such as a failed deletion, shows in the danger colour just under the field.
  if (shared.notice) {
    settings_gap(4.0f);
    settings_wrapped_text(ui, FontFamily::Proportional, 13.0f, palette.danger, *shared.notice, width);
  }
  settings_gap(14.0f);
  confirm_delete_account_buttons(ui, palette, button_width, close, shared.busy, commands, typed_word);
}

}  // namespace vestrel::ui
