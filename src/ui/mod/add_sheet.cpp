// The add sheet: the tabs ("Ler QR code", "Colar link", "Digitar"), the confirm view of one read
// draft, and the import view of several. Drawn inside the frame's hold of the shared state; the
// open dialog and the clipboard run after the hold (run_add_sheet_read) and hand their outcome
// to the sheet in the next frame.
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <string>
#include <string_view>

#include "base/wipe.hpp"
#include "core/otp/totp.hpp"
#include "core/text/utf8.hpp"
#include "ui/add/import_batch.hpp"
#include "ui/forms/form_validation.hpp"
#include "ui/mod/desktop_app.hpp"
#include "ui/mod/modal_sheet.hpp"
#include "ui/theme/buttons.hpp"
#include "ui/theme/color.hpp"
#include "ui/theme/inputs.hpp"
#include "ui/theme/widget_paint.hpp"
#include "ui/toolkit/fonts.hpp"

namespace vestrel::ui {
namespace {

constexpr std::string_view kAddedText = "Código adicionado.";
constexpr std::string_view kNotLinkText = "Este link não é um código de 2FA.";
constexpr std::string_view kAlreadyInVaultText = "Este código já está no seu cofre.";
constexpr float kFullWidth = 400.0f;
constexpr float kHalfWidth = 196.0f;

constexpr char32_t kScreenGlyph = 0xE32E;
constexpr char32_t kImageGlyph = 0xE2CA;
constexpr char32_t kClipboardGlyph = 0xE198;
constexpr char32_t kMessageGlyph = 0xE4E2;
constexpr char32_t kCodeGlyph = 0xE40C;
constexpr char32_t kClosedGlyph = 0xE13A;
constexpr char32_t kOpenGlyph = 0xE136;
constexpr char32_t kHiddenGlyph = 0xE220;
constexpr char32_t kShownGlyph = 0xE224;

void line(Ui& ui, std::string_view text, float size, Color color) {
  show_label(ui, StyledText{std::string(text), size, color});
}

// Text holding only Unicode white space counts as blank.
bool blank(std::string_view text) { return trim_unicode_white_space(text).empty(); }

const VaultModel* model_of(const SharedUiState& shared) { return shared.vault ? &shared.vault->model : nullptr; }

// Compares the secret bytes against every account, one by one. A match only shows a notice in the
// confirm view and does not block adding.
bool secret_in_vault(const SharedUiState& shared, const SecretBytes& secret) {
  if (!shared.vault) return false;
  return std::any_of(shared.vault->model.accounts.begin(), shared.vault->model.accounts.end(),
                     [&](const auto& entry) { return entry.second.secret == secret; });
}

// A paste in this frame (Ctrl+V, or Shift+Insert, which the text boxes take as paste too), taken
// from the input so no other widget reads it too. Only the first tab asks; on the others the
// focused text box pastes by itself.
bool paste_pressed() {
  // Both shortcuts are evaluated before `||`, so each is claimed this frame even when the other
  // fired.
  const bool ctrl_v = ImGui::Shortcut(ImGuiMod_Ctrl | ImGuiKey_V, 0, ImGuiInputFlags_RouteGlobalHigh);
  const bool shift_insert = ImGui::Shortcut(ImGuiMod_Shift | ImGuiKey_Insert, 0, ImGuiInputFlags_RouteGlobalHigh);
  return ctrl_v || shift_insert;
}

// A clickable glyph or text that is not framed like a button.
Response clickable_text(Ui& ui, std::string_view id_text, std::string_view text, float size, Color color,
                        std::string_view access_name) {
  ImFont* font = ui.fonts().get(FontFamily::Proportional, size);
  const ImVec2 extent = text_size(font, size, text);
  // The id comes from `id_text`, not from the shown text, so a glyph that changes (show or hide)
  // keeps its identity.
  const Response r = sense_area(ImGui::GetID(id_text.data(), id_text.data() + id_text.size()), extent, true);
  ImGui::GetWindowDrawList()->AddText(font, size, r.rect.Min, to_draw_color(color), text.data(),
                                      text.data() + text.size());
  if (r.hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
  ui.publish(make_node(AccessRole::Button, access_name, r.rect, r.id));
  return r;
}

// The three-way choice of the tabs and of the hash: 400 x 32, segments 132 x 28 with a sliding
// highlight.
void three_way_control(Ui& ui, const Palette& palette, int& index, const std::string_view (&labels)[3]) {
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  // The control's id hashes its left edge into the current ID scope. Two controls in one scope at
  // the same x would collide, hence the PushID around each call.
  const ImVec2 pos = window->DC.CursorPos;
  const int left = static_cast<int>(pos.x);
  const ImGuiID scope = window->IDStack.back();
  const ImGuiID control_id = ImHashData(&left, sizeof left, ImHashStr("vestrel.three_way", 0, scope));
  const Response area = sense_area(control_id, ImVec2(kFullWidth, 32.0f), false);
  fill_rect(area.rect, palette.surface, 8.0f);
  constexpr float kSegment = 132.0f;
  // `slide` eases toward the chosen index, so `q` is fractional while the highlight moves. With q
  // = 2 the highlight starts at x + 2 + 264.
  const float q = ui.slide(control_id, static_cast<float>(index), kSegmentSlideSeconds);
  // The highlight, like each segment, is 132 wide and spans y 2 to 30 inside the 32-high track.
  const ImRect highlight(pos + ImVec2(2.0f + kSegment * q, 2.0f), pos + ImVec2(2.0f + kSegment * q + kSegment, 30.0f));
  fill_rect(highlight, palette.bg, 6.0f);
  stroke_rect_inside(highlight, palette.border, 6.0f);
  for (int i = 0; i < 3; ++i) {
    const ImRect segment(pos + ImVec2(2.0f + kSegment * static_cast<float>(i), 2.0f),
                         pos + ImVec2(2.0f + kSegment * static_cast<float>(i) + kSegment, 30.0f));
    // Segment ids hash the tag, the index and the left edge, so the three segments differ from one
    // another and from the track's id.
    struct {
      char tag[4];
      int index;
      int left;
    } key{{'s', 'e', 'g', 0}, i, left};
    const ImGuiID id = ImHashData(&key, sizeof key, scope);
    const Response r = sense_rect(id, segment);
    const bool selected = index == i;
    ui.publish(make_node(AccessRole::RadioButton, labels[i], segment, id, true, selected));
    constexpr float kLabelSize = 13.0f;
    centered_text(ui.fonts().get(selected ? FontFamily::Semibold : FontFamily::Proportional, kLabelSize), kLabelSize,
                  segment.GetCenter(), selected ? palette.text : palette.text_muted, labels[i]);
    // `index` changes only on a click. Callers compare it with their stored value to notice the
    // change.
    if (r.clicked) index = i;
  }
}

Response option_card(Ui& ui, const Palette& palette, char32_t icon, std::string_view title, std::string_view subtitle) {
  const ImGuiID id = ImGui::GetID(title.data(), title.data() + title.size());
  const Response r = sense_area(id, ImVec2(kFullWidth, 60.0f), true);
  // `h` fades between 0 and 1 over kHoverFadeSeconds and mixes the surface toward its hover
  // colour.
  const float h = ui.animate_bool(id, r.hovered, kHoverFadeSeconds);
  fill_rect(r.rect, mix_colors(palette.surface, palette.surface_hover, h), 10.0f);
  stroke_rect_inside(r.rect, palette.border, 10.0f);
  const float centre = r.rect.GetCenter().y;
  const ImVec2 icon_centre(r.rect.Min.x + 30.0f, centre);
  fill_rect(ImRect(icon_centre - ImVec2(17.0f, 17.0f), icon_centre + ImVec2(17.0f, 17.0f)), palette.accent_soft, 9.0f);
  centered_text(ui.fonts().get(FontFamily::Proportional, 18.0f), 18.0f, icon_centre, palette.warning, utf8_of(icon));
  ImDrawList* draw = ImGui::GetWindowDrawList();
  ImFont* title_font = ui.fonts().get(FontFamily::Semibold, 14.0f);
  const ImVec2 title_size = text_size(title_font, 14.0f, title);
  draw->AddText(title_font, 14.0f, ImVec2(r.rect.Min.x + 58.0f, centre - 9.0f - title_size.y / 2.0f),
                to_draw_color(palette.text), title.data(), title.data() + title.size());
  ImFont* subtitle_font = ui.fonts().get(FontFamily::Proportional, 12.5f);
  const ImVec2 subtitle_size = text_size(subtitle_font, 12.5f, subtitle);
  draw->AddText(subtitle_font, 12.5f, ImVec2(r.rect.Min.x + 58.0f, centre + 10.0f - subtitle_size.y / 2.0f),
                to_draw_color(palette.text_faint), subtitle.data(), subtitle.data() + subtitle.size());
  if (r.hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
  ui.publish(make_node(AccessRole::Button, title, r.rect, id));
  return r;
}

// In place of the "Ler da tela" card while a scan runs: a card with a turning arc.
void scanning_placeholder(Ui& ui, const Palette& palette) {
  // The placeholder senses no clicks, so a second scan cannot start while one runs.
  const Response r = sense_area(ImGui::GetID("vestrel.add.scanning"), ImVec2(kFullWidth, 60.0f), false);
  fill_rect(r.rect, palette.surface, 10.0f);
  // The arc turns at 6 radians per second; fmod keeps the angle below 2 pi.
  const float angle = static_cast<float>(std::fmod(ImGui::GetTime() * 6.0, 2.0 * M_PI));
  ImDrawList* draw = ImGui::GetWindowDrawList();
  draw->PathArcTo(r.rect.GetCenter(), 8.0f, angle, angle + 4.4f, 24);
  draw->PathStroke(to_draw_color(palette.warning), 0, 2.0f);
  ui.publish(make_node(AccessRole::Label, "Procurando QR codes…", r.rect, r.id));
  // Keeps frames coming without input so the arc moves.
  ui.request_repaint();
}

void code_preview_row(Ui& ui, const Palette& palette, const std::string& code, std::uint32_t digits,
                      std::uint32_t period) {
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  const ImVec2 start = window->DC.CursorPos;
  // The item width the caller set: the row sits inside the code's frame and its padding.
  const float width = ImGui::CalcItemWidth();
  ImFont* icon_font = ui.fonts().get(FontFamily::Proportional, 18.0f);
  ImFont* code_font = ui.fonts().get(FontFamily::Monospace, 22.0f);
  // An odd length puts the extra digit in the second half: "12345" shows as "12 345".
  const std::string shown = code.substr(0, code.size() / 2) + " " + code.substr(code.size() / 2);
  const float row_height = text_size(code_font, 22.0f, shown).y;
  const std::string icon = utf8_of(kCodeGlyph);
  const ImVec2 icon_size = text_size(icon_font, 18.0f, icon);
  ImDrawList* draw = ImGui::GetWindowDrawList();
  draw->AddText(icon_font, 18.0f, ImVec2(start.x, start.y + (row_height - icon_size.y) / 2.0f),
                to_draw_color(palette.warning), icon.c_str());
  const float code_x = start.x + icon_size.x + 8.0f;
  draw->AddText(code_font, 22.0f, ImVec2(code_x, start.y), to_draw_color(palette.text), shown.c_str());
  const std::string caption = std::to_string(digits) + " dígitos \u00b7 " + std::to_string(period) + " s";
  ImFont* caption_font = ui.fonts().get(FontFamily::Proportional, 12.5f);
  const ImVec2 caption_size = text_size(caption_font, 12.5f, caption);
  draw->AddText(caption_font, 12.5f,
                ImVec2(start.x + width - caption_size.x, start.y + (row_height - caption_size.y) / 2.0f),
                to_draw_color(palette.text_faint), caption.c_str());
  const ImRect rect(start, start + ImVec2(width, row_height));
  // Reserves the row's space, since the text above was drawn directly and took no layout space.
  ImGui::ItemSize(rect.GetSize());
  // Both labels use id 0 and share the row's rect: they are read, not interacted with.
  ui.publish(make_node(AccessRole::Label, shown, rect, 0));
  ui.publish(make_node(AccessRole::Label, caption, rect, 0));
}

std::int64_t unix_now() {
  const std::time_t now = std::time(nullptr);
  // A clock before 1970 gives second 0.
  return now < 0 ? 0 : static_cast<std::int64_t>(now);
}

// One import row: the switch, the name and the second line.
void import_list_row(Ui& ui, const Palette& palette, ImportRow& row) {
  // With no issuer, the label serves as the row's name.
  const std::string& name = row.draft.issuer.empty() ? row.draft.label : row.draft.issuer;
  // The row's address scopes its widget ids; it stays unique while the batch vector is not
  // reallocated during the draw.
  ImGui::PushID(&row);
  (void)toggle_switch(ui, palette, row.selected, "Importar " + name);
  ImGui::SameLine(0.0f, 10.0f);
  ImGui::BeginGroup();
  ImGui::PushFont(ui.fonts().get(FontFamily::Semibold, 13.5f));
  ImGui::PushStyleColor(ImGuiCol_Text, to_draw_color(palette.text));
  ImGui::TextUnformatted(name.c_str());
  ImGui::PopStyleColor();
  ImGui::PopFont();
  ui.publish(make_node(AccessRole::Label, name, ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax()), 0));
  std::string second;
  // With both names, the second line is the label, plus a note if the code is already in the
  // vault. With only one name, it shows just that note, or nothing.
  if (!row.draft.issuer.empty() && !row.draft.label.empty()) {
    second = row.in_vault ? row.draft.label + " \u00b7 já está no cofre" : row.draft.label;
  } else if (row.in_vault) {
    second = "Já está no cofre";
  }
  if (!second.empty()) line(ui, second, 12.5f, palette.text_faint);
  ImGui::EndGroup();
  ImGui::PopID();
}

}  // namespace

void DesktopApp::show_add_sheet(Ui& ui, AddSheetState& add, SharedUiState& shared, const Palette& palette,
                                bool& keep_open) {
  // Results from a scan or a read finished since the last frame are taken first, with the vault's
  // model (null without a vault), so this frame shows them.
  add.take_scan_result(model_of(shared));
  add.take_read_outcome(model_of(shared));
  // Keeps frames coming while a scan runs, so its result is taken without input.
  if (add.scanning) ui.request_repaint();
  // A batch takes precedence over a pending draft, which takes precedence over the tabs. The title
  // and the view below follow the same order.
  const std::string_view title = add.batch     ? "Importar códigos"
                                 : add.pending ? "Confirmar código"
                                               : "Adicionar código";
  // True from the header closes the sheet; nothing below it is drawn this frame.
  if (sheet_header(ui, palette, title)) {
    keep_open = false;
    return;
  }
  add_space(8.0f);
  if (add.batch) {
    keep_open = add_sheet_import(ui, add, shared, palette);
  } else if (add.pending) {
    keep_open = add_sheet_confirm(ui, add, shared, palette);
  } else {
    keep_open = add_sheet_tabs(ui, add, shared, palette);
  }
}

bool DesktopApp::add_sheet_tabs(Ui& ui, AddSheetState& add, SharedUiState& shared, const Palette& palette) {
  static constexpr std::string_view kTabs[3] = {"Ler QR code", "Colar link", "Digitar"};
  int tab = static_cast<int>(add.tab);
  // Each choice in its own ID scope: the segments of two controls at the same left edge would
  // otherwise share their identities.
  ImGui::PushID("tabs");
  three_way_control(ui, palette, tab, kTabs);
  ImGui::PopID();
  if (tab != static_cast<int>(add.tab)) {
    add.tab = static_cast<AddTab>(tab);
    // Switching tabs clears the error line left by the previous tab.
    add.message.reset();
  }
  add_space(14.0f);
  switch (add.tab) {
    case AddTab::ScanQr: {
      if (add.scanning) {
        scanning_placeholder(ui, palette);
      } else if (option_card(ui, palette, kScreenGlyph, "Ler da tela", "Procura QR codes em todos os monitores")
                     .clicked) {
        start_add_sheet_scan(add, shared);
      }
      add_space(8.0f);
      if (option_card(ui, palette, kImageGlyph, "Abrir imagem…", "Print ou foto do QR (PNG, JPG)").clicked) {
        add.read_request = SheetRead::ImageFile;
      }
      add_space(8.0f);
      // Asked on every frame of this tab, not only on a click, so a paste anywhere in the sheet
      // goes to the clipboard read.
      const bool pasted = paste_pressed();
      if (option_card(ui, palette, kClipboardGlyph, "Colar da área de transferência",
                      "Imagem do QR ou link otpauth://  \u00b7  Ctrl+V")
              .clicked ||
          pasted) {
        // Only records the request; run_add_sheet_read performs it after the frame's hold and
        // hands back the outcome for the next frame.
        add.read_request = SheetRead::Clipboard;
      }
      add_space(10.0f);
      line(ui, "Para trazer tudo do Google Authenticator, use Transferir contas › Exportar e leia cada QR.",
           kCaptionSize, palette.text_faint);
      break;
    }
    case AddTab::PasteLink: {
      caption_label(ui, palette.text_muted, "Link otpauth:// ou de exportação do Google Authenticator");
      // Focus is moved only while the box is empty and nothing is active, so it does not pull
      // focus from another widget.
      if (add.link_text.empty() && !ImGui::IsAnyItemActive()) ImGui::SetKeyboardFocusHere();
      ImGui::PushFont(ui.fonts().get(FontFamily::Monospace, 13.0f));
      const Response link_box =
          secret_text_box("##link", add.link_text, ImVec2(kFullWidth, ImGui::GetTextLineHeight() * 4 + 8.0f));
      ImGui::PopFont();
      // The placeholder is drawn over the empty box by hand.
      if (add.link_text.empty()) {
        ImFont* font = ui.fonts().get(FontFamily::Monospace, 13.0f);
        ImGui::GetWindowDrawList()->AddText(font, 13.0f, link_box.rect.Min + ImVec2(4.0f, 4.0f),
                                            to_draw_color(palette.text_faint), "otpauth://totp/…");
      }
      // Like the secret field, the box publishes no value: the links carry their secrets.
      ui.publish(make_node(AccessRole::TextInput, "otpauth://totp/…", link_box.rect, link_box.id));
      add_space(6.0f);
      line(ui, "Alguns sites mostram este link ao lado do QR code, em “Não consegue ler o QR?”.", kCaptionSize,
           palette.text_faint);
      add_space(12.0f);
      if (primary_button(ui, palette, "Continuar", !blank(text_of(add.link_text)), kFullWidth).clicked) {
        std::vector<std::string> pieces;
        std::string_view rest = text_of(add.link_text);
        // Splits on ASCII white space into separate links: "a b\nc" gives "a", "b" and "c". Empty
        // pieces are never added.
        while (!rest.empty()) {
          const auto begin = rest.find_first_not_of(" \t\r\n\f\v");
          if (begin == std::string_view::npos) break;
          rest.remove_prefix(begin);
          const auto end = rest.find_first_of(" \t\r\n\f\v");
          pieces.emplace_back(rest.substr(0, end));
          rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end);
        }
        add.ingest_scanned_texts(model_of(shared), pieces, kNotLinkText);
        // The pieces hold copies of the links and their secrets, so they are wiped once ingested.
        wipe_strings(pieces);
      }
      break;
    }
    case AddTab::Manual:
      // True here means the account was added. The tabs then return false, which closes the sheet.
      if (add_sheet_manual_form(ui, add, shared, palette)) return false;
      break;
  }
  if (add.message) {
    add_space(8.0f);
    line(ui, utf8_of(kMessageGlyph) + "  " + *add.message, 13.0f, palette.danger);
  }
  return true;
}

bool DesktopApp::add_sheet_manual_form(Ui& ui, AddSheetState& add, SharedUiState& shared, const Palette& palette) {
  caption_label(ui, palette.text_muted, "Serviço");
  // The first field is focused only while all three are empty and nothing is active.
  if (add.issuer.empty() && add.label.empty() && add.secret.empty() && !ImGui::IsAnyItemActive()) focus_next_field();
  (void)text_field(ui, palette, add.issuer, "Ex.: GitHub", false, kFullWidth);
  add_space(6.0f);
  caption_label(ui, palette.text_muted, "Conta");
  (void)text_field(ui, palette, add.label, "voce@exemplo.com", false, kFullWidth);
  add_space(6.0f);
  {  // secret_base32_field: the caption and, at the right, the show/hide glyph
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    const ImVec2 start = window->DC.CursorPos;
    caption_label(ui, palette.text_muted, "Segredo (Base32)");
    const ImVec2 after = window->DC.CursorPos;
    const std::string icon = utf8_of(add.show_secret ? kShownGlyph : kHiddenGlyph);
    const float icon_width = text_size(ui.fonts().get(FontFamily::Proportional, 14.0f), 14.0f, icon).x;
    // The icon goes on the caption's line at the right edge: the cursor returns to the caption's
    // top and moves across by the free width less the icon.
    window->DC.CursorPos = ImVec2(start.x + ImGui::GetContentRegionAvail().x - icon_width, start.y);
    if (clickable_text(ui, "vestrel.add.show_secret", icon, 14.0f, palette.text_faint,
                       add.show_secret ? "Ocultar segredo" : "Mostrar segredo")
            .clicked) {
      add.show_secret = !add.show_secret;
    }
    // Resumes below whichever is lower, the caption or the icon.
    window->DC.CursorPos = ImVec2(start.x, std::max(after.y, window->DC.CursorPos.y));
  }
  (void)text_field(ui, palette, add.secret, "ABCD EFGH IJKL MNOP", !add.show_secret, kFullWidth);
  add_space(6.0f);
  caption_label(ui, palette.text_muted, "Sites (opcional)");
  const Response sites = text_field(ui, palette, add.sites, "github.com", false, kFullWidth);
  add_space(8.0f);
  if (clickable_text(ui, "vestrel.add.advanced", utf8_of(add.advanced_open ? kOpenGlyph : kClosedGlyph) + "  Avançado",
                     13.0f, palette.text_muted, "Avançado")
          .clicked) {
    add.advanced_open = !add.advanced_open;
  }
  if (add.advanced_open) {
    add_space(6.0f);
    caption_label(ui, palette.text_muted, "Algoritmo");
    static constexpr std::string_view kAlgorithms[3] = {"SHA-1", "SHA-256", "SHA-512"};
    int algorithm = static_cast<int>(add.algorithm);
    ImGui::PushID("algorithm");
    three_way_control(ui, palette, algorithm, kAlgorithms);
    ImGui::PopID();
    // Stored back on every frame; it changes only when a segment was clicked.
    add.algorithm = static_cast<OtpAlgorithm>(algorithm);
    add_space(6.0f);
    // digits_period_fields: two captioned two-way choices side by side.
    ImGui::BeginGroup();
    caption_label(ui, palette.text_muted, "Dígitos");
    static constexpr SegmentOption kDigits[2] = {{6, "6"}, {8, "8"}};
    ImGui::PushID("digits");
    segmented_control(ui, palette, add.digits, kDigits);
    ImGui::PopID();
    ImGui::EndGroup();
    ImGui::SameLine(0.0f, 8.0f);
    ImGui::BeginGroup();
    caption_label(ui, palette.text_muted, "Período");
    static constexpr SegmentOption kPeriods[2] = {{30, "30 s"}, {60, "60 s"}};
    ImGui::PushID("period");
    segmented_control(ui, palette, add.period, kPeriods);
    ImGui::PopID();
    ImGui::EndGroup();
  }
  add_space(14.0f);
  // Matches the least the validators accept: a non-blank secret and at least one non-blank name.
  const bool ready = !blank(text_of(add.secret)) && (!blank(add.issuer) || !blank(add.label));
  const bool clicked = primary_button(ui, palette, "Adicionar", ready, kFullWidth).clicked;
  // Enter also submits, when it leaves the sites box while the form is ready. Otherwise false
  // keeps the form open.
  if (!clicked && !(ready && sites.lost_focus && enter_pressed())) return false;
  return add_from_form(add, shared);
}

bool DesktopApp::add_from_form(AddSheetState& add, SharedUiState& shared) {
  auto draft = add.form_to_draft();
  if (!draft) {
    // A form that does not convert shows its message and keeps the form open.
    add.message = std::move(draft.error());
    return false;
  }
  if (!shared.vault) return false;
  const auto added = shared.vault->add_account(*draft);
  show_save_result(shared, added ? SaveOutcome::saved() : SaveOutcome::failed(added.error()), kAddedText);
  // True only when the vault stored the account; the tabs then close the sheet.
  return added.has_value();
}

bool DesktopApp::add_sheet_confirm(Ui& ui, AddSheetState& add, SharedUiState& shared, const Palette& palette) {
  const AccountDraft& draft = *add.pending;
  // Computed from the current whole second on every frame, so the preview follows the period while
  // the view is open.
  const std::string code = totp_code(draft.secret, draft.algorithm, draft.digits, draft.period, unix_now());
  {  // the code's frame
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    const ImVec2 start = window->DC.CursorPos;
    const float width = ImGui::GetContentRegionAvail().x;
    ImDrawList* draw = ImGui::GetWindowDrawList();
    // The content goes to channel 1 and the frame to channel 0. The frame's height is known only
    // after the content, yet it must lie beneath it.
    draw->ChannelsSplit(2);
    draw->ChannelsSetCurrent(1);
    window->DC.CursorPos = start + ImVec2(14.0f, 14.0f);
    ImGui::BeginGroup();
    ImGui::PushItemWidth(width - 28.0f);
    // The zero-high dummy widens the group to the full inner width. Moving back by the item
    // spacing removes the gap it would leave.
    ImGui::Dummy(ImVec2(width - 28.0f, 0.0f));
    window->DC.CursorPos.y -= ImGui::GetStyle().ItemSpacing.y;
    code_preview_row(ui, palette, code, draft.digits, draft.period);
    ImGui::PopItemWidth();
    ImGui::EndGroup();
    // The frame ends 14 below the content, matching the 14 inset at the top.
    const float bottom = ImGui::GetItemRectMax().y + 14.0f;
    draw->ChannelsSetCurrent(0);
    const ImRect frame(start, ImVec2(start.x + width, bottom));
    fill_rect(frame, palette.surface, 10.0f);
    stroke_rect_inside(frame, palette.border, 10.0f);
    draw->ChannelsMerge();
    window->DC.CursorPos = ImVec2(start.x, bottom);
    ImGui::Dummy(ImVec2(width, 0.0f));
  }
  add_space(12.0f);
  caption_label(ui, palette.text_muted, "Serviço");
  (void)text_field(ui, palette, add.issuer, "Ex.: GitHub", false, kFullWidth);
  add_space(6.0f);
  caption_label(ui, palette.text_muted, "Conta");
  (void)text_field(ui, palette, add.label, "voce@exemplo.com", false, kFullWidth);
  add_space(6.0f);
  caption_label(ui, palette.text_muted, "Sites (opcional)");
  (void)text_field(ui, palette, add.sites, "github.com", false, kFullWidth);
  if (add.message) {
    add_space(6.0f);
    line(ui, *add.message, 13.0f, palette.danger);
  }
  add_space(14.0f);
  if (secret_in_vault(shared, draft.secret)) {
    line(ui, kAlreadyInVaultText, kCaptionSize, palette.text_faint);
    add_space(6.0f);
  }

  // add_sheet_footer
  if (secondary_button(ui, palette, "Voltar", kHalfWidth).clicked) {
    // Dropping the pending draft and what the read left returns to the tabs next frame, with the
    // sheet still open.
    add.pending.reset();
    add.drafts.clear();
    add.parts.clear();
    add.last_error.reset();
    return true;
  }
  ImGui::SameLine();
  if (!primary_button(ui, palette, "Adicionar", true, kHalfWidth).clicked) return true;
  // Names are checked before sites, and the first failure becomes the message.
  const auto names = validate_issuer_label(add.issuer, add.label);
  if (!names) {
    add.message = std::string(names.error());
    return true;
  }
  const auto domains = validate_domains(add.sites);
  if (!domains) {
    add.message = std::string(domains.error());
    return true;
  }
  // The added account is a copy with the checked values; the pending draft stays as it was if
  // adding fails.
  AccountDraft copy = draft;
  copy.issuer = names->issuer;
  copy.label = names->label;
  copy.domains = *domains;
  if (!shared.vault) return true;
  const auto added = shared.vault->add_account(copy);
  show_save_result(shared, added ? SaveOutcome::saved() : SaveOutcome::failed(added.error()), kAddedText);
  // Inverted because this returns whether the sheet stays open: a saved account closes it.
  return !added.has_value();
}

bool DesktopApp::add_sheet_import(Ui& ui, AddSheetState& add, SharedUiState& shared, const Palette& palette) {
  std::vector<ImportRow>& rows = *add.batch;
  if (const auto parts = part_line(add.parts)) {
    line(ui, parts->text, 13.0f, parts->tone == PartLineTone::Success ? palette.success : palette.warning);
    add_space(6.0f);
  }
  // The child grows with its rows (AutoResizeY) up to 300 points high, then scrolls.
  ImGui::SetNextWindowSizeConstraints(ImVec2(0.0f, 0.0f), ImVec2(FLT_MAX, 300.0f));
  ImGui::BeginChild("##import_rows", ImVec2(ImGui::GetContentRegionAvail().x, 0.0f), ImGuiChildFlags_AutoResizeY);
  for (auto& row : rows) {
    import_list_row(ui, palette, row);
    add_space(4.0f);
  }
  ImGui::EndChild();
  if (const auto unsupported = unsupported_line(add.parts)) {
    add_space(4.0f);
    line(ui, *unsupported, 12.5f, palette.text_faint);
  }
  add_space(12.0f);
  const auto selected = static_cast<std::size_t>(std::count_if(rows.begin(), rows.end(), [](const ImportRow& row) {
    return row.selected;
  }));
  // The button is disabled while no row is selected. Without a click, the sheet stays open.
  if (!primary_button(ui, palette, import_button_text(selected), selected > 0, kFullWidth).clicked) return true;
  // Without a vault, import_selected receives null.
  const ImportOutcome outcome = import_selected(shared.vault ? &*shared.vault : nullptr, rows);
  if (const auto* refused = std::get_if<ImportRefused>(&outcome)) {
    // A refusal shows a toast and keeps the sheet open; a finished import reports its summary and
    // closes it. Any other outcome keeps it open.
    shared.toast = Toast{refused->toast, std::chrono::steady_clock::now()};
    return true;
  }
  if (const auto* done = std::get_if<ImportDone>(&outcome)) {
    show_save_result(shared, SaveOutcome::saved(), done->summary);
    return false;
  }
  return true;
}

void DesktopApp::start_add_sheet_scan(AddSheetState& add, SharedUiState& shared) {
  add.message.reset();
  const ScanStart started = start_screen_scan(
      add.scan_slot, parts_.shared, shared, parts_.add_sheet.scan,
      [this] {
        // The callbacks capture `this` and check `parts_.window` for null on each call.
        if (parts_.window) parts_.window->hide();
      },
      [this] {
        if (parts_.window) parts_.window->show_and_focus();
      });
  // Only a scan that started shows the placeholder; any other start leaves the capture-failed
  // message.
  add.scanning = started == ScanStart::Started;
  if (!add.scanning) add.message = std::string(kCaptureFailedText);
}

void DesktopApp::run_add_sheet_read(Ui& ui) {
  // Reads only for an open add sheet. The request is taken and reset first, so each one runs a
  // single read.
  if (!sheet || !sheet->is<OpenSheet::Add>()) return;
  AddSheetState& add = *std::get<OpenSheet::Add>(sheet->value);
  if (!add.read_request) return;
  const SheetRead read = *add.read_request;
  add.read_request.reset();
  const AddSheetServices& services = parts_.add_sheet;
  // Without an image decoder, the taken request ends with no outcome and no message.
  if (!services.decode_image) return;
  if (read == SheetRead::ImageFile) {
    if (!services.files) {
      add.read_outcome = ReadMessage{std::string(kFileOpenFailedText)};
    } else {
      add.read_outcome = read_image_file(*services.files, services.decode_image);
    }
  } else if (services.clipboard) {
    add.read_outcome = read_clipboard(*services.clipboard, services.decode_image);
  } else {
    add.read_outcome = ReadMessage{std::string(kClipboardEmptyText)};
  }
  // Asks for another frame, so show_add_sheet takes the outcome without waiting for input.
  ui.request_repaint();
}

}  // namespace vestrel::ui
