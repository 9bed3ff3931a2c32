/*
 * Tests theme colour arithmetic on premultiplied RGBA, the two palettes, theme resolution, the
 * toast's motion and age, and the toast texts for save outcomes. Expected colours are literal
 * channel values, so any change to a palette or to the rounding in mixing shows up here.
 */
#include <gtest/gtest.h>

#include "support/ui/color_print.hpp"

#include <cmath>

#include "ui/mod/save_result.hpp"
#include "ui/mod/toast.hpp"
#include "ui/theme/color.hpp"
#include "ui/theme/palette.hpp"
#include "ui/theme/theme.hpp"

namespace vestrel::ui {

namespace {

// Muted and faint text are the palette's text colour premultiplied at fixed alphas: 189 and 140 in
// dark, 191 and 153 in light.
TEST(Palette, TranslucentFieldsAreTheTextColourPremultiplied) {
  for (const Palette* p : {&kLightPalette, &kDarkPalette}) {
    const std::uint8_t muted_alpha = p->dark ? 189 : 191;
    const std::uint8_t faint_alpha = p->dark ? 140 : 153;
    // Builds the expected colour by premultiplying each text channel at alpha a.
    auto at = [&](std::uint8_t a) {
      return Color{premultiply_channel(p->text.r, a), premultiply_channel(p->text.g, a),
                   premultiply_channel(p->text.b, a), a};
    };
    EXPECT_EQ(p->text_muted, at(muted_alpha));
    EXPECT_EQ(p->text_faint, at(faint_alpha));
  }
  EXPECT_EQ(kDarkPalette.accent_soft, (Color{30, 20, 4, 31}));
  EXPECT_EQ(kDarkPalette.border, (Color{19, 19, 19, 19}));
  EXPECT_EQ(kLightPalette.border, (Color{2, 2, 2, 23}));
  EXPECT_FALSE(kLightPalette.dark);
  EXPECT_TRUE(kDarkPalette.dark);
}

// Rows show t clamped to [0, 1] with NaN read as 0, and alpha 0 giving fully transparent. Fade
// scales all four channels by its factor and saturates, so factor 2 takes 200 to 255 and 10 to 20.
TEST(MixColors, MatchesTheWidgetExamples) {
  const struct {
    const char* what;
    Color got;
    Color expected;
  } cases[] = {
      {"primary disabled, dark", fade(kDarkPalette.accent, 0.45f), {110, 74, 16, 115}},
      {"primary disabled, light", fade(kLightPalette.accent, 0.45f), {107, 69, 12, 115}},
      {"primary hovered, dark", mix_colors(kDarkPalette.accent, kWhite, 0.08f), {246, 172, 54, 255}},
      {"primary hovered, light", mix_colors(kLightPalette.accent, kWhite, 0.08f), {239, 162, 44, 255}},
      {"primary held, dark", fade(kDarkPalette.accent, 0.88f), {216, 145, 32, 224}},
      {"danger disabled, dark", fade(kDarkPalette.danger, 0.40f), {96, 38, 40, 102}},
      {"danger disabled, light", fade(kLightPalette.danger, 0.40f), {83, 19, 22, 102}},
      {"icon at rest, dark", mix_colors(kDarkPalette.text_muted, kDarkPalette.text, 0.0f), {130, 130, 131, 189}},
      {"icon hovered, dark", mix_colors(kDarkPalette.text_muted, kDarkPalette.text, 1.0f), kDarkPalette.text},
      {"t below 0 re-stores a", mix_colors({176, 176, 177, 189}, kWhite, -3.0f), {130, 130, 131, 189}},
      {"t above 1 gives b", mix_colors(kWhite, {176, 176, 177, 189}, 7.0f), {130, 130, 131, 189}},
      {"opaque a at t 0", mix_colors(kLightPalette.accent, kWhite, 0.0f), kLightPalette.accent},
      {"alpha 0 is transparent", mix_colors({9, 9, 9, 0}, {200, 1, 1, 0}, 0.5f), kTransparent},
      {"NaN t counts as 0", mix_colors(kDarkPalette.accent, kWhite, std::nanf("")), kDarkPalette.accent},
      {"fade clamps", fade({200, 10, 0, 255}, 2.0f), {255, 20, 0, 255}},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.expected) << c.what;
}

// Every valid premultiplied colour (channel ≤ alpha) survives conversion to the draw format and
// back, about 33 000 cases. At alpha 0 only transparent comes back. The last check shows alpha
// sits in the top byte.
TEST(DrawColor, RoundTripsEveryPremultipliedColour) {
  for (int a = 0; a < 256; ++a) {
    for (int c = 0; c <= a; ++c) {
      const Color premultiplied{static_cast<std::uint8_t>(c), 0, static_cast<std::uint8_t>(a / 2),
                                static_cast<std::uint8_t>(a)};
      ASSERT_EQ(from_draw_color(to_draw_color(premultiplied)), a == 0 ? kTransparent : premultiplied)
          << c << "/" << a;
    }
  }
  EXPECT_EQ(to_draw_color({110, 74, 16, 115}) >> 24, 115u);
}

// An explicit choice wins over the desktop. System follows the desktop and falls back to dark when
// the desktop is unknown.
TEST(ThemeResolution, SystemFollowsTheDesktopAndDefaultsToDark) {
  EXPECT_FALSE(resolve_dark(ThemeChoice::Light, SystemTheme::Dark));
  EXPECT_TRUE(resolve_dark(ThemeChoice::Dark, SystemTheme::Light));
  EXPECT_FALSE(resolve_dark(ThemeChoice::System, SystemTheme::Light));
  EXPECT_TRUE(resolve_dark(ThemeChoice::System, SystemTheme::Dark));
  EXPECT_TRUE(resolve_dark(ThemeChoice::System, SystemTheme::Unknown));
}

// The offset moves linearly from −38 to −46 over the first 0.18 s, while opacity is already 1 at
// 0.15 s. After 2.5 s opacity falls linearly to 0 at 2.8 s (0.5 at 2.65). Past 2.8 s there is no
// motion at all.
TEST(Toast, OpacityAndPositionOverItsLife) {
  const struct {
    float t;
    float opacity;
    float offset;
  } cases[] = {
      {0.0f, 0.0f, -38.0f}, {0.15f, 1.0f, -46.0f + 8.0f * (1.0f - 0.15f / 0.18f)}, {0.18f, 1.0f, -46.0f},
      {2.5f, 1.0f, -46.0f}, {2.65f, 0.5f, -46.0f}, {2.8f, 0.0f, -46.0f},
  };
  for (const auto& c : cases) {
    const auto motion = toast_motion(c.t);
    ASSERT_TRUE(motion) << c.t;
    EXPECT_NEAR(motion->opacity, c.opacity, 1e-4) << c.t;
    EXPECT_NEAR(motion->offset_y, c.offset, 1e-4) << c.t;
  }
  EXPECT_FALSE(toast_motion(2.8001f));
  EXPECT_FALSE(toast_motion(60.0f));
}

// Age is in seconds since posting and is 0 when now is earlier. The fill is a fixed opaque dark
// grey per palette.
TEST(Toast, AgeCountsFromPostingAndIsZeroForAFutureInstant) {
  const auto posted = std::chrono::steady_clock::time_point(std::chrono::seconds(100));
  EXPECT_EQ(toast_age(posted, posted - std::chrono::seconds(1)), 0.0f);
  EXPECT_NEAR(toast_age(posted, posted + std::chrono::milliseconds(2650)), 2.65f, 1e-6);
  EXPECT_EQ(toast_fill(kDarkPalette), (Color{38, 38, 43, 255}));
  EXPECT_EQ(toast_fill(kLightPalette), (Color{31, 31, 35, 255}));
}

// Without a vault there is never a toast. A save shows the given success text unless it is empty.
// Each failure shows its own message whatever success text is passed.
TEST(SaveResult, ToastTexts) {
  const struct {
    SaveOutcome outcome;
    std::string_view success;
    std::optional<std::string_view> toast;
  } cases[] = {
      {SaveOutcome::no_vault(), "Alterações salvas.", std::nullopt},
      {SaveOutcome::saved(), "Alterações salvas.", "Alterações salvas."},
      {SaveOutcome::saved(), "", std::nullopt},
      {SaveOutcome::failed(SaveError::InvalidFields), "x", "Verifique os campos informados."},
      {SaveOutcome::failed(SaveError::NotFound), "x", "Este código não existe mais."},
      {SaveOutcome::failed(SaveError::VaultLocked), "x", "O Vestrel foi bloqueado."},
      {SaveOutcome::failed(SaveError::TooLarge), "x", "Este código tem dados demais para salvar."},
      {SaveOutcome::failed(SaveError::SaveFailed), "x", "Não foi possível salvar. Tente de novo."},
  };
  for (const auto& c : cases) EXPECT_EQ(save_result_toast(c.outcome, c.success), c.toast);
}

}  // namespace
}  // namespace vestrel::ui
