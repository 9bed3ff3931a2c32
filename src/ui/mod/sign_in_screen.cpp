// The sign-in screens: the e-mail that asks for a code, and the six-digit code itself.
#include <chrono>

#include "ui/mod/desktop_app.hpp"
#include "ui/onboarding/code_entry_row.hpp"
#include "ui/onboarding/layout.hpp"
#include "ui/theme/buttons.hpp"
#include "ui/theme/inputs.hpp"

namespace vestrel::ui {
namespace {

constexpr std::string_view kEmailHint = "voce@exemplo.com";
constexpr std::string_view kResentToast = "Código reenviado.";

// Exactly six ASCII digits: "123456" passes, while "12345" and "12345a" fail.
bool complete_code(const std::string& code) {
  return code.size() == 6 && std::all_of(code.begin(), code.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

void DesktopApp::show_sign_in_screen(Ui& ui, float top_space, const Palette& palette, SharedUiState& shared) {
  screen_column(ui, top_space, [&] {
    screen_header(ui, palette, "Entrar no Vestrel", "Seus códigos 2FA, cifrados de ponta a ponta.");
    // Focus is moved once, when the column allows it, then the flag is cleared so later frames do
    // not take focus back.
    if (focus_field && column_takes_focus()) {
      focus_next_field();
      focus_field = false;
    }
    const Response field =
        text_field(ui, palette, email_input, kEmailHint, false, kScreenColumnWidth);
    column_space(10.0f);
    // The only check is an '@' somewhere in the text, so "a@" is accepted.
    const bool acceptable = email_input.find('@') != std::string::npos;
    const bool clicked = primary_button_or_busy(ui, palette, shared.busy, "Enviar código", acceptable);
    // Enter submits only when the field lost focus this frame with Enter pressed, the address is
    // acceptable and the worker is idle.
    const bool by_enter = acceptable && field.lost_focus && enter_pressed() && !shared.busy;
    if (clicked || by_enter) {
      parts_.commands.send(WorkerCommand{WorkerCommand::SendEmailCode{email_input}});
    }
    notice_line(ui, shared, palette.danger);
    column_space(14.0f);
    column_label(ui, FontFamily::Proportional, 12.5f, palette.text_faint,
                 "Enviaremos um código de 6 dígitos para o seu e-mail. Sem senha de conta para lembrar.");
  });
}

void DesktopApp::show_code_entry_screen(Ui& ui, float top_space, const Palette& palette, const std::string& email,
                                        SharedUiState& shared) {
  screen_column(ui, top_space, [&] {
    screen_header(ui, palette, "Confira seu e-mail", "Digite o código enviado para " + email + ".");
    const bool take_focus = focus_field && column_takes_focus();
    const CodeRowResult row =
        code_entry_row(ui, palette, code_input, take_focus, onboarding.window_focused);
    // The flag is cleared only after the row has been asked to take focus.
    if (take_focus) focus_field = false;
    column_space(12.0f);
    const bool complete = complete_code(code_input);
    const bool clicked = primary_button_or_busy(ui, palette, shared.busy,
                                                shared.code_resent ? "Entrar novamente" : "Entrar", complete);
    // Sends without a click once the code is complete and the worker idle, either when the row
    // changed this frame (a typed or pasted last digit) or on Enter while the row has focus.
    const bool by_itself = complete && !shared.busy && (row.changed || (row.has_focus && enter_pressed()));
    if (clicked || by_itself) {
      // Moving the code out and clearing the input makes complete_code fail next frame, so each
      // code is sent once.
      std::string code = std::move(code_input);
      code_input.clear();
      parts_.commands.send(WorkerCommand{WorkerCommand::VerifyEmailCode{std::move(code)}});
    }
    notice_line(ui, shared, palette.danger);
    column_space(14.0f);
    code_step_links(ui, palette, shared, email);
    column_space(8.0f);
    column_label(ui, FontFamily::Proportional, 12.5f, palette.text_faint,
                 "Também dá para clicar no link do e-mail neste computador.");
  });
}

void DesktopApp::code_step_links(Ui& ui, const Palette& palette, SharedUiState& shared, const std::string& email) {
  // The links start at the column's left edge and are grouped so they lay out as one item.
  ImGui::SetCursorPosX(0.0f);
  ImGui::BeginGroup();
  // Ignored while busy; the toast is posted at once with the current time, without waiting for the
  // worker's reply.
  if (link_button(ui, palette.text_muted, palette.text_faint, "Reenviar código").clicked && !shared.busy) {
    parts_.commands.send(WorkerCommand{WorkerCommand::SendEmailCode{email}});
    shared.toast = Toast{std::string(kResentToast), std::chrono::steady_clock::now()};
  }
  ImGui::SameLine();
  ImGui::PushFont(ui.fonts().get(FontFamily::Proportional, 12.5f));
  ImGui::PushStyleColor(ImGuiCol_Text, to_draw_color(palette.text_faint));
  ImGui::TextUnformatted("·");
  ImGui::PopStyleColor();
  ImGui::PopFont();
  ImGui::SameLine();
  // Not gated on busy: the typed code is cleared and UseOtherEmail is sent right away.
  if (link_button(ui, palette.text_muted, palette.text_faint, "Usar outro e-mail").clicked) {
    code_input.clear();
    parts_.commands.send(WorkerCommand{WorkerCommand::UseOtherEmail{}});
  }
  ImGui::EndGroup();
}

}  // namespace vestrel::ui
