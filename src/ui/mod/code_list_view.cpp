// The code list: the vault's accounts with their live codes, favourites first, filtered by the
// search, navigable with the arrow keys and copied with Enter or a click; the empty state and the
// no-result state; and the one row action of each frame.
#include <imgui.h>
#include <imgui_internal.h>

#include <cmath>

#include "core/otp/account.hpp"
#include "core/text/utf8.hpp"
#include "ui/codes/account_text.hpp"
#include "ui/codes/code_list_model.hpp"
#include "ui/codes/code_timing.hpp"
#include "ui/codes/list_keys.hpp"
#include "ui/mod/account_changes.hpp"
#include "ui/mod/desktop_app.hpp"
#include "ui/theme/buttons.hpp"
#include "ui/theme/widget_paint.hpp"

namespace vestrel::ui {
namespace {

// The empty-state column is at most this wide. Narrower content areas shrink it to the available
// width, and wider ones centre it. For example, an area 500 wide gives a left offset of 90 and a
// width of 320, while an area 200 wide gives offset 0 and width 200.
constexpr float kEmptyColumnWidth = 320.0f;
constexpr char32_t kEmptyGlyph = 0xE3E6;
constexpr char32_t kNoResultGlyph = 0xE30C;

// Lines of `text` wrapped to `width`, each centred in the column starting at `left`.
void centered_lines(Ui& ui, float left, float width, std::string_view text, float size, Color color) {
  ImFont* font = ui.fonts().get(FontFamily::Proportional, size);
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  // The ratio of the requested size to the font's base size. Wrap positions and line heights are
  // measured at `size`, not at the font's native size.
  const float scale = size / font->FontSize;
  const char* p = text.data();
  const char* end = text.data() + text.size();
  const ImVec2 start = window->DC.CursorPos;
  float y = start.y;
  while (p < end) {
    const char* cut = font->CalcWordWrapPositionA(scale, p, end, width);
    // Without this, a zero-length cut would leave `p` unchanged and the loop would never end.
    if (cut == p) cut = p + 1;  // a word wider than the column: at least one byte per line
    std::string_view line(p, static_cast<std::size_t>(cut - p));
    while (!line.empty() && line.back() == ' ') line.remove_suffix(1);
    // Trailing spaces are trimmed before measuring, so centring uses only the visible width of the
    // line. The floor keeps the text on whole pixels.
    const ImVec2 line_size = text_size(font, size, line);
    window->DrawList->AddText(font, size, ImVec2(std::floor(left + (width - line_size.x) / 2.0f), y),
                              to_draw_color(color), line.data(), line.data() + line.size());
    // Each wrapped line moves down by the scaled font height. `y` ends at the bottom of the last
    // line, which sets both the node rectangle and the reserved height.
    y += font->FontSize * scale;
    // The next line starts after the cut, and the leading spaces skipped below keep that line from
    // being indented.
    p = cut;
    while (p < end && *p == ' ') ++p;
  }
  // One label node covers the whole wrapped block with the full text, so it is published once
  // rather than once per line. ItemSize then reserves the block's height so later items land below
  // it.
  ui.publish(make_node(AccessRole::Label, text, ImRect(ImVec2(left, start.y), ImVec2(left + width, y)), 0));
  ImGui::ItemSize(ImVec2(width, y - start.y));
}

// Draws a single unwrapped line, centred horizontally in the column at the cursor's y. Text wider
// than `width` gets a negative offset and spills past both edges of the column.
void centered_line(Ui& ui, float left, float width, std::string_view text, FontFamily family, float size, Color color) {
  ImFont* font = ui.fonts().get(family, size);
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  const ImVec2 extent = text_size(font, size, text);
  const ImVec2 at(std::floor(left + (width - extent.x) / 2.0f), window->DC.CursorPos.y);
  window->DrawList->AddText(font, size, at, to_draw_color(color), text.data(), text.data() + text.size());
  ui.publish(make_node(AccessRole::Label, text, ImRect(at, at + extent), 0));
  ImGui::ItemSize(extent);
}

void section_heading_label(Ui& ui, const Palette& palette, std::string_view text) {
  constexpr float kSize = 12.0f;
  ImFont* font = ui.fonts().get(FontFamily::Semibold, kSize);
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  // The heading is inset 8 px. ItemSize includes that inset so the layout width matches what is
  // drawn.
  const ImVec2 at = window->DC.CursorPos + ImVec2(8.0f, 0.0f);
  const ImVec2 extent = text_size(font, kSize, text);
  window->DrawList->AddText(font, kSize, at, to_draw_color(palette.text_faint), text.data(), text.data() + text.size());
  ui.publish(make_node(AccessRole::Label, text, ImRect(at, at + extent), 0));
  ImGui::ItemSize(ImVec2(8.0f + extent.x, extent.y));
}

void section_heading(Ui& ui, const Palette& palette, std::string_view text) {
  add_space(4.0f);
  section_heading_label(ui, palette, text);
  add_space(2.0f);
}

// The empty state; true when "Adicionar código" was clicked.
bool codes_empty_state(Ui& ui, const Palette& palette) {
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  const float area_width = ImGui::GetContentRegionAvail().x;
  const float left = window->DC.CursorPos.x + std::max(0.0f, (area_width - kEmptyColumnWidth) / 2.0f);
  const float width = std::min(kEmptyColumnWidth, area_width);

  // The 56-px rounded badge is drawn straight to the draw list at the cursor, so ItemSize below
  // has to reserve its height by hand.
  const ImRect badge(ImVec2(left + (width - 56.0f) / 2.0f, window->DC.CursorPos.y),
                     ImVec2(left + (width + 56.0f) / 2.0f, window->DC.CursorPos.y + 56.0f));
  fill_rect(badge, palette.surface, 15.0f);
  stroke_rect_inside(badge, palette.border, 15.0f);
  centered_text(ui.fonts().get(FontFamily::Proportional, 26.0f), 26.0f, badge.GetCenter(), palette.warning,
                utf8_of(kEmptyGlyph));
  ImGui::ItemSize(ImVec2(width, 56.0f));
  add_space(14.0f);
  centered_line(ui, left, width, "Nenhum código ainda", FontFamily::Semibold, 17.0f, palette.text);
  add_space(2.0f);
  centered_lines(ui, left, width, "Abra a página de 2FA do site com o QR code na tela e deixe o Vestrel ler.", 13.5f,
                 palette.text_muted);
  add_space(16.0f);
  // Moves the cursor so the 220-px button sits centred in the column rather than at its left edge.
  window->DC.CursorPos.x = left + (width - 220.0f) / 2.0f;
  const bool clicked = primary_button(ui, palette, "Adicionar código", true, 220.0f).clicked;
  add_space(6.0f);
  centered_line(ui, left, width, "Ctrl+N", FontFamily::Proportional, 12.5f, palette.text_faint);
  // Only reports the click. show_code_list opens the add sheet.
  return clicked;
}

void search_no_results(Ui& ui, const Palette& palette, std::string_view search) {
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  const float left = window->DC.CursorPos.x;
  const float width = ImGui::GetContentRegionAvail().x;
  centered_line(ui, left, width, utf8_of(kNoResultGlyph), FontFamily::Proportional, 26.0f, palette.text_faint);
  add_space(6.0f);
  // The search text is trimmed of Unicode white space before it is quoted in the message.
  centered_lines(ui, left, width, "Nada encontrado para “" + std::string(trim_unicode_white_space(search)) + "”", 14.0f,
                 palette.text_muted);
  centered_line(ui, left, width, "Limpe a busca com Esc.", FontFamily::Proportional, 12.5f, palette.text_faint);
}

// Merges the call operators of several lambdas into one visitor, so carry_out can pass one lambda
// per alternative to std::visit.
template <class... Fs>
struct Overloaded : Fs... {
  using Fs::operator()...;
};

}  // namespace

// Uses the clock held in `parts_.unix_time` when it is set, and falls back to now_unix_seconds
// otherwise.
double DesktopApp::unix_time() const { return parts_.unix_time ? parts_.unix_time() : now_unix_seconds(); }

void DesktopApp::show_code_list(Ui& ui, const Palette& palette, SharedUiState& shared) {
  const VaultModel& model = shared.vault->model;
  const auto& accounts = model.accounts;
  const CodeList& list = code_list_.get(accounts, model.revision.value(), search);

  // Keys: looked at, never taken, so the search field still sees them.
  const std::vector<Uuid>& order = code_list_.visible_order();
  const ListKeyPresses presses{
      ImGui::IsKeyPressed(ImGuiKey_DownArrow, true),
      ImGui::IsKeyPressed(ImGuiKey_UpArrow, true),
      ImGui::IsKeyPressed(ImGuiKey_Enter, true) || ImGui::IsKeyPressed(ImGuiKey_KeypadEnter, true),
  };
  // The selection is recomputed from the key presses every frame, before the empty checks below.
  // The search state and whether a sheet is open are passed in along with them.
  const ListKeyOutcome keys = apply_list_keys(order, selected, presses, !search.empty(), sheet.has_value());
  selected = keys.selected;
  if (keys.copy) {
    // The copy target is only an id. The account is looked up again, and the code is computed for
    // the current code second, so an id with no matching account copies nothing.
    if (const Account* account = find_account(shared.vault, *keys.copy)) {
      const std::string code = account->current_code(code_second(unix_time()));
      copy_code_to_clipboard(account->id, code, shared);
    }
  }

  ImGuiWindow* window = ImGui::GetCurrentWindow();
  const float height = ImGui::GetContentRegionAvail().y;
  if (accounts.empty()) {
    // Puts the empty state roughly in the middle of the view, with at least 30 px above it. For
    // example, a height of 600 gives 190, while a height of 200 gives -10, raised to 30.
    add_space(std::max(height * 0.5f - 110.0f, 30.0f));
    if (codes_empty_state(ui, palette)) open_add_sheet();
    return;
  }
  // Accounts exist but the search filtered them all out.
  if (list.empty()) {
    add_space(60.0f);
    search_no_results(ui, palette, search);
    return;
  }
  (void)window;
  // Read once, so every row in the frame shows codes for the same instant.
  const double now = unix_time();
  // The padding is pushed before BeginChild and popped after EndChild, so it applies only to the
  // child. EndChild runs whatever BeginChild returns, as ImGui requires.
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(10.0f, 0.0f));
  std::optional<CodeRowAction> action;
  if (ImGui::BeginChild("##code_list", ImVec2(0.0f, 0.0f), ImGuiChildFlags_AlwaysUseWindowPadding,
                        ImGuiWindowFlags_NoBackground)) {
    action = show_code_list_sections(ui, palette, list.favorites, list.others, now);
  }
  ImGui::EndChild();
  ImGui::PopStyleVar();
  // The row action runs after the child is closed, so opening a sheet or changing the vault
  // happens only after every row has been drawn this frame.
  if (action) carry_out(*action, shared);
}

std::optional<CodeRowAction> DesktopApp::show_code_list_sections(Ui& ui, const Palette& palette,
                                                                 const std::vector<const Account*>& favorites,
                                                                 const std::vector<const Account*>& others,
                                                                 double now) {
  const auto steady_now = std::chrono::steady_clock::now();
  std::optional<CodeRowAction> action;
  auto row = [&](const Account& account) {
    CodeRowState state;
    state.selected = selected == account.id;
    // The copied mark appears only on the account copied last, and only while copied_mark_shown
    // holds for the time of that copy.
    state.copied = last_copied && last_copied->account == account.id && copied_mark_shown(last_copied->at, steady_now);
    // If several rows report an action in one frame, the last one overwrites the earlier ones.
    if (auto acted = code_row(ui, palette, account, now, state)) action = std::move(acted);
  };
  add_space(6.0f);
  if (!favorites.empty()) {
    section_heading(ui, palette, "Favoritos");
    for (const Account* account : favorites) row(*account);
    add_space(8.0f);
    // The second heading appears only when both sections have rows. With no favourites, the
    // remaining accounts are drawn with no heading at all.
    if (!others.empty()) section_heading(ui, palette, "Todos");
  }
  for (const Account* account : others) row(*account);
  add_space(12.0f);
  return action;
}

void DesktopApp::carry_out(const CodeRowAction& action, SharedUiState& shared) {
  std::visit(Overloaded{
                 [&](const CodeRowAction::Copy& copy) {
                   // Copying by click also moves the keyboard selection to that row.
                   selected = copy.account_id;
                   copy_code_to_clipboard(copy.account_id, copy.code, shared);
                 },
                 [&](const CodeRowAction::ToggleFavorite& toggle) {
                   // With no vault loaded, the toggle is dropped. Otherwise the save result and
                   // the matching message go to show_save_result.
                   if (!shared.vault) return;
                   show_save_result(shared, set_favorite(shared.vault, toggle.account_id, toggle.favorite),
                                    toggle.favorite ? "Adicionado aos favoritos." : "Removido dos favoritos.");
                 },
                 [&](const CodeRowAction::Edit& edit) {
                   // Edit and Delete open a sheet only if the account is still found in the vault.
                   // An id that no longer matches is ignored.
                   if (const Account* account = find_account(shared.vault, edit.account_id)) {
                     sheet = OpenSheet{EditSheetState::from_account(*account)};
                   }
                 },
                 [&](const CodeRowAction::Delete& del) {
                   if (const Account* account = find_account(shared.vault, del.account_id)) {
                     sheet = OpenSheet{ConfirmDelete{account->display_name(), account->id}};
                   }
                 },
             },
             action.value);
}

}  // namespace vestrel::ui
