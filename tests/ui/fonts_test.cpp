/*
 * Tests Fonts and the helpers beside it against installed system fonts: the embedded icon fonts
 * are complete, every family draws the text and icon characters once they are met and refreshed,
 * and get picks the nearest baked size and scales it. It also checks that find_font_file accepts
 * only the families named, and that why_empty sorts a glyph with no pixels into Blank, NoOutline
 * or FaceUnusable.
 */
#include "ui/toolkit/fonts.hpp"

#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>

#include <span>
#include <vector>

#include "support/ui/colour_face.hpp"
#include "support/ui/frame_harness.hpp"
#include "ui/toolkit/glyph_outline.hpp"
#include "ui/toolkit/icon_fonts.hpp"

namespace vestrel::ui {
namespace {

// Exact byte counts, so a truncated or swapped embed fails here.
TEST(Fonts, IconFontsAreEmbeddedWhole) {
  EXPECT_EQ(kPhosphorRegular().size(), 488636u);
  EXPECT_EQ(kPhosphorFill().size(), 449252u);
}

TEST(Fonts, EveryFamilyHasTheTextsAndIconsItNeeds) {
  // The shared Fonts outlives this test, so glyphs baked here stay baked for other tests using it.
  Fonts& fonts = test_support::FrameHarness::shared_fonts();
  EXPECT_FALSE(fonts.text_file().empty()) << "a system text face (Noto Sans or DejaVu Sans) is installed";
  EXPECT_FALSE(fonts.mono_file().empty()) << "DejaVu Sans Mono is installed";
  const char32_t text_chars[] = {U'a', U'\u00E7', U'\u00FA', U'\u0153', U'\u2026', U'\u00B7', U'\u201C', U'\u201D'};
  // The icon family is also made to draw ordinary text characters, not only icons.
  for (const FontFamily family : {FontFamily::Proportional, FontFamily::Semibold, FontFamily::IconsFill}) {
    ImFont* font = fonts.get(family, 14.0f);
    for (const char32_t c : text_chars) fonts.meet(font, c);
    for (const char32_t c : kIconCodePoints) fonts.meet(font, c);
  }
  // meet records characters and refresh bakes them; the FindGlyphNoFallback checks below run after
  // refresh and expect every glyph present.
  fonts.refresh();
  for (const FontFamily family : {FontFamily::Proportional, FontFamily::Semibold, FontFamily::IconsFill}) {
    ImFont* font = fonts.get(family, 14.0f);
    for (const char32_t c : text_chars) {
      EXPECT_NE(font->FindGlyphNoFallback(static_cast<ImWchar>(c)), nullptr)
          << static_cast<int>(family) << " U+" << std::hex << static_cast<unsigned>(c);
    }
    for (const char32_t c : kIconCodePoints) {
      EXPECT_NE(font->FindGlyphNoFallback(static_cast<ImWchar>(c)), nullptr)
          << static_cast<int>(family) << " U+" << std::hex << static_cast<unsigned>(c);
    }
  }
  // The effective size is the baked FontSize times Scale, which is how fractional sizes like 14.5
  // come out exact.
  auto size_of = [](const ImFont* font) { return font->FontSize * font->Scale; };
  EXPECT_FLOAT_EQ(size_of(fonts.get(FontFamily::Proportional, 14.5f)), 14.5f) << "fractional sizes are scaled";
  EXPECT_FLOAT_EQ(size_of(fonts.get(FontFamily::Proportional, 12.5f)), 12.5f);
  EXPECT_FLOAT_EQ(size_of(fonts.get(FontFamily::Semibold, 22.0f)), 22.0f);
  // With no 13.2 face, the next larger baked size is used: 13.2 gives 14.0; for Monospace, 40
  // gives 14.0, the largest there is.
  EXPECT_FLOAT_EQ(size_of(fonts.get(FontFamily::Proportional, 13.2f)), 14.0f) << "nearest larger size";
  EXPECT_FLOAT_EQ(size_of(fonts.get(FontFamily::Monospace, 40.0f)), 14.0f) << "largest when none is larger";
}

TEST(Fonts, OnlyTheFamilyAskedForIsTaken) {
  // An unknown family yields no file rather than some substitute face.
  EXPECT_FALSE(find_font_file({"No Such Family Anywhere"}, FC_WEIGHT_REGULAR).has_value());
  // The names are tried in order, and the first installed one is returned.
  const auto dejavu = find_font_file({"No Such Family Anywhere", "DejaVu Sans Mono"}, FC_WEIGHT_REGULAR);
  ASSERT_TRUE(dejavu.has_value());
  EXPECT_NE(dejavu->find("DejaVuSansMono"), std::string::npos) << *dejavu;
}

// A glyph that came out with no pixels is judged by the face it came from: a blank by design keeps
// the face, a face that draws only in colour (bitmaps) or cannot be read is dropped. In a face that
// draws some glyphs in colour and others from outlines, each glyph is judged on its own: only one
// drawn in colour drops the face, a blank in it (a joiner, a variation selector) does not.
TEST(Fonts, AnEmptyGlyphIsJudgedByItsFace) {
  // On a missing family the EXPECT fails but the lambda returns "", which, like `none`, gives an
  // unreadable face, so the remaining cases still run.
  const auto face_file = [](const char* family) {
    const auto file = find_font_file({family}, FC_WEIGHT_REGULAR);
    EXPECT_TRUE(file.has_value()) << family << " is installed";
    return file.value_or("");
  };
  const FaceBytes dejavu(face_file("DejaVu Sans"));
  const FaceBytes khmer(face_file("Noto Sans Khmer"));
  const FaceBytes emoji(face_file("Noto Color Emoji"));
  const FaceBytes none("");
  const std::vector<unsigned char> colour = test_support::colour_test_face();
  const struct {
    const char* name;
    std::span<const unsigned char> face;
    char32_t c;
    // Blank keeps the face, NoOutline means the face lacks the character, and FaceUnusable drops
    // the face.
    EmptyGlyph expected;
  } cases[] = {
      {"the Braille blank", dejavu.bytes(), U'\u2800', EmptyGlyph::Blank},
      {"a space", dejavu.bytes(), U' ', EmptyGlyph::Blank},
      {"a Khmer inherent vowel", khmer.bytes(), U'\u17B4', EmptyGlyph::Blank},
      {"a character the face lacks", dejavu.bytes(), U'\u4E2D', EmptyGlyph::NoOutline},
      {"a colour emoji", emoji.bytes(), U'\U0001F510', EmptyGlyph::FaceUnusable},
      {"a face that cannot be read", none.bytes(), U'\u2800', EmptyGlyph::FaceUnusable},
      {"a glyph of colour layers", colour, test_support::kColourFaceColourGlyph, EmptyGlyph::FaceUnusable},
      {"an outline in a colour face", colour, test_support::kColourFaceOutline, EmptyGlyph::Blank},
      {"a joiner in a colour face", colour, U'\u200D', EmptyGlyph::Blank},
      {"a variation selector in a colour face", colour, U'\uFE0F', EmptyGlyph::Blank},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(why_empty(c.face, 0, c.c), c.expected) << c.name;
  }
}

}  // namespace
}  // namespace vestrel::ui
