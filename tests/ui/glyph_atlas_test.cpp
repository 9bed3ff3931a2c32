// The glyph atlas: glyphs keep a blank border and never move, so a text draws the same however
// the atlas grows; the atlas stays within the renderer's texture limit and its memory budget,
// drawing the missing-glyph box for characters past them; an upload the GPU refuses takes the
// atlas back to what it holds. Real fonts; the draw lists' texture coordinates are read against
// the atlas's pixels.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/otp/account.hpp"
#include "support/ui/frame_harness.hpp"
#include "support/ui/ideographs.hpp"
#include "ui/codes/code_row.hpp"
#include "ui/theme/inputs.hpp"
#include "ui/toolkit/fonts.hpp"

namespace vestrel::ui {
namespace {

using test_support::FrameHarness;
using test_support::ideographs;

Account account(std::string issuer, std::string label) {
  Account a;
  a.id.bytes[15] = 1;
  a.issuer = std::move(issuer);
  a.label = std::move(label);
  const std::uint8_t secret[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9', '0'};
  a.secret = secret_bytes_from(secret);
  return a;
}

// A glyph drawn in the last frame: its codepoint and the atlas texels its quad samples, with the
// ring of texels around them (which linear sampling of a scaled quad reaches).
struct DrawnGlyph {
  ImWchar codepoint = 0;
  int width = 0;
  int height = 0;
  std::vector<unsigned char> texels;  // (width + 2) x (height + 2), the ring included
  bool operator==(const DrawnGlyph&) const = default;
};

struct GlyphAt {
  ImVec2 uv0;
  ImVec2 uv1;
  ImWchar codepoint;
};

std::vector<DrawnGlyph> drawn_glyphs(FrameHarness& h) {
  const ImFontAtlas& atlas = h.ui().fonts().atlas();
  std::vector<GlyphAt> glyphs;
  for (const ImFont* font : atlas.Fonts) {
    for (const ImFontGlyph& g : font->Glyphs) {
      if (g.Visible) glyphs.push_back({ImVec2(g.U0, g.V0), ImVec2(g.U1, g.V1), static_cast<ImWchar>(g.Codepoint)});
    }
  }
  ImGuiContext* previous = ImGui::GetCurrentContext();
  ImGui::SetCurrentContext(h.ui().context());
  const ImDrawData* data = ImGui::GetDrawData();
  ImGui::SetCurrentContext(previous);
  std::vector<DrawnGlyph> drawn;
  for (const ImDrawList* list : data->CmdLists) {
    // A glyph is a quad of four vertices: top left, top right, bottom right, bottom left.
    for (int i = 0; i + 5 < list->IdxBuffer.Size; i += 6) {
      const ImVec2 uv0 = list->VtxBuffer[list->IdxBuffer[i]].uv;
      const ImVec2 uv1 = list->VtxBuffer[list->IdxBuffer[i + 2]].uv;
      for (const GlyphAt& g : glyphs) {
        if (g.uv0.x != uv0.x || g.uv0.y != uv0.y || g.uv1.x != uv1.x || g.uv1.y != uv1.y) continue;
        const int x0 = static_cast<int>(uv0.x * static_cast<float>(atlas.TexWidth) + 0.5f);
        const int y0 = static_cast<int>(uv0.y * static_cast<float>(atlas.TexHeight) + 0.5f);
        const int x1 = static_cast<int>(uv1.x * static_cast<float>(atlas.TexWidth) + 0.5f);
        const int y1 = static_cast<int>(uv1.y * static_cast<float>(atlas.TexHeight) + 0.5f);
        DrawnGlyph d{g.codepoint, x1 - x0, y1 - y0, {}};
        for (int y = y0 - 1; y <= y1; ++y) {
          for (int x = x0 - 1; x <= x1; ++x) {
            const bool inside = x >= 0 && y >= 0 && x < atlas.TexWidth && y < atlas.TexHeight;
            d.texels.push_back(inside ? atlas.TexPixelsAlpha8[y * atlas.TexWidth + x] : 0);
          }
        }
        drawn.push_back(std::move(d));
        break;
      }
    }
  }
  return drawn;
}

// Whether the ring around the glyph's own texels is blank.
bool ring_is_blank(const DrawnGlyph& d) {
  const int w = d.width + 2;
  const int h = d.height + 2;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const bool ring = x == 0 || y == 0 || x == w - 1 || y == h - 1;
      if (ring && d.texels[static_cast<std::size_t>(y * w + x)] != 0) return false;
    }
  }
  return true;
}

int visible_quads_of(const std::vector<DrawnGlyph>& drawn, ImWchar c) {
  int n = 0;
  for (const DrawnGlyph& d : drawn) n += d.codepoint == c ? 1 : 0;
  return n;
}

// A code row on an atlas of its own: names drawn at fractional sizes (scaled fonts), beside the
// avatar's letter and the code's digits.
struct RowOnFreshAtlas {
  RowOnFreshAtlas() { h.frame(draw); }
  std::vector<DrawnGlyph> drawn_again() {
    h.frame(draw);
    return drawn_glyphs(h);
  }
  Fonts fonts;
  FrameHarness h{fonts};
  const Account row = account("Tiago", "minh@vn");
  const std::function<void()> draw = [this] { (void)code_row(h.ui(), h.palette(), row, 1.7e9, {}); };
};

TEST(GlyphAtlas, AGlyphSamplesOnlyItsOwnTexelsAndDrawsTheSameAfterTheAtlasGrows) {
  RowOnFreshAtlas scene;
  Fonts& fonts = scene.fonts;
  const std::vector<DrawnGlyph> before = drawn_glyphs(scene.h);
  ASSERT_GT(before.size(), 12u);
  for (const DrawnGlyph& d : before) EXPECT_TRUE(ring_is_blank(d)) << "U+" << std::hex << static_cast<unsigned>(d.codepoint);

  // 500 new characters in every font the row uses, so their glyphs land beside the row's.
  const std::string added = ideographs(0x4E00, 500);
  for (const ImFont* font : fonts.atlas().Fonts) fonts.meet(font, added);
  const int height = fonts.atlas().TexHeight;
  ASSERT_TRUE(fonts.refresh());
  EXPECT_GT(fonts.atlas().TexHeight, height) << "the atlas grew";
  EXPECT_EQ(scene.drawn_again(), before) << "every glyph of the row samples the same texels";
}

TEST(GlyphAtlas, StaysWithinTheTextureLimitAndDrawsTheBoxPastIt) {
  Fonts fonts;
  fonts.limit_texture_side(1024);
  FrameHarness h(fonts);
  const auto name = [&](std::string text) { return [&h, text] { caption_label(h.ui(), h.palette().text, text); }; };
  h.frame(name("Banco"));
  const std::vector<DrawnGlyph> banco = drawn_glyphs(h);

  ImFont* caption = fonts.get(FontFamily::Proportional, 12.5f);
  fonts.meet(caption, ideographs(0x4E00, 6000));
  fonts.refresh();
  EXPECT_LE(fonts.atlas().TexWidth, 1024);
  EXPECT_LE(fonts.atlas().TexHeight, 1024);
  EXPECT_NE(caption->FindGlyphNoFallback(0x4E00), nullptr) << "the first ones fit";
  EXPECT_EQ(caption->FindGlyphNoFallback(0x4E00 + 5999), nullptr) << "the last ones do not";

  h.frame(name("Banco"));
  EXPECT_EQ(drawn_glyphs(h), banco) << "what was in the atlas draws as before";
  h.frame(name(ideographs(0x4E00 + 5999, 1)));
  EXPECT_EQ(visible_quads_of(drawn_glyphs(h), kMissingGlyph), 1);
  EXPECT_FALSE(h.ui().redraw_before_showing()) << "a character past the limit is not baked again";
}

TEST(GlyphAtlas, AnUploadTheGpuRefusedTakesTheAtlasBackToWhatItHolds) {
  Fonts fonts;
  FrameHarness h(fonts);
  ImFont* body = fonts.body();
  h.frame([&] { caption_label(h.ui(), h.palette().text, "Banco"); });
  const std::vector<DrawnGlyph> banco = drawn_glyphs(h);
  (void)fonts.take_texture_change();
  const int uploaded = fonts.atlas().TexHeight;
  fonts.meet(body, ideographs(0x4E00, 3000));
  fonts.refresh();
  ASSERT_GT(fonts.atlas().TexHeight, uploaded);

  fonts.texture_upload_failed(uploaded);
  EXPECT_EQ(fonts.atlas().TexHeight, uploaded);
  EXPECT_TRUE(fonts.take_texture_change().whole) << "the rows added since are uploaded again";
  EXPECT_NE(body->FindGlyphNoFallback(0x4E00), nullptr) << "a glyph within the old height stays";
  EXPECT_EQ(body->FindGlyphNoFallback(0x4E00 + 2999), nullptr) << "a glyph past it goes";
  fonts.meet(body, ideographs(0x4E00 + 3000, 2000));
  fonts.refresh();
  EXPECT_EQ(fonts.atlas().TexHeight, uploaded) << "and the atlas grows no more";
  h.frame([&] { caption_label(h.ui(), h.palette().text, "Banco"); });
  EXPECT_EQ(drawn_glyphs(h), banco);
}

TEST(GlyphAtlas, AKnownRowDrawsRightAfter40000DistinctCharacters) {
  RowOnFreshAtlas scene;
  Fonts& fonts = scene.fonts;
  const std::vector<DrawnGlyph> before = drawn_glyphs(scene.h);
  // CJK ideographs, Hangul and more, met in batches as frames would.
  int met = 0;
  for (char32_t c = 0x3400; met < 40000; c += 2000) {
    fonts.meet(fonts.body(), ideographs(c, 2000));
    fonts.refresh();
    met += 2000;
  }
  EXPECT_LE(static_cast<long>(fonts.atlas().TexWidth) * fonts.atlas().TexHeight, kGlyphAtlasBudgetTexels);
  const std::vector<DrawnGlyph> after = scene.drawn_again();
  EXPECT_EQ(after, before);
  EXPECT_EQ(visible_quads_of(after, kMissingGlyph), 0);
}

}  // namespace
}  // namespace vestrel::ui
