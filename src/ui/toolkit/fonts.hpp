#pragma once
// The window's faces, baked into a font atlas that every toolkit context can share.
// Text faces come from the system through fontconfig: the named family when it is installed,
// else Noto Sans / DejaVu Sans (text) and DejaVu Sans Mono (mono), else the toolkit's built-in
// face. The icon fonts are built in.
// Only the characters in use are baked: at start the interface's own texts and the icon glyphs;
// every other character is noted when a frame meets it and baked before the next frame
// (`note`, `refresh`), from the first installed face that has it (fontconfig's character-set
// match), merged behind the text face in every family. Each glyph is rasterized once and kept,
// so a new character costs its own glyphs and a repacking of the atlas, not a rasterization of
// every other glyph again. A character no installed face has is
// drawn as a missing-glyph box, never as "?". Text is not shaped: right-to-left scripts and
// combining marks show their letters one by one, in logical order.
#include <imgui.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace vestrel::ui {

enum class FontFamily : std::uint8_t {
  Proportional,  // text face, icons as fallback
  Semibold,      // semibold text face, icons as fallback
  Monospace,
  IconsFill,     // text face with the filled icons first
};

// The file fontconfig finds for the first installed family of `families` (exact family match,
// so a substitute is never taken for the named one), at the given fontconfig weight.
[[nodiscard]] std::optional<std::string> find_font_file(const std::vector<std::string>& families, int weight);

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
  // Finds the faces and builds the atlas; never fails (a missing face falls back to the
  // toolkit's built-in one).
  explicit Fonts(FontBuild when = FontBuild::Now);
  Fonts(const Fonts&) = delete;
  Fonts& operator=(const Fonts&) = delete;
  ~Fonts();

  // Waits for a build started in the background; the atlas and everything below wait for it too.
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

  // Characters a frame draws; those the atlas lacks wait for `refresh`. Cheap for characters
  // already seen.
  void note(std::string_view utf8);
  void note(std::span<const ImWchar> text);
  [[nodiscard]] bool has_pending() const { return !pending_.empty(); }
  // Bakes the noted characters the atlas lacks (between frames, never while a frame is being
  // built). True when the atlas was built again: its texture must then be uploaded again.
  bool refresh();
  // Counts the atlas builds; a renderer compares it with the build it uploaded.
  [[nodiscard]] std::uint64_t generation() const {
    wait();
    return generation_;
  }
  // Whether `c` is baked from a face (not drawn as the missing-glyph box).
  [[nodiscard]] bool baked(char32_t c) const;

 private:
  enum class Icons : std::uint8_t { None, Regular, FillThenRegular };
  struct Baked {
    FontFamily family;
    float size;
    ImFont* font;
    std::span<const unsigned char> text;  // the text face's bytes; empty: the built-in face
    Icons icons;
  };
  struct Fallback;
  struct Lookup;
  struct StoredGlyph;
  // Rasterizes `chars` (ascending) in every font into the glyph store and gives each glyph its
  // place in the atlas; `icons` adds the icon glyphs (the first time).
  void rasterize(const std::vector<char32_t>& chars, bool icons);
  // Builds the atlas from the glyph store.
  void build();

  void paint_missing_glyph_boxes();
  [[nodiscard]] bool seen(char32_t c) const;
  void mark_seen(char32_t c);
  // The face files' bytes, mapped once and used by the atlas for every size (declared before
  // it, so they outlive it).
  class FaceBytes;
  std::unique_ptr<FaceBytes> text_bytes_;
  std::unique_ptr<FaceBytes> semibold_bytes_;
  std::unique_ptr<FaceBytes> mono_bytes_;
  std::vector<std::unique_ptr<Fallback>> fallbacks_;
  std::unique_ptr<ImFontAtlas> atlas_;
  std::vector<Baked> baked_;
  std::unique_ptr<Lookup> lookup_;
  std::vector<StoredGlyph> glyphs_;
  // Characters baked from a face, ascending.
  std::vector<char32_t> text_chars_;
  std::vector<std::uint64_t> seen_;  // one bit per code point: baked, or known to be in no face
  std::vector<char32_t> pending_;
  std::vector<int> box_rects_;  // the atlas's custom rectangle of each font's missing-glyph box
  std::uint64_t generation_ = 0;
  mutable std::thread builder_;  // the first build, when in the background
  std::string text_file_;
  std::string semibold_file_;
  std::string mono_file_;
};

}  // namespace vestrel::ui
