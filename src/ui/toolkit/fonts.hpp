#pragma once
// The window's faces, baked once into a font atlas that every toolkit context can share.
// Text faces come from the system through fontconfig: the named family when it is installed,
// else Noto Sans / DejaVu Sans (text) and DejaVu Sans Mono (mono), else the toolkit's built-in
// face. The icon fonts are built in. Baked ranges: Latin-1, Latin Extended-A, General
// Punctuation ("…", "·", curly quotes) and the icon glyphs.
#include <imgui.h>

#include <array>
#include <memory>
#include <optional>
#include <string>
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

class Fonts {
 public:
  // Reads the faces and builds the atlas; never fails (a missing face falls back to the
  // toolkit's built-in one).
  Fonts();
  Fonts(const Fonts&) = delete;
  Fonts& operator=(const Fonts&) = delete;
  ~Fonts();

  ImFontAtlas& atlas() { return *atlas_; }
  // The face baked at exactly `size` points, or the nearest larger one (nearest smaller when
  // none is larger).
  [[nodiscard]] ImFont* get(FontFamily family, float size) const;
  [[nodiscard]] ImFont* body() const { return get(FontFamily::Proportional, 14.0f); }
  // Which system files were used (for diagnostics and tests); empty for the built-in face.
  [[nodiscard]] const std::string& text_file() const { return text_file_; }
  [[nodiscard]] const std::string& mono_file() const { return mono_file_; }

 private:
  struct Baked {
    FontFamily family;
    float size;
    ImFont* font;
  };
  // The face files' bytes, read once and used by the atlas for every size (declared before it,
  // so they outlive it).
  std::vector<unsigned char> text_data_;
  std::vector<unsigned char> semibold_data_;
  std::vector<unsigned char> mono_data_;
  std::unique_ptr<ImFontAtlas> atlas_;
  std::vector<Baked> baked_;
  std::string text_file_;
  std::string semibold_file_;
  std::string mono_file_;
};

}  // namespace vestrel::ui
