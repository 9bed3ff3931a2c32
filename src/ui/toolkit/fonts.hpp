#pragma once
// The window's faces, in a font atlas that every toolkit context can share.
// Text faces come from the system through fontconfig: the named family when it is installed,
// else Noto Sans / DejaVu Sans (text) and DejaVu Sans Mono (mono), else the toolkit's built-in
// face. The icon fonts are built in.
// Glyphs are baked on demand, in the font and size they are drawn in: the toolkit reports each
// character a frame draws without a glyph (`meet`), and `refresh` bakes them between frames from
// the first face that draws them: the font's own face, the icons, or a face fontconfig finds for
// the character (faces of bitmaps only, such as colour emoji, cannot be drawn into the atlas and
// are passed over; a glyph a face has with nothing to fill, such as the Braille blank, is a blank
// glyph of that face). A frame that met new characters is drawn again before it is shown, so the
// missing-glyph box only ever stands for a character no installed face draws, or one past the
// atlas's limits (see glyph_atlas.hpp). Characters Unicode marks default-ignorable (joiners,
// variation selectors, the Hangul fillers...) get a glyph with nothing to draw and no advance,
// whatever the faces hold for them (invisible_chars.hpp). Text is not shaped: right-to-left
// scripts and combining marks show their letters one by one, in logical order.
#include <imgui.h>

#include <cstdint>
#include <exception>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "ui/toolkit/font_faces.hpp"
#include "ui/toolkit/glyph_atlas.hpp"

namespace vestrel::ui {

enum class FontFamily : std::uint8_t {
  Proportional,  // text face, icons as fallback
  Semibold,      // semibold text face, icons as fallback
  Monospace,
  IconsFill,  // text face with the filled icons first
};

// The code point the missing-glyph box is baked at in every font (a noncharacter, so no text
// means it); each font's fallback glyph.
inline constexpr ImWchar kMissingGlyph = 0xFFFF;

enum class FontBuild : std::uint8_t {
  Now,
  // On a thread of its own, while the caller opens the window. Until `wait` returns, no toolkit
  // context may be created or made current on any thread: the toolkit's allocations look at the
  // current context.
  InBackground,
};

class Fonts {
 public:
  // Finds the faces and builds the atlas; a missing face falls back to the toolkit's built-in
  // one.
  explicit Fonts(FontBuild when = FontBuild::Now);
  Fonts(const Fonts&) = delete;
  Fonts& operator=(const Fonts&) = delete;
  ~Fonts();

  // Waits for a build started in the background; throws what the build threw (once).
  void wait() const;
  ImFontAtlas& atlas() {
    wait();
    return *atlas_;
  }
  // The face baked at exactly `size` points, or the nearest larger one (nearest smaller when
  // none is larger).
  [[nodiscard]] ImFont* get(FontFamily family, float size) const;
  [[nodiscard]] ImFont* body() const { return get(FontFamily::Proportional, 14.0f); }
  // Which system files were used (for diagnostics and tests); empty for the built-in face.
  [[nodiscard]] const std::string& text_file() const { return text_file_; }
  [[nodiscard]] const std::string& mono_file() const { return mono_file_; }
  // The faces taken from fontconfig for characters the text face lacks, in the order added.
  [[nodiscard]] std::vector<std::string> fallback_files() const;

  // --- glyphs on demand ----------------------------------------------------------------------
  // A character drawn in `font` without a glyph; cheap for one already known to be in no face
  // or past the atlas's limits.
  void meet(const ImFont* font, char32_t c);
  // Each character of `utf8`, as drawn in `font`.
  void meet(const ImFont* font, std::string_view utf8);
  // Whether characters met since the last `refresh` wait to be baked.
  [[nodiscard]] bool has_pending() const { return !pending_.empty(); }
  // Bakes the characters met since the last call (between frames, never while a frame is being
  // built). True when glyphs were added.
  bool refresh();
  // Whether an installed face draws `c`, as far as it has been looked up.
  [[nodiscard]] bool face_draws(char32_t c) const;
  // The file of the face `c` was looked up in; empty when it has not been, or no face draws it
  // (for diagnostics and tests).
  [[nodiscard]] std::string face_file(char32_t c) const;

  // --- the texture ---------------------------------------------------------------------------
  // The renderer's largest texture side; the atlas stays within it (and within its memory
  // budget), and characters past that draw as the missing-glyph box.
  void limit_texture_side(int side);
  [[nodiscard]] const GlyphAtlas& glyph_atlas() const { return *glyph_atlas_; }
  // The rows to upload since the last call.
  TextureChange take_texture_change() { return glyph_atlas_->take_change(); }
  // A texture taller than `uploaded_height` could not be uploaded: the glyphs below it become
  // missing-glyph boxes and the atlas grows no more.
  void texture_upload_failed(int uploaded_height);

 private:
  enum class Icons : std::uint8_t { None, Regular, FillThenRegular };
  struct Slot {
    FontFamily family;
    float size;
    ImFont* font;
    std::span<const unsigned char> text;  // the text face's bytes; empty: the built-in face
    Icons icons;
  };
  struct Fallback {
    std::string file;
    int index = 0;
    CharSet charset;
    std::unique_ptr<FaceBytes> data;
    // Cannot be read, or draws nothing the atlas can hold (bitmaps only, or a character met drawn
    // in colour): never used again. A glyph it has with nothing to fill (a blank by design) leaves it usable.
    bool broken = false;
  };
  // Where a character's glyph comes from: the text face, a fallback (its index), the icons, or none.
  static constexpr int kTextFace = -1;
  static constexpr int kIconFace = -2;
  static constexpr int kNoFace = -3;

  void build_base();
  // Rasterizes and places the glyphs of (font, character) pairs; true when any was added.
  bool bake(std::vector<std::pair<std::size_t, char32_t>> wanted);
  // A glyph with nothing to draw and no advance, for a character never drawn; false when the
  // font is full. The caller builds the font's lookup table again.
  bool add_invisible(std::size_t slot, char32_t c);
  [[nodiscard]] int face_for(char32_t c, const Slot& slot);
  [[nodiscard]] int find_fallback(char32_t c);
  [[nodiscard]] std::size_t slot_of(const ImFont* font) const;
  void add_missing_glyph_box(Slot& slot);
  [[nodiscard]] static std::uint64_t key(std::size_t slot, char32_t c) { return (std::uint64_t{slot} << 32) | c; }

  // Mapped face files, declared before the atlas so they outlive it.
  std::unique_ptr<FaceBytes> text_bytes_;
  std::unique_ptr<FaceBytes> semibold_bytes_;
  std::unique_ptr<FaceBytes> mono_bytes_;
  std::vector<std::unique_ptr<Fallback>> fallbacks_;
  std::unique_ptr<FaceFinder> finder_;
  CharSet text_charset_;
  std::string text_family_;
  std::unique_ptr<ImFontAtlas> atlas_;
  std::unique_ptr<GlyphAtlas> glyph_atlas_;
  std::vector<Slot> slots_;
  int texture_width_ = kGlyphAtlasWidth;
  // Characters looked up, and their face; a character missing here is looked up when next met.
  std::unordered_map<char32_t, int> face_of_;
  std::unordered_set<std::uint64_t> refused_;  // (font, character): drawn as the box
  std::vector<std::pair<std::size_t, char32_t>> pending_;
  std::unordered_set<std::uint64_t> pending_keys_;
  mutable std::thread builder_;  // the first build, when in the background
  mutable std::exception_ptr build_error_;
  std::string text_file_;
  std::string semibold_file_;
  std::string mono_file_;
};

}  // namespace vestrel::ui
