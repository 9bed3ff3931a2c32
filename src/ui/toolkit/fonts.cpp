#include "ui/toolkit/fonts.hpp"

#include <fontconfig/fontconfig.h>
#include <imgui_freetype.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <system_error>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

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

// The characters of the interface's own texts, baked at start: printable ASCII and what the
// Portuguese texts, the punctuation and the masked fields use. Anything else is baked when a
// frame first meets it.
constexpr std::u32string_view kInterfaceChars =
    U"áàâãçéêíóôõúüÁÀÂÃÇÉÊÍÓÔÕÚÜ"
    U"\u00A0\u00B7\u00AB\u00BB\u00BA\u00AA\u00B0\u00D7"
    U"\u2013\u2014\u2018\u2019\u201C\u201D\u2022\u2026\u203A\uFFFD";

constexpr std::size_t kCodePoints = 0x110000;

struct CharSetCloser {
  void operator()(FcCharSet* c) const { FcCharSetDestroy(c); }
};
using CharSet = std::unique_ptr<FcCharSet, CharSetCloser>;

// A configuration of our own, released when done, rather than fontconfig's process-wide one.
struct ConfigCloser {
  void operator()(FcConfig* c) const { FcConfigDestroy(c); }
};
using FontConfig = std::unique_ptr<FcConfig, ConfigCloser>;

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

}  // namespace

// A face file mapped read-only (the toolkit only reads a face's bytes), so that opening it costs
// neither a copy nor zero-filled memory; empty when it cannot be read.
class Fonts::FaceBytes {
 public:
  explicit FaceBytes(const std::string& path) {
    if (path.empty()) return;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    struct stat info {};
    if (::fstat(fd, &info) == 0 && info.st_size > 0 && info.st_size <= (off_t{64} << 20)) {
      void* map = ::mmap(nullptr, static_cast<std::size_t>(info.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
      if (map != MAP_FAILED) {
        data_ = static_cast<const unsigned char*>(map);
        size_ = static_cast<std::size_t>(info.st_size);
      }
    }
    ::close(fd);
  }
  FaceBytes(const FaceBytes&) = delete;
  FaceBytes& operator=(const FaceBytes&) = delete;
  ~FaceBytes() {
    if (data_ != nullptr) ::munmap(const_cast<unsigned char*>(data_), size_);
  }
  [[nodiscard]] std::span<const unsigned char> bytes() const { return {data_, size_}; }

 private:
  const unsigned char* data_ = nullptr;
  std::size_t size_ = 0;
};

namespace {

// Adds a source to the atlas as ImFontAtlas::AddFont does, but without the copy of the face's
// bytes it makes of bytes it does not own: they are the program's own static data or kept by
// Fonts as long as the atlas (a face merged into every size would otherwise be copied once per
// size). A source not merged starts a new font; returns the font it goes into.
ImFont* add_source(ImFontAtlas& atlas, std::span<const unsigned char> data, ImFontConfig config,
                   const ImWchar* ranges) {
  config.FontData = const_cast<unsigned char*>(data.data());
  config.FontDataSize = static_cast<int>(data.size());
  config.FontDataOwnedByAtlas = false;
  config.GlyphRanges = ranges;
  if (!config.MergeMode) atlas.Fonts.push_back(IM_NEW(ImFont));
  if (config.DstFont == nullptr) config.DstFont = atlas.Fonts.back();
  if (config.DstFont->EllipsisChar == static_cast<ImWchar>(-1)) config.DstFont->EllipsisChar = config.EllipsisChar;
  atlas.ConfigData.push_back(config);
  ImFontAtlasUpdateConfigDataPointers(&atlas);
  atlas.TexReady = false;
  atlas.ClearTexData();
  return config.DstFont;
}

constexpr ImWchar kSpaceOnly[] = {0x0020, 0x0020, 0};

// Adds one text face (or the built-in one) at `size` for the characters of `ranges`; returns
// the new font. `data` is a face file's bytes, mapped once for all sizes.
ImFont* add_text_face(ImFontAtlas& atlas, std::span<const unsigned char> data, float size, const ImWchar* ranges) {
  size = baked_size(size);
  ImFontConfig config = base_config(size);
  if (!data.empty()) return add_source(atlas, data, config, ranges);
  config.GlyphRanges = ranges;
  return atlas.AddFontDefault(&config);
}

void merge_face(ImFontAtlas& atlas, std::span<const unsigned char> data, int index, float size, const ImWchar* ranges) {
  ImFontConfig config = base_config(baked_size(size));
  config.MergeMode = true;
  config.FontNo = index;
  add_source(atlas, data, config, ranges);
}

// The zero-ended ranges of `chars` (ascending).
std::vector<ImWchar> ranges_of(const std::vector<char32_t>& chars) {
  std::vector<ImWchar> ranges;
  for (const char32_t c : chars) {
    if (!ranges.empty() && ranges.back() + 1 == static_cast<ImWchar>(c)) {
      ranges.back() = static_cast<ImWchar>(c);
    } else {
      ranges.push_back(static_cast<ImWchar>(c));
      ranges.push_back(static_cast<ImWchar>(c));
    }
  }
  ranges.push_back(0);
  return ranges;
}

void merge_icons(ImFontAtlas& atlas, std::span<const unsigned char> data, float size) {
  size = baked_size(size);
  ImFontConfig config = base_config(size);
  config.MergeMode = true;
  config.GlyphMinAdvanceX = size;  // icons keep a square advance
  add_source(atlas, data, config, icon_ranges());
}

}  // namespace

namespace {

struct Face {
  std::string file;
  int index = 0;
  CharSet charset;
  std::string family;
};

// The first face fontconfig matches for `pattern` (which it takes), when `accept` likes it.
template <class Accept>
std::optional<Face> match_face(FcConfig* config, FcPattern* pattern, Accept&& accept) {
  FcConfigSubstitute(config, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(config, pattern, &result);
  std::optional<Face> found;
  if (match != nullptr) {
    FcChar8* file = nullptr;
    int index = 0;
    FcCharSet* charset = nullptr;
    if (accept(match) && FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) {
      if (FcPatternGetInteger(match, FC_INDEX, 0, &index) != FcResultMatch) index = 0;
      found = Face{reinterpret_cast<const char*>(file), index, nullptr, {}};
      if (FcPatternGetCharSet(match, FC_CHARSET, 0, &charset) == FcResultMatch) {
        found->charset.reset(FcCharSetCopy(charset));
      }
    }
    FcPatternDestroy(match);
  }
  FcPatternDestroy(pattern);
  if (found && !readable(found->file)) found.reset();
  return found;
}

std::optional<Face> find_face(FcConfig* config, const std::vector<std::string>& families, int weight) {
  if (config == nullptr) return std::nullopt;
  for (const std::string& family : families) {
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcPatternAddInteger(pattern, FC_WEIGHT, weight);
    FcPatternAddInteger(pattern, FC_SLANT, FC_SLANT_ROMAN);
    // fontconfig always returns something; accept it only when it is the family asked for.
    auto found = match_face(config, pattern, [&](FcPattern* match) {
      FcChar8* matched_family = nullptr;
      return FcPatternGetString(match, FC_FAMILY, 0, &matched_family) == FcResultMatch &&
             FcStrCmpIgnoreCase(matched_family, reinterpret_cast<const FcChar8*>(family.c_str())) == 0;
    });
    if (found) {
      found->family = family;
      return found;
    }
  }
  return std::nullopt;
}

// The face fontconfig ranks first for text in `family` that has the character `c`.
std::optional<Face> find_face_with(FcConfig* config, const std::string& family, char32_t c) {
  if (config == nullptr) return std::nullopt;
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
  FcPatternAddInteger(pattern, FC_WEIGHT, FC_WEIGHT_REGULAR);
  FcPatternAddInteger(pattern, FC_SLANT, FC_SLANT_ROMAN);
  FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
  FcCharSet* wanted = FcCharSetCreate();
  FcCharSetAddChar(wanted, c);
  FcPatternAddCharSet(pattern, FC_CHARSET, wanted);
  FcCharSetDestroy(wanted);
  return match_face(config, pattern, [&](FcPattern* match) {
    FcCharSet* charset = nullptr;
    FcBool scalable = FcFalse;
    return FcPatternGetCharSet(match, FC_CHARSET, 0, &charset) == FcResultMatch && FcCharSetHasChar(charset, c) &&
           FcPatternGetBool(match, FC_SCALABLE, 0, &scalable) == FcResultMatch && scalable;
  });
}

// Each code point of `utf8`, as the toolkit decodes it (a malformed sequence gives U+FFFD).
template <class F>
void for_each_char(std::string_view utf8, F&& f) {
  const char* at = utf8.data();
  const char* end = at + utf8.size();
  while (at < end) {
    const auto byte = static_cast<unsigned char>(*at);
    if (byte < 0x80) {
      f(static_cast<char32_t>(byte));
      ++at;
      continue;
    }
    unsigned int c = 0;
    const int length = ImTextCharFromUtf8(&c, at, end);
    f(static_cast<char32_t>(c));
    at += length > 0 ? length : 1;
  }
}

}  // namespace

std::optional<std::string> find_font_file(const std::vector<std::string>& families, int weight) {
  const FontConfig config(FcInitLoadConfigAndFonts());
  auto face = find_face(config.get(), families, weight);
  if (!face) return std::nullopt;
  return face->file;
}

// A face fontconfig gave for characters the text face lacks: its bytes (kept as long as the
// atlas) and which characters it has.
struct Fonts::Fallback {
  std::string file;
  int index = 0;
  CharSet charset;
  std::unique_ptr<FaceBytes> data;
};

// The fontconfig state kept for later look-ups: the configuration and the text faces' charsets.
struct Fonts::Lookup {
  FontConfig config;
  std::string family;  // the text face's family, asked for first in every look-up
  CharSet text_charset;
};

Fonts::Fonts(FontBuild when) : atlas_(std::make_unique<ImFontAtlas>()), lookup_(std::make_unique<Lookup>()) {
  // Loading the configuration reads every font cache: once, kept for the characters met later.
  lookup_->config.reset(FcInitLoadConfigAndFonts());
  FcConfig* config = lookup_->config.get();
  if (auto text = find_face(config, kTextFamilies, FC_WEIGHT_REGULAR)) {
    text_file_ = text->file;
    lookup_->family = text->family;
    lookup_->text_charset = std::move(text->charset);
  }
  semibold_file_ = text_file_;
  if (auto semibold = find_face(config, kTextFamilies, FC_WEIGHT_DEMIBOLD)) semibold_file_ = semibold->file;
  if (auto mono = find_face(config, kMonoFamilies, FC_WEIGHT_REGULAR)) mono_file_ = mono->file;
  if (lookup_->family.empty()) lookup_->family = "sans-serif";

  // Each file is read once, not once per size.
  text_bytes_ = std::make_unique<FaceBytes>(text_file_);
  semibold_bytes_ = std::make_unique<FaceBytes>(semibold_file_ == text_file_ ? std::string() : semibold_file_);
  mono_bytes_ = std::make_unique<FaceBytes>(mono_file_);
  const auto text_data = text_bytes_->bytes();
  const auto semibold_data = semibold_file_ == text_file_ ? text_data : semibold_bytes_->bytes();
  const auto mono_data = mono_bytes_->bytes();
  if (text_data.empty()) lookup_->text_charset.reset();

  seen_.assign(kCodePoints / 64, 0);
  for (char32_t c = 0x20; c < 0x7F; ++c) text_chars_.push_back(c);
  for (const char32_t c : kInterfaceChars) text_chars_.push_back(c);
  std::sort(text_chars_.begin(), text_chars_.end());
  text_chars_.erase(std::unique(text_chars_.begin(), text_chars_.end()), text_chars_.end());
  for (const char32_t c : text_chars_) mark_seen(c);

  ImFontAtlas& atlas = *atlas_;
  atlas.FontBuilderIO = ImGuiFreeType::GetBuilderForFreeType();
  atlas.FontBuilderFlags = ImGuiFreeTypeBuilderFlags_LightHinting;
  // The body face first: it is the toolkit's default font.
  baked_.push_back({FontFamily::Proportional, 14.0f, nullptr, text_data, Icons::Regular});
  for (const float size : kProportionalSizes) {
    if (size != 14.0f) baked_.push_back({FontFamily::Proportional, size, nullptr, text_data, Icons::Regular});
  }
  for (const float size : kSemiboldSizes) {
    baked_.push_back({FontFamily::Semibold, size, nullptr, semibold_data, Icons::Regular});
  }
  for (const float size : kMonoSizes) baked_.push_back({FontFamily::Monospace, size, nullptr, mono_data, Icons::None});
  for (const float size : kIconsFillSizes) {
    baked_.push_back({FontFamily::IconsFill, size, nullptr, text_data, Icons::FillThenRegular});
  }
  // The atlas itself bakes only the space of each text face (which gives the font its size and
  // metrics); every other glyph is rasterized once into the glyph store and placed as a custom
  // rectangle, so adding a character never rasterizes the others again.
  for (Baked& b : baked_) b.font = add_text_face(atlas, b.text, b.size, kSpaceOnly);
  // Each font's missing-glyph box: an outlined rectangle from the baseline to about the cap
  // height, as faces draw their own missing glyph.
  for (const Baked& b : baked_) {
    const float px = baked_size(b.size);
    const auto width = static_cast<unsigned short>(std::max(3.0f, std::round(px * 0.45f)));
    const auto height = static_cast<unsigned short>(std::max(4.0f, std::round(px * 0.62f)));
    const float baseline = std::round(px * 0.8f);
    box_rects_.push_back(atlas.AddCustomRectFontGlyph(b.font, kMissingGlyph, width, height, width + 2.0f,
                                                      ImVec2(1.0f, baseline - height)));
    b.font->FallbackChar = kMissingGlyph;
  }
  if (when == FontBuild::InBackground) {
    try {
      builder_ = std::thread([this] {
        rasterize(text_chars_, true);
        build();
      });
      return;
    } catch (const std::system_error&) {
      // No thread: built here instead.
    }
  }
  rasterize(text_chars_, true);
  build();
}

Fonts::~Fonts() { wait(); }

void Fonts::wait() const {
  if (builder_.joinable()) builder_.join();
}

bool Fonts::seen(char32_t c) const { return c < kCodePoints && (seen_[c / 64] >> (c % 64) & 1u) != 0; }

void Fonts::mark_seen(char32_t c) {
  if (c < kCodePoints) seen_[c / 64] |= std::uint64_t{1} << (c % 64);
}

// One glyph of one font, rasterized once: where it sits on the line, its advance and its
// coverage pixels; `rect` is its custom rectangle in the atlas.
struct Fonts::StoredGlyph {
  std::size_t font = 0;  // index into baked_
  ImWchar codepoint = 0;
  ImVec2 offset;
  float advance = 0.0f;
  int width = 0;
  int height = 0;
  std::vector<unsigned char> pixels;
  int rect = -1;
};

void Fonts::rasterize(const std::vector<char32_t>& chars, bool icons) {
  // A throw-away atlas with the real sources (text face, icon fonts, fallback faces) for just
  // these characters: the toolkit's own rasterizer, so the glyphs look exactly as it bakes them.
  // The space always: the toolkit sets a font up only when its own face gives it a glyph, and
  // the characters may all come from a fallback face.
  std::vector<char32_t> wanted = chars;
  if (!std::binary_search(wanted.begin(), wanted.end(), U' ')) wanted.insert(wanted.begin(), U' ');
  const std::vector<ImWchar> ranges = ranges_of(wanted);
  ImFontAtlas scratch;
  scratch.FontBuilderIO = atlas_->FontBuilderIO;
  scratch.FontBuilderFlags = atlas_->FontBuilderFlags;
  for (const Baked& b : baked_) {
    add_text_face(scratch, b.text, b.size, ranges.data());
    if (icons && b.icons == Icons::FillThenRegular) merge_icons(scratch, kPhosphorFill(), b.size);
    if (icons && b.icons != Icons::None) merge_icons(scratch, kPhosphorRegular(), b.size);
    for (const auto& f : fallbacks_) merge_face(scratch, f->data->bytes(), f->index, b.size, ranges.data());
  }
  scratch.Build();
  const unsigned char* pixels = scratch.TexPixelsAlpha8;
  if (pixels == nullptr) return;
  for (std::size_t i = 0; i < baked_.size() && i < static_cast<std::size_t>(scratch.Fonts.Size); ++i) {
    for (const ImFontGlyph& g : scratch.Fonts[static_cast<int>(i)]->Glyphs) {
      // The atlas's own face gives the space; the tab is the toolkit's copy of it.
      if (g.Codepoint == ' ' || g.Codepoint == '\t') continue;
      StoredGlyph stored;
      stored.font = i;
      stored.codepoint = static_cast<ImWchar>(g.Codepoint);
      stored.offset = ImVec2(g.X0, g.Y0);
      stored.advance = g.AdvanceX;
      if (g.Visible) {
        const int x = static_cast<int>(std::lround(g.U0 * scratch.TexWidth));
        const int y = static_cast<int>(std::lround(g.V0 * scratch.TexHeight));
        stored.width = static_cast<int>(std::lround((g.U1 - g.U0) * scratch.TexWidth));
        stored.height = static_cast<int>(std::lround((g.V1 - g.V0) * scratch.TexHeight));
        stored.pixels.resize(static_cast<std::size_t>(stored.width) * stored.height);
        for (int row = 0; row < stored.height; ++row) {
          std::memcpy(stored.pixels.data() + static_cast<std::size_t>(row) * stored.width,
                      pixels + static_cast<std::size_t>(y + row) * scratch.TexWidth + x, stored.width);
        }
      }
      // An invisible glyph still needs a rectangle: one blank pixel.
      stored.rect = atlas_->AddCustomRectFontGlyph(baked_[i].font, stored.codepoint, std::max(stored.width, 1),
                                                   std::max(stored.height, 1), stored.advance, stored.offset);
      glyphs_.push_back(std::move(stored));
    }
  }
}

void Fonts::build() {
  ImFontAtlas& atlas = *atlas_;
  // The toolkit sizes the texture by its own glyphs only (here the spaces): a width for the
  // stored ones, so that many glyphs make a wider texture rather than an ever taller one.
  double area = 0.0;
  for (const StoredGlyph& g : glyphs_) area += (g.width + 1.0) * (g.height + 1.0);
  const double side = std::sqrt(area);
  atlas.TexDesiredWidth = side >= 4096 * 0.7 ? 4096 : side >= 2048 * 0.7 ? 2048 : side >= 1024 * 0.7 ? 1024 : 512;
  atlas.ClearTexData();
  atlas.Build();
  if (atlas.TexPixelsAlpha8 != nullptr) {
    for (const StoredGlyph& g : glyphs_) {
      const ImFontAtlasCustomRect* r = atlas.GetCustomRectByIndex(g.rect);
      if (r == nullptr || !r->IsPacked()) continue;
      for (int row = 0; row < r->Height; ++row) {
        unsigned char* to = atlas.TexPixelsAlpha8 + static_cast<std::size_t>(r->Y + row) * atlas.TexWidth + r->X;
        if (row < g.height) {
          std::memcpy(to, g.pixels.data() + static_cast<std::size_t>(row) * g.width, static_cast<std::size_t>(g.width));
        } else {
          std::memset(to, 0, r->Width);
        }
      }
      if (g.width == 0) *(atlas.TexPixelsAlpha8 + static_cast<std::size_t>(r->Y) * atlas.TexWidth + r->X) = 0;
    }
  }
  paint_missing_glyph_boxes();
  for (const Baked& b : baked_) b.font->Scale = b.size / baked_size(b.size);
  ++generation_;
}

void Fonts::paint_missing_glyph_boxes() {
  ImFontAtlas& atlas = *atlas_;
  if (atlas.TexPixelsAlpha8 == nullptr) return;
  for (const int id : box_rects_) {
    const ImFontAtlasCustomRect* r = atlas.GetCustomRectByIndex(id);
    if (r == nullptr || !r->IsPacked()) continue;
    for (int y = 0; y < r->Height; ++y) {
      unsigned char* row = atlas.TexPixelsAlpha8 + static_cast<std::size_t>(r->Y + y) * atlas.TexWidth + r->X;
      for (int x = 0; x < r->Width; ++x) {
        const bool edge = y == 0 || y == r->Height - 1 || x == 0 || x == r->Width - 1;
        row[x] = edge ? 0xFF : 0x00;
      }
    }
  }
}

std::vector<std::string> Fonts::fallback_files() const {
  std::vector<std::string> files;
  for (const auto& f : fallbacks_) files.push_back(f->file);
  return files;
}

void Fonts::note(std::string_view utf8) {
  for_each_char(utf8, [&](char32_t c) {
    if (c >= 0x20 && !seen(c)) {
      mark_seen(c);
      pending_.push_back(c);
    }
  });
}

void Fonts::note(std::span<const ImWchar> text) {
  for (const ImWchar w : text) {
    const auto c = static_cast<char32_t>(w);
    if (c >= 0x20 && !seen(c)) {
      mark_seen(c);
      pending_.push_back(c);
    }
  }
}

bool Fonts::baked(char32_t c) const { return std::binary_search(text_chars_.begin(), text_chars_.end(), c); }

bool Fonts::refresh() {
  wait();
  if (pending_.empty()) return false;
  std::vector<char32_t> pending;
  pending.swap(pending_);
  std::vector<char32_t> added;
  for (const char32_t c : pending) {
    if (c == kMissingGlyph || (c >= 0xD800 && c <= 0xDFFF) || c >= kCodePoints) continue;
    bool covered = lookup_->text_charset != nullptr && FcCharSetHasChar(lookup_->text_charset.get(), c);
    for (const auto& f : fallbacks_) {
      if (!covered && f->charset != nullptr && FcCharSetHasChar(f->charset.get(), c)) covered = true;
    }
    if (!covered) {
      if (auto face = find_face_with(lookup_->config.get(), lookup_->family, c)) {
        bool known = face->file == text_file_;
        for (const auto& f : fallbacks_) known = known || (f->file == face->file && f->index == face->index);
        if (!known) {
          auto fallback = std::make_unique<Fallback>();
          fallback->file = face->file;
          fallback->index = face->index;
          fallback->charset = std::move(face->charset);
          fallback->data = std::make_unique<FaceBytes>(face->file);
          if (!fallback->data->bytes().empty()) fallbacks_.push_back(std::move(fallback));
        }
        covered = true;
      }
    }
    // A character no face has stays out of the atlas: it draws as the missing-glyph box.
    if (covered) {
      text_chars_.insert(std::upper_bound(text_chars_.begin(), text_chars_.end(), c), c);
      added.push_back(c);
    }
  }
  if (added.empty()) return false;
  std::sort(added.begin(), added.end());
  rasterize(added, false);
  build();
  return true;
}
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
