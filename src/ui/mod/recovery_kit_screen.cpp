// The recovery kit screen: the new recovery key in four lines, copying it, saving the printable
// kit, and "Continuar", which wipes the key.
//
// The save dialog runs outside the frame: asking returns at once, the dialog's thread leaves its
// answer in the KitSaveSlot, a later frame renders the kit under its hold (finish_kit_save) and
// writes it after the hold; the frame after that shows the outcome (file_writes.cpp).
#include "base/wipe.hpp"
#include "ui/mod/desktop_app.hpp"
#include "ui/onboarding/layout.hpp"
#include "ui/onboarding/recovery_kit.hpp"
#include "ui/theme/buttons.hpp"
#include "ui/theme/inputs.hpp"
#include "ui/theme/widget_paint.hpp"

namespace vestrel::ui {
namespace {

constexpr float kKeyLineSize = 16.0f;
constexpr float kKeyBoxMargin = 14.0f;
constexpr float kKitButtonWidth = 166.0f;

void post_toast(SharedUiState& shared, std::string_view text) {
  shared.toast = Toast{std::string(text), std::chrono::steady_clock::now()};
}

// The key box: the display lines, one centred label each, on a framed surface.
void key_box(Ui& ui, const Palette& palette, std::string_view grouped_key) {
  std::vector<std::string> lines = recovery_key_lines(grouped_key);
  ImFont* font = ui.fonts().get(FontFamily::Monospace, kKeyLineSize);
  const float line_height = kKeyLineSize * font->Ascent / font->FontSize - kKeyLineSize * font->Descent / font->FontSize;
  const ImVec2 pos = ImGui::GetCursorScreenPos();
  const ImRect box(pos, pos + ImVec2(kScreenColumnWidth,
                                     2.0f * kKeyBoxMargin + line_height * static_cast<float>(lines.size())));
  fill_rect(box, palette.surface, 10.0f);
  stroke_rect_inside(box, palette.border, 10.0f);
  float y = box.Min.y + kKeyBoxMargin;
  for (std::string& line : lines) {
    centered_text(font, kKeyLineSize, ImVec2(box.GetCenter().x, y + line_height / 2.0f), palette.text, line);
    y += line_height;
    wipe_string(line);
  }
  ImGui::Dummy(box.GetSize());
}

// The switch at the column's left edge, its label after it.
void kit_saved_checkbox(Ui& ui, const Palette& palette, bool& kit_saved) {
  ImGui::SetCursorPosX(0.0f);
  ImGui::BeginGroup();
  toggle_switch(ui, palette, kit_saved, "Guardei minha chave num lugar seguro");
  ImGui::SameLine();
  ImGui::SetCursorPosY(ImGui::GetCursorPosY() + 1.0f);
  show_label(ui, StyledText{"Guardei minha chave num lugar seguro", 13.5f, palette.text_muted});
  ImGui::EndGroup();
}

}  // namespace

void DesktopApp::show_recovery_kit_screen(Ui& ui, float top_space, const Palette& palette,
                                          std::string_view grouped_key, SharedUiState& shared) {
  screen_column(ui, top_space, [&] {
    screen_header(ui, palette, "Guarde seu kit de recuperação",
                  "Se esquecer a senha mestra, só esta chave abre o seu cofre. Guarde fora deste computador.");
    key_box(ui, palette, grouped_key);
    column_space(10.0f);
    kit_actions_row(ui, palette, grouped_key, shared);
    column_space(14.0f);
    kit_saved_checkbox(ui, palette, kit_saved);
    column_space(14.0f);
    if (primary_button(ui, palette, "Continuar", kit_saved, kScreenColumnWidth).clicked) {
      if (shared.new_recovery_key) shared.new_recovery_key->wipe();
      shared.new_recovery_key.reset();
      kit_saved = false;
    }
  });
}

void DesktopApp::kit_actions_row(Ui& ui, const Palette& palette, std::string_view grouped_key,
                                 SharedUiState& shared) {
  ImGui::SetCursorPosX(0.0f);
  // U+E1CA and U+E20C, the copy and save glyphs of the icon font.
  if (secondary_button(ui, palette, "\xee\x87\x8a  Copiar", kKitButtonWidth).clicked) copy_recovery_key(grouped_key, shared);
  ImGui::SameLine(0.0f, 8.0f);
  if (secondary_button(ui, palette, "\xee\x88\x8c  Salvar kit…", kKitButtonWidth).clicked) save_recovery_kit(shared);
}

void DesktopApp::copy_recovery_key(std::string_view grouped_key, SharedUiState& shared) {
  // Offered as a secret, so clipboard managers keep it out of their history; not cleared on a
  // timer: the user needs the time to paste it somewhere safe.
  ClipboardAccess* clipboard = parts_.copied ? parts_.copied->clipboard() : nullptr;
  if (clipboard != nullptr) (void)clipboard->write_secret_text(grouped_key);
  post_toast(shared, kKitCopiedToast);
}

void DesktopApp::save_recovery_kit(SharedUiState& shared) {
  const std::shared_ptr<KitSaveSlot> slot = onboarding.kit_save;
  {
    std::lock_guard hold(slot->mutex);
    if (slot->open) return;  // one dialog at a time
    slot->open = true;
    slot->answer.reset();
  }
  if (!parts_.files) {
    std::lock_guard hold(slot->mutex);
    slot->open = false;
    post_toast(shared, kKitSaveFailedToast);
    return;
  }
  SaveFileRequest request{std::string(kKitDialogTitle), std::string(kKitFileName), std::string(kKitFilterName),
                          std::string(kKitFilterExtension)};
  parts_.files->ask_save_path(request, [slot](SaveFileAnswer answer) {
    std::lock_guard hold(slot->mutex);
    slot->answer = std::move(answer);
  });
}

void DesktopApp::finish_kit_save(SharedUiState& shared) {
  std::optional<SaveFileAnswer> answer;
  {
    std::lock_guard hold(onboarding.kit_save->mutex);
    if (!onboarding.kit_save->answer) return;
    answer = std::move(onboarding.kit_save->answer);
    onboarding.kit_save->answer.reset();
    onboarding.kit_save->open = false;
  }
  if (answer->kind == SaveFileAnswer::Kind::Cancelled) return;
  // The key is read again now: "Continuar" or a lock while the dialog was open took it away.
  if (answer->kind == SaveFileAnswer::Kind::Unavailable || !shared.new_recovery_key) {
    post_toast(shared, kKitSaveFailedToast);
    return;
  }
  const SecretBytes grouped = grouped_recovery_key(shared.new_recovery_key->span());
  const auto now = parts_.wall_clock ? parts_.wall_clock() : std::chrono::system_clock::now();
  file_writes_.kit = KitWrite{std::move(answer->path), render_recovery_kit(shared.email.value_or(std::string()),
                                                                           as_text(grouped), kit_date(now))};
}

}  // namespace vestrel::ui
