#include "ui/toolkit/fonts.hpp"

#include <fontconfig/fontconfig.h>
#include <imgui_freetype.h>

#include <cmath>
#include <cstring>
#include <fstream>

#include "ui/toolkit/icon_fonts.hpp"

namespace vestrel::ui {
namespace {

const std::vector<std::string> kTextFamilies = {"Segoe UI", "Noto Sans", "DejaVu Sans"};
const std::vector<std::string> kMonoFamilies = {"Cascadia Mono", "Consolas", "DejaVu Sans Mono"};

// Sizes in points the widgets and screens draw with.
constexpr float kProportionalSizes[] = {12.0f, 12.5f, 13.0f, 14.0f, 14.5f, 15.0f, 17.0f, 18.0f, 24.0f};
constexpr float kSemiboldSizes[] = {13.0f, 14.0f, 14.5f, 16.0f, 22.0f};
constexpr float kMonoSizes[] = {13.0f, 14.0f};
constexpr float kIconsFillSizes[] = {12.0f};

// Latin-1, Latin Extended-A, General Punctuation.
constexpr ImWchar kTextRanges[] = {0x0020, 0x00FF, 0x0100, 0x017F, 0x2000, 0x206F, 0};

const ImWchar* icon_ranges() {
  static const std::vector<ImWchar> ranges = [] {
    std::vector<ImWchar> r;
    for (const char32_t c : kIconCodePoints) {
      r.push_back(static_cast<ImWchar>(c));
      r.push_back(static_cast<ImWchar>(c));
    }
    r.push_back(0);
    return r;
  }();
  return ranges.data();
}

bool readable(const std::string& path) { return !path.empty() && std::ifstream(path, std::ios::binary).good(); }

ImFontConfig base_config(float size) {
  ImFontConfig config;
  config.SizePixels = size;
  config.OversampleH = 1;
  config.OversampleV = 1;
  config.PixelSnapH = true;
  return config;
}

// The toolkit bakes whole pixel sizes only: a fractional size is baked at the next whole one
// and drawn scaled down (Fonts::Fonts sets ImFont::Scale once the atlas is built).
float baked_size(float size) { return std::ceil(size); }

// The whole file, or empty when it cannot be read.
std::vector<unsigned char> read_font_file(const std::string& path) {
  std::vector<unsigned char> bytes;
  if (path.empty()) return bytes;
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) return bytes;
  const std::streamoff size = in.tellg();
  if (size <= 0 || size > std::streamoff{64} << 20) return bytes;
  bytes.resize(static_cast<std::size_t>(size));
  in.seekg(0);
  if (!in.read(reinterpret_cast<char*>(bytes.data()), size)) bytes.clear();
  return bytes;
}

// Adds one text face (or the built-in one) at `size`; returns the new font. `data` is a face
// file's bytes, read once for all sizes and kept by Fonts as long as the atlas.
ImFont* add_text_face(ImFontAtlas& atlas, const std::vector<unsigned char>& data, float size) {
  size = baked_size(size);
  ImFontConfig config = base_config(size);
  if (!data.empty()) {
    config.FontDataOwnedByAtlas = false;
    if (ImFont* font = atlas.AddFontFromMemoryTTF(const_cast<unsigned char*>(data.data()),
                                                  static_cast<int>(data.size()), size, &config, kTextRanges)) {
      return font;
    }
  }
  return atlas.AddFontDefault(&config);
}

void merge_icons(ImFontAtlas& atlas, std::span<const unsigned char> data, float size) {
  size = baked_size(size);
  ImFontConfig config = base_config(size);
  config.MergeMode = true;
  config.FontDataOwnedByAtlas = false;  // the bytes are the program's own static data
  config.GlyphMinAdvanceX = size;       // icons keep a square advance
  atlas.AddFontFromMemoryTTF(const_cast<unsigned char*>(data.data()), static_cast<int>(data.size()), size, &config,
                             icon_ranges());
}

}  // namespace

namespace {

// A configuration of our own, released when done, rather than fontconfig's process-wide one.
struct ConfigCloser {
  void operator()(FcConfig* c) const { FcConfigDestroy(c); }
};
using FontConfig = std::unique_ptr<FcConfig, ConfigCloser>;

std::optional<std::string> find_font_file(FcConfig* config, const std::vector<std::string>& families, int weight) {
  if (config == nullptr) return std::nullopt;
  for (const std::string& family : families) {
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcPatternAddInteger(pattern, FC_WEIGHT, weight);
    FcPatternAddInteger(pattern, FC_SLANT, FC_SLANT_ROMAN);
    FcConfigSubstitute(config, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(config, pattern, &result);
    std::optional<std::string> found;
    if (match != nullptr) {
      FcChar8* matched_family = nullptr;
      FcChar8* file = nullptr;
      // fontconfig always returns something; accept it only when it is the family asked for.
      if (FcPatternGetString(match, FC_FAMILY, 0, &matched_family) == FcResultMatch &&
          FcStrCmpIgnoreCase(matched_family, reinterpret_cast<const FcChar8*>(family.c_str())) == 0 &&
          FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) {
        found = reinterpret_cast<const char*>(file);
      }
      FcPatternDestroy(match);
    }
    FcPatternDestroy(pattern);
    if (found && readable(*found)) return found;
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> find_font_file(const std::vector<std::string>& families, int weight) {
  const FontConfig config(FcInitLoadConfigAndFonts());
  return find_font_file(config.get(), families, weight);
}

Fonts::Fonts() : atlas_(std::make_unique<ImFontAtlas>()) {
  {
    // Loading the configuration reads every font cache: once for the three faces.
    const FontConfig config(FcInitLoadConfigAndFonts());
    text_file_ = find_font_file(config.get(), kTextFamilies, FC_WEIGHT_REGULAR).value_or("");
    semibold_file_ = find_font_file(config.get(), kTextFamilies, FC_WEIGHT_DEMIBOLD).value_or(text_file_);
    mono_file_ = find_font_file(config.get(), kMonoFamilies, FC_WEIGHT_REGULAR).value_or("");
  }

  // Each file is read once, not once per size.
  text_data_ = read_font_file(text_file_);
  semibold_data_ = semibold_file_ == text_file_ ? std::vector<unsigned char>{} : read_font_file(semibold_file_);
  mono_data_ = read_font_file(mono_file_);
  const auto& semibold_data = semibold_file_ == text_file_ ? text_data_ : semibold_data_;

  ImFontAtlas& atlas = *atlas_;
  atlas.FontBuilderIO = ImGuiFreeType::GetBuilderForFreeType();
  atlas.FontBuilderFlags = ImGuiFreeTypeBuilderFlags_LightHinting;
  // The body face first: it is the toolkit's default font.
  baked_.push_back({FontFamily::Proportional, 14.0f, add_text_face(atlas, text_data_, 14.0f)});
  merge_icons(atlas, kPhosphorRegular(), 14.0f);
  for (const float size : kProportionalSizes) {
    if (size == 14.0f) continue;
    baked_.push_back({FontFamily::Proportional, size, add_text_face(atlas, text_data_, size)});
    merge_icons(atlas, kPhosphorRegular(), size);
  }
  for (const float size : kSemiboldSizes) {
    baked_.push_back({FontFamily::Semibold, size, add_text_face(atlas, semibold_data, size)});
    merge_icons(atlas, kPhosphorRegular(), size);
  }
  for (const float size : kMonoSizes) {
    baked_.push_back({FontFamily::Monospace, size, add_text_face(atlas, mono_data_, size)});
  }
  for (const float size : kIconsFillSizes) {
    // Filled icons first, then the regular ones for glyphs the filled style lacks.
    baked_.push_back({FontFamily::IconsFill, size, add_text_face(atlas, text_data_, size)});
    merge_icons(atlas, kPhosphorFill(), size);
    merge_icons(atlas, kPhosphorRegular(), size);
  }
  atlas.Build();
  for (const Baked& b : baked_) b.font->Scale = b.size / baked_size(b.size);
}

Fonts::~Fonts() = default;

ImFont* Fonts::get(FontFamily family, float size) const {
  const Baked* best = nullptr;
  for (const Baked& b : baked_) {
    if (b.family != family) continue;
    if (b.size == size) return b.font;
    const bool larger = b.size > size;
    if (best == nullptr) {
      best = &b;
    } else if (larger && (best->size < size || b.size < best->size)) {
      best = &b;
    } else if (!larger && best->size < size && b.size > best->size) {
      best = &b;
    }
  }
  return best != nullptr ? best->font : baked_.front().font;
}

}  // namespace vestrel::ui
