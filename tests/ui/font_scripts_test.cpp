// Names in scripts beyond Latin: the characters a frame draws are baked from whichever installed
// face draws them, and the frame is drawn again before it is shown, so no box ever stands in for
// them; a character no face draws shows as the missing-glyph box, never as "?" nor as a gap. Real
// fonts (the set-up installs one with CJK coverage and a colour-emoji face).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "core/otp/account.hpp"
#include "support/ui/draw_raster.hpp"
#include "support/ui/frame_harness.hpp"
#include "ui/codes/code_row.hpp"
#include "ui/theme/inputs.hpp"
#include "ui/toolkit/fonts.hpp"

namespace vestrel::ui {
namespace {

using test_support::FrameHarness;

Account account(std::string issuer, std::string label, std::uint8_t id) {
  Account a;
  a.id.bytes[15] = id;
  a.issuer = std::move(issuer);
  a.label = std::move(label);
  const std::uint8_t secret[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9', '0'};
  a.secret = secret_bytes_from(secret);
  return a;
}

// How many glyph quads of the last frame show `c`'s glyph in any of the baked fonts (a quad's
// first vertex carries the glyph's top-left texture coordinate).
int quads_of(FrameHarness& h, ImWchar c) {
  std::vector<ImVec2> corners;
  for (const ImFont* font : h.ui().fonts().atlas().Fonts) {
    if (const ImFontGlyph* g = font->FindGlyphNoFallback(c); g != nullptr && g->Visible) {
      corners.emplace_back(g->U0, g->V0);
    }
  }
  ImGuiContext* previous = ImGui::GetCurrentContext();
  ImGui::SetCurrentContext(h.ui().context());
  const ImDrawData* data = ImGui::GetDrawData();
  ImGui::SetCurrentContext(previous);
  int count = 0;
  for (const ImDrawList* list : data->CmdLists) {
    for (int i = 0; i + 3 < list->IdxBuffer.Size; i += 6) {
      const ImVec2 uv = list->VtxBuffer[list->IdxBuffer[i]].uv;
      for (const ImVec2& corner : corners) {
        if (uv.x == corner.x && uv.y == corner.y) ++count;
      }
    }
  }
  return count;
}

std::vector<char32_t> chars_of(std::string_view utf8) {
  std::vector<char32_t> chars;
  for (const char* at = utf8.data(); at < utf8.data() + utf8.size();) {
    unsigned int c = 0;
    at += ImTextCharFromUtf8(&c, at, utf8.data() + utf8.size());
    chars.push_back(c);
  }
  return chars;
}

TEST(FontScripts, NamesInEveryScriptShowTheirLetters) {
  FrameHarness h;
  const std::vector<Account> accounts = {
      account("Яндекс", "Ελληνικά", 1),
      account("Tiếng Việt", "日本語", 2),
  };
  const auto draw = [&] {
    for (const Account& a : accounts) (void)code_row(h.ui(), h.palette(), a, 1.7e9, {});
  };
  h.frame(draw);
  for (const std::string_view name : {"Яндекс", "Ελληνικά", "Tiếng Việt", "日本語"}) {
    for (const char32_t c : chars_of(name)) {
      if (c == U' ') continue;  // in every font from the start
      EXPECT_TRUE(h.ui().fonts().face_draws(c)) << name << " U+" << std::hex << static_cast<unsigned>(c);
    }
  }
  EXPECT_EQ(quads_of(h, '?'), 0);
  EXPECT_EQ(quads_of(h, kMissingGlyph), 0);
  EXPECT_GT(quads_of(h, U'\u042F'), 0) << "Я is drawn";
  EXPECT_GT(quads_of(h, U'\u65E5'), 0) << "日 is drawn";
  EXPECT_FALSE(h.ui().fonts().fallback_files().empty()) << "a face beyond the text face was taken for CJK";
}

// The x of the first glyph quad showing `c` in the last frame; NaN when none does.
float x_of(FrameHarness& h, ImWchar c) {
  // The caption's own size.
  const ImFontGlyph* glyph = h.ui().fonts().get(FontFamily::Proportional, 12.5f)->FindGlyphNoFallback(c);
  if (glyph == nullptr) return std::nanf("");
  ImGuiContext* previous = ImGui::GetCurrentContext();
  ImGui::SetCurrentContext(h.ui().context());
  const ImDrawData* data = ImGui::GetDrawData();
  ImGui::SetCurrentContext(previous);
  for (const ImDrawList* list : data->CmdLists) {
    for (const ImDrawVert& v : list->VtxBuffer) {
      if (v.uv.x == glyph->U0 && v.uv.y == glyph->V0) return v.pos.x;
    }
  }
  return std::nanf("");
}

TEST(FontScripts, RightToLeftLettersShowUnshapedInLogicalOrder) {
  FrameHarness h;
  // Hebrew "shalom": drawn left to right as stored, each letter its own glyph.
  const auto draw = [&] { caption_label(h.ui(), h.palette().text, "\u05E9\u05DC\u05D5\u05DD"); };
  h.frames(2, draw);
  const float shin = x_of(h, U'\u05E9');
  const float lamed = x_of(h, U'\u05DC');
  const float vav = x_of(h, U'\u05D5');
  const float final_mem = x_of(h, U'\u05DD');
  EXPECT_LT(shin, lamed);
  EXPECT_LT(lamed, vav);
  EXPECT_LT(vav, final_mem);
  EXPECT_EQ(quads_of(h, kMissingGlyph), 0);
}

TEST(FontScripts, ACharacterNoFaceHasDrawsTheMissingGlyphBox) {
  FrameHarness h;
  // U+0378 is unassigned: no face has it.
  const auto draw = [&] { caption_label(h.ui(), h.palette().text, "a\u0378b"); };
  h.frames(2, draw);
  EXPECT_FALSE(h.ui().fonts().face_draws(U'\u0378'));
  EXPECT_EQ(quads_of(h, '?'), 0);
  EXPECT_EQ(quads_of(h, kMissingGlyph), 1);
  EXPECT_FALSE(h.ui().repaint_requested()) << "a character known to be in no face is not looked up again";
}

TEST(FontScripts, TheFrameThatFirstMeetsACharacterShowsItsGlyphNotTheBox) {
  FrameHarness h;
  ImFont* caption = h.ui().fonts().get(FontFamily::Proportional, 12.5f);
  // Drawn by a widget: Cyrillic and Armenian, in no font yet.
  const auto label = [&] { caption_label(h.ui(), h.palette().text, "\u0416\u0531\u0532"); };
  ASSERT_EQ(caption->FindGlyphNoFallback(U'\u0416'), nullptr);
  h.frame(label);
  EXPECT_GT(quads_of(h, U'\u0416'), 0);
  EXPECT_GT(quads_of(h, U'\u0531'), 0);
  EXPECT_EQ(quads_of(h, kMissingGlyph), 0) << "the frame shown was drawn with the glyphs baked";
  EXPECT_FALSE(h.ui().redraw_before_showing());
  EXPECT_EQ(h.ui().fonts().get(FontFamily::Monospace, 13.0f)->FindGlyphNoFallback(U'\u0416'), nullptr)
      << "only the font it was drawn in bakes it";

  // Typed into a field: Georgian.
  std::string text;
  const auto field = [&] { (void)text_field(h.ui(), h.palette(), text, "Nome", false, 300.0f); };
  h.frame(field);
  h.click("Nome", field);
  h.type("\u10D0");
  // The field shows what was typed from the next frame on; no frame shows the box.
  h.frame(field);
  EXPECT_EQ(quads_of(h, kMissingGlyph), 0);
  h.frame(field);
  EXPECT_EQ(text, "\u10D0");
  EXPECT_GT(quads_of(h, U'\u10D0'), 0);
  EXPECT_EQ(quads_of(h, kMissingGlyph), 0);
}

// The window bakes what the last frame met before it uploads the atlas's rows; starting the
// toolkit's frame after that upload bakes nothing more, or a glyph added then would be drawn from
// rows the renderer does not hold yet.
TEST(FontScripts, StartingAFrameBakesNothingAfterTheUpload) {
  Fonts fonts;
  Ui ui(fonts);
  ImGui::SetCurrentContext(ui.context());
  ImGui::GetIO().DisplaySize = ImVec2(400, 300);
  ImGui::GetIO().DeltaTime = 1.0f / 60.0f;
  fonts.meet(fonts.body(), U'\u0416');
  (void)fonts.take_texture_change();  // uploaded
  ui.begin_frame();
  EXPECT_TRUE(fonts.has_pending()) << "left for the next bake, before the next upload";
  EXPECT_FALSE(fonts.take_texture_change().any()) << "no rows added after the upload";
  EXPECT_EQ(fonts.body()->FindGlyphNoFallback(U'\u0416'), nullptr);
  ui.end_frame();
  ImGui::SetCurrentContext(nullptr);
}

TEST(FontScripts, AnEmojiOfAColourFaceDrawsTheBoxNotAGap) {
  FrameHarness h;
  // Fontconfig offers the colour-emoji face for it, whose bitmaps the atlas cannot hold.
  const auto label = [&] { caption_label(h.ui(), h.palette().text, "\U0001F510 Banco \U0001F600"); };
  h.frame(label);
  h.frame(label);
  EXPECT_EQ(quads_of(h, kMissingGlyph) + quads_of(h, 0x1F510) + quads_of(h, 0x1F600), 2)
      << "each emoji's place is drawn";
  for (const std::string& file : h.ui().fonts().fallback_files()) {
    EXPECT_EQ(file.find("ColorEmoji"), std::string::npos) << file;
  }
  EXPECT_FALSE(h.ui().redraw_before_showing());
}

// Text in one font, at `size` points, as a widget draws it.
void text_in(Fonts& fonts, float size, const char* utf8) {
  ImGui::PushFont(fonts.get(FontFamily::Proportional, size));
  ImGui::TextUnformatted(utf8);
  ImGui::PopFont();
}

bool contains(const std::vector<std::string>& files, const std::string& file) {
  return std::find(files.begin(), files.end(), file) != files.end();
}

// A blank by design (the Braille blank, common in names) is a glyph with nothing to fill, not a
// face that cannot draw: the faces that have it stay in use, and so does every face met before,
// whatever else the same bake held. A colour-emoji character, which no face can draw into the
// atlas, gives the box and costs no face either.
TEST(FontScripts, ABlankCharacterOrAColourEmojiLeavesEveryFaceInUse) {
  const struct {
    const char* name;
    std::function<void(FrameHarness&, Fonts&)> draw;
    bool box;  // the character drawn shows as the box: no face draws it into the atlas
  } cases[] = {
      {"the Braille blank before a Braille letter in one font",
       [](FrameHarness& h, Fonts&) { caption_label(h.ui(), h.palette().text, "\u2800\u2801"); }, false},
      {"the Braille blank in two fonts in one frame",
       [](FrameHarness& h, Fonts& fonts) {
         caption_label(h.ui(), h.palette().text, "a\u2800b");
         text_in(fonts, 14.0f, "c\u2800d");
       },
       false},
      {"a colour emoji", [](FrameHarness& h, Fonts&) { caption_label(h.ui(), h.palette().text, "\U0001F510"); }, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Fonts fonts;
    FrameHarness h(fonts);
    // A CJK name first: its face is the first taken beyond the text face.
    h.frame([&] { text_in(fonts, 14.0f, "\u4E2D"); });
    const std::string cjk = fonts.face_file(U'\u4E2D');
    ASSERT_FALSE(cjk.empty());
    ASSERT_TRUE(contains(fonts.fallback_files(), cjk));

    h.frame([&] { c.draw(h, fonts); });
    EXPECT_EQ(quads_of(h, kMissingGlyph), c.box ? 1 : 0);
    if (!c.box) {
      const std::string braille = fonts.face_file(U'\u2800');
      EXPECT_FALSE(braille.empty()) << "the Braille blank has a face";
      EXPECT_TRUE(contains(fonts.fallback_files(), braille)) << braille << " stays in use";
    }
    EXPECT_TRUE(contains(fonts.fallback_files(), cjk)) << cjk << " stays in use";
    for (const std::string& file : fonts.fallback_files())
      EXPECT_EQ(file.find("ColorEmoji"), std::string::npos) << file;

    // A Braille letter in a third size: its glyph, not the box.
    h.frame([&] { text_in(fonts, 24.0f, "\u2801"); });
    EXPECT_GT(quads_of(h, U'\u2801'), 0);
    EXPECT_EQ(quads_of(h, kMissingGlyph), 0);
    EXPECT_FALSE(fonts.face_file(U'\u2801').empty());

    // A CJK character met afterwards comes from the CJK face.
    h.frame([&] { text_in(fonts, 14.0f, "\u8A9E"); });
    EXPECT_EQ(fonts.face_file(U'\u8A9E'), cjk);
    EXPECT_GT(quads_of(h, U'\u8A9E'), 0);
    EXPECT_EQ(quads_of(h, kMissingGlyph), 0);
  }
}

// The pixels of one code row of `issuer` and `label`, as the second frame that draws it shows them
// (the first bakes what it meets), in the theme asked for.
test_support::RgbImage row_pixels(bool dark, const std::string& issuer, const std::string& label) {
  FrameHarness h(dark);
  const Account a = account(issuer, label, 1);
  h.frames(2, [&] { (void)code_row(h.ui(), h.palette(), a, 1.7e9, {}); });
  return test_support::rasterize(*ImGui::GetDrawData(), h.ui().fonts().atlas(), 0);
}

// Characters Unicode marks default-ignorable draw nothing and take no room, wherever they are in
// a name and whatever the installed faces hold for them: a row with them shows exactly the pixels
// of the row without them, its avatar included (the first character that is drawn).
TEST(FontScripts, InvisibleCharactersLeaveARowAsItIsWithoutThem) {
  const struct {
    const char* name;
    const char* issuer;
    const char* label;
    const char* issuer_seen;
    const char* label_seen;
  } cases[] = {
      {"a name that starts with the Hangul filler", "\u3164Kakao", "", "Kakao", ""},
      {"the Hangul fillers in the account line", "Naver", "\u115F\u1160ana\uFFA0@exemplo.com", "Naver",
       "ana@exemplo.com"},
      {"a Khmer inherent vowel inside Khmer", "\u1780\u17B4\u1781", "", "\u1780\u1781", ""},
      {"a Khmer inherent vowel in the account line", "Banco", "a\u17B4na@exemplo.com", "Banco", "ana@exemplo.com"},
      {"a name that starts with a joiner", "\u200DGitHub", "\u200Bbob", "GitHub", "bob"},
      {"an emoji sequence joined by ZWJ", "Cofre \U0001F468\u200D\U0001F469\u200D\U0001F467", "",
       "Cofre \U0001F468\U0001F469\U0001F467", ""},
      {"a variation selector after a symbol", "Amor \u2764\uFE0F", "", "Amor \u2764", ""},
      {"a soft hyphen, a word joiner and direction marks", "Ex\u00ADemplo", "\u200Ebob\u2060\u200F", "Exemplo", "bob"},
  };
  for (const bool dark : {true, false}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (dark ? " (dark)" : " (light)"));
      const auto with = row_pixels(dark, c.issuer, c.label);
      const auto without = row_pixels(dark, c.issuer_seen, c.label_seen);
      ASSERT_EQ(with.rgb.size(), without.rgb.size());
      int differ = 0;
      int first_x = -1;
      for (int y = 0; y < with.height; ++y) {
        for (int x = 0; x < with.width; ++x) {
          if (!std::equal(with.at(x, y), with.at(x, y) + 3, without.at(x, y))) {
            if (differ++ == 0) first_x = x;
          }
        }
      }
      EXPECT_EQ(differ, 0) << "pixels differ, the first at x = " << first_x;
    }
  }
}

}  // namespace
}  // namespace vestrel::ui
