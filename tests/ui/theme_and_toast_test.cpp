/*
 * Checks the theme tracker and the toast on a FrameHarness, which runs toolkit frames and reports
 * the colours painted in a rectangle. ThemeTracker.update turns a theme choice and the desktop's
 * report into a palette. It rebuilds the style and calls the title-bar hook only when the
 * resulting look changes. The toast tests post a PostedToast and call show_toast at chosen times
 * to check its rise, fade, expiry, shadow and place above a modal.
 */
#include <gtest/gtest.h>

#include "support/ui/color_print.hpp"
#include "support/ui/frame_harness.hpp"
#include "ui/mod/toast.hpp"
#include "ui/theme/theme.hpp"

namespace vestrel::ui {
namespace {

using test_support::FrameHarness;

// Reads a style colour back through the packed 32-bit form the renderer uses, so the comparisons
// are against the bytes actually drawn and not the float values.
Color style_color(ImGuiCol which) {
  return from_draw_color(ImGui::ColorConvertFloat4ToU32(ImGui::GetStyle().Colors[which]));
}

TEST(ThemeTracker, RebuildsTheStyleOnlyWhenTheLookFlips) {
  FrameHarness h;
  ThemeTracker theme;
  EXPECT_EQ(theme.clear_color(), kDarkPalette.bg) << "before the first rebuild";
  std::vector<bool> title_bar;
  const auto hook = [&](bool dark) { title_bar.push_back(dark); };
  SystemTheme desktop = SystemTheme::Light;
  const auto ask = [&] { return desktop; };

  EXPECT_EQ(theme.update(ThemeChoice::System, ask, h.ui().fonts(), hook), kLightPalette);
  EXPECT_EQ(theme.update(ThemeChoice::Light, ask, h.ui().fonts(), hook), kLightPalette);
  // System with a light desktop and then Light give the same look, so only the first of the two
  // calls rebuilds.
  EXPECT_EQ(theme.rebuild_count(), 1);
  EXPECT_EQ(style_color(ImGuiCol_WindowBg), kLightPalette.bg);
  desktop = SystemTheme::Unknown;  // no report: dark
  EXPECT_EQ(theme.update(ThemeChoice::System, ask, h.ui().fonts(), hook), kDarkPalette);
  EXPECT_EQ(theme.update(ThemeChoice::Dark, ask, h.ui().fonts(), hook), kDarkPalette);
  EXPECT_EQ(theme.rebuild_count(), 2);
  // The hook ran once per rebuild: false for the light look, then true for the dark one.
  EXPECT_EQ(title_bar, (std::vector<bool>{false, true}));
  EXPECT_EQ(theme.clear_color(), kDarkPalette.bg);

  // The standard widgets' colours, as the renderer gets them, come back to the palette's bytes.
  EXPECT_EQ(style_color(ImGuiCol_Text), kDarkPalette.text);
  EXPECT_EQ(style_color(ImGuiCol_FrameBg), kDarkPalette.surface);
  EXPECT_EQ(style_color(ImGuiCol_FrameBgHovered), kDarkPalette.surface_hover);
  EXPECT_EQ(style_color(ImGuiCol_Border), kDarkPalette.border);
  EXPECT_EQ(style_color(ImGuiCol_TextSelectedBg), (Color{75, 50, 10, 77}));
  theme.update(ThemeChoice::Light, ask, h.ui().fonts(), hook);
  EXPECT_EQ(style_color(ImGuiCol_TextSelectedBg), (Color{50, 30, 0, 65}));
  EXPECT_EQ(ImGui::GetStyle().ItemSpacing.x, 8.0f);
  EXPECT_EQ(ImGui::GetStyle().FramePadding.y, 6.0f);
  EXPECT_EQ(ImGui::GetStyle().ScrollbarSize, 6.0f);
}

TEST(ToastStep, PlacesFadesAndExpires) {
  FrameHarness h;
  const auto posted = std::chrono::steady_clock::now();
  std::optional<PostedToast> toast = PostedToast{"Alterações salvas.", posted};
  auto at = [&](int millis) {
    h.frame([&] { show_toast(h.ui(), toast, posted + std::chrono::milliseconds(millis), h.palette()); });
  };
  // bottom_above is the gap between the toast's bottom edge and the display's bottom. It rises
  // from 38 to 46 over the first 180 ms and then holds there.
  const struct {
    int millis;
    float bottom_above;
  } cases[] = {{0, 38.0f}, {90, 42.0f}, {180, 46.0f}, {2650, 46.0f}};
  for (const auto& c : cases) {
    at(c.millis);
    const ImGuiWindow* window = ImGui::FindWindowByName("##vestrel_toast");
    ASSERT_NE(window, nullptr);
    EXPECT_NEAR(window->Pos.y + window->Size.y, test_support::kDisplaySize.y - c.bottom_above, 0.01f) << c.millis;
    // Centred horizontally, to within just over half a point.
    EXPECT_NEAR(window->Pos.x + window->Size.x * 0.5f, test_support::kDisplaySize.x * 0.5f, 0.51f) << c.millis;
    // While it is visible the toast keeps asking for frames, so its motion and timing go on
    // advancing.
    EXPECT_TRUE(h.ui().repaint_requested());
  }
  // Half transparent at 2.65 s: the fill is faded by the opacity (0.5 up to float rounding).
  const float opacity = toast_motion(2.65f)->opacity;
  ASSERT_NEAR(opacity, 0.5f, 1e-4);
  const ImGuiWindow* window = ImGui::FindWindowByName("##vestrel_toast");
  const ImRect rect(window->Pos, window->Pos + window->Size);
  const std::vector<Color> painted = h.painted_in(rect);
  EXPECT_NE(std::find(painted.begin(), painted.end(), fade(toast_fill(h.palette()), opacity)), painted.end())
      << ::testing::PrintToString(painted);
  // Past its lifetime the toast empties the optional and stops requesting repaints.
  at(2801);
  EXPECT_FALSE(toast.has_value());
  EXPECT_FALSE(h.ui().repaint_requested());
}

TEST(ToastStep, CastsAShadowBelowItInBothLooks) {
  for (const bool dark : {true, false}) {
    SCOPED_TRACE(dark ? "dark" : "light");
    FrameHarness h(dark);
    const auto posted = std::chrono::steady_clock::now();
    std::optional<PostedToast> toast = PostedToast{"Código copiado.", posted};
    // 500 ms is past the 180 ms rise, so the pill is already in its final place.
    h.frames(2, [&] { show_toast(h.ui(), toast, posted + std::chrono::milliseconds(500), h.palette()); });
    const ImGuiWindow* window = ImGui::FindWindowByName("##vestrel_toast");
    ASSERT_NE(window, nullptr);
    const ImRect pill(window->Pos, window->Pos + window->Size);
    // Offset 6 down with an 18-point blur: translucent black reaches up to 15 points below.
    const auto below = h.painted_in(
        ImRect(ImVec2(pill.Min.x - 10.0f, pill.Max.y + 1.0f), ImVec2(pill.Max.x + 10.0f, pill.Max.y + 15.0f)));
    // A shadow pixel is pure black with some alpha.
    EXPECT_TRUE(std::any_of(below.begin(), below.end(), [](Color c) {
      return c.r == 0 && c.g == 0 && c.b == 0 && c.a > 0;
    })) << ::testing::PrintToString(below);
  }
}

TEST(ToastStep, DrawnAboveAnOpenModal) {
  FrameHarness h;
  const auto posted = std::chrono::steady_clock::now();
  std::optional<PostedToast> toast = PostedToast{"Conta excluída.", posted};
  auto draw = [&] {
    if (!ImGui::IsPopupOpen("Excluir código")) ImGui::OpenPopup("Excluir código");
    if (ImGui::BeginPopupModal("Excluir código", nullptr, ImGuiWindowFlags_NoSavedSettings)) {
      ImGui::TextUnformatted("Tem certeza?");
      ImGui::EndPopup();
    }
    show_toast(h.ui(), toast, posted + std::chrono::milliseconds(500), h.palette());
  };
  // Three frames let the modal open and both windows take their order before it is checked.
  h.frames(3, draw);
  const ImGuiContext& g = *h.ui().context();
  ASSERT_FALSE(g.Windows.empty());
  // The toast window must come last in the context's window list, after the modal that was opened
  // in the same frame.
  EXPECT_STREQ(g.Windows.back()->Name, "##vestrel_toast") << "the toast is the last window drawn";
  const ImGuiWindow* toast_window = ImGui::FindWindowByName("##vestrel_toast");
  EXPECT_TRUE(toast_window->Flags & ImGuiWindowFlags_NoInputs) << "never takes the pointer";
}

}  // namespace
}  // namespace vestrel::ui
