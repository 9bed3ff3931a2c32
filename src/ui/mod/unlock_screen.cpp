// The unlock screen: the master-password form, or the recovery-key form, and the link between.
#include "core/text/utf8.hpp"
#include "ui/mod/desktop_app.hpp"
#include "ui/onboarding/layout.hpp"
#include "ui/onboarding/recovery_kit.hpp"
#include "ui/theme/buttons.hpp"
#include "ui/theme/inputs.hpp"

namespace vestrel::ui {

// Draws either the master-password form or the recovery-key form inside the screen column, as
// recovery_mode chooses. Both submit on the button, or on Enter when the field loses focus. The
// Enter path is blocked while busy, and during that time the button is replaced by the busy box.
void DesktopApp::show_unlock_screen(Ui& ui, float top_space, SharedUiState& shared, const Palette& palette) {
  screen_column(ui, top_space, [&] {
    screen_header(ui, palette, "Vestrel bloqueado", shared.email.value_or(std::string()));
    // focus_field is cleared only once column_takes_focus allows it, so a request made during the
    // column's hidden first frame carries over to the next frame.
    if (focus_field && column_takes_focus()) {
      focus_next_field();
      focus_field = false;
    }
    if (!recovery_mode) {
      const Response field = text_field(ui, palette, password_input, "Senha mestra", true, kScreenColumnWidth);
      column_space(10.0f);
      const bool ready = !password_input.empty();
      const bool clicked = primary_button_or_busy(ui, palette, shared.busy, "Desbloquear", ready);
      if (clicked || (ready && !shared.busy && field.lost_focus && enter_pressed())) {
        parts_.commands.send(WorkerCommand{WorkerCommand::UnlockWithPassword{SecretText(as_text(password_input))}});
      }
    } else {
      const Response field =
          text_field(ui, palette, recovery_key_input, "XXXX-XXXX-XXXX-…", false, kScreenColumnWidth);
      column_space(10.0f);
      // The recovery key is ready only when something other than Unicode white space remains; the
      // password needs just one byte.
      const bool ready = !trim_unicode_white_space(as_text(recovery_key_input)).empty();
      const bool clicked = primary_button_or_busy(ui, palette, shared.busy, "Desbloquear com a chave", ready);
      if (clicked || (ready && !shared.busy && field.lost_focus && enter_pressed())) {
        parts_.commands.send(
            WorkerCommand{WorkerCommand::UnlockWithRecoveryKey{SecretText(as_text(recovery_key_input))}});
      }
    }
    notice_line(ui, shared, palette.danger);
    column_space(14.0f);
    const std::string_view link =
        recovery_mode ? "Usar a senha mestra" : "Esqueci a senha: usar a chave de recuperação";
    ImFont* font = ui.fonts().get(FontFamily::Proportional, 13.0f);
    const float width = font->CalcTextSizeA(13.0f, FLT_MAX, 0.0f, link.data(), link.data() + link.size()).x;
    // Centres the link by its measured width in the 13-point font; a link wider than the column
    // starts at the left edge.
    ImGui::SetCursorPosX(ImGui::GetCursorPosX() + std::max(0.0f, (kScreenColumnWidth - width) / 2.0f));
    if (link_button(ui, palette.text_muted, palette.text_faint, link).clicked) {
      // Switching forms also requests focus for the newly shown field and clears the notice left
      // by the previous form.
      recovery_mode = !recovery_mode;
      focus_field = true;
      shared.clear_notice();
    }
  });
}

}  // namespace vestrel::ui
