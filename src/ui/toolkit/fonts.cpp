#include "ui/toolkit/fonts.hpp"

#include <imgui_freetype.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <string_view>
#include <system_error>
#include <utility>

#include "ui/toolkit/glyph_outline.hpp"
#include "ui/toolkit/glyph_rasterizer.hpp"
#include "ui/toolkit/icon_fonts.hpp"
#include "ui/toolkit/invisible_chars.hpp"

namespace vestrel::ui {
namespace {

const std::vector<std::string> kTextFamilies = {"Segoe UI", "Noto Sans", "DejaVu Sans"};
const std::vector<std::string> kMonoFamilies = {"Cascadia Mono", "Consolas", "DejaVu Sans Mono"};

// Sizes in points the widgets and screens draw with.
constexpr float kProportionalSizes[] = {12.0f, 12.5f, 13.0f, 14.0f, 14.5f, 15.0f, 17.0f, 18.0f, 24.0f};
constexpr float kSemiboldSizes[] = {13.0f, 14.0f, 14.5f, 16.0f, 22.0f};
constexpr float kMonoSizes[] = {13.0f, 14.0f};
constexpr float kIconsFillSizes[] = {12.0f};

// Baked in every font at start, on the builder's thread while the window is made, so the first
// frames need no glyph work: printable ASCII, what the Portuguese texts, the punctuation and the
// masked fields use (the ellipsis among them: the toolkit elides texts with it). The icons are
// baked in the fonts that have them. Anything else is baked when a frame first draws it.
constexpr std::u32string_view kInterfaceChars =
    U"áàâãçéêíóôõúüÁÀÂÃÇÉÊÍÓÔÕÚÜ"
    U"\u00A0\u00B7\u00AB\u00BB\u00BA\u00AA\u00B0\u00D7"
    U"\u2013\u2014\u2018\u2019\u201C\u201D\u2022\u2026\u203A\uFFFD";

constexpr char32_t kLastCodePoint = 0x10FFFF;
// The toolkit indexes a font's glyphs with 16 bits, one value reserved.
constexpr int kMostGlyphsPerFont = 0xFFF0;

// The toolkit bakes whole pixel sizes only: a fractional size is baked at the next whole one
// and drawn scaled down.
float baked_size(float size) { return std::ceil(size); }

bool is_icon(char32_t c) {
  return std::find(std::begin(kIconCodePoints), std::end(kIconCodePoints), c) != std::end(kIconCodePoints);
}

// Each code point of `utf8`, as the toolkit decodes it (a malformed sequence gives U+FFFD).
template <class F>
void for_each_char(std::string_view utf8, F&& f) {
  const char* at = utf8.data();
  const char* end = at + utf8.size();
  while (at < end) {
    unsigned int c = 0;
    const int length = ImTextCharFromUtf8(&c, at, end);
    f(static_cast<char32_t>(c));
    at += length > 0 ? length : 1;
  }
}

// The toolkit calls this while drawing; the atlas knows which Fonts it belongs to.
void on_missing_glyph(const ImFont* font, ImWchar c) {
  if (font == nullptr || font->ContainerAtlas == nullptr) return;
  if (auto* fonts = static_cast<Fonts*>(font->ContainerAtlas->UserData)) fonts->meet(font, static_cast<char32_t>(c));
}

// The missing-glyph box: an outlined rectangle from the baseline to about the cap height, as
// faces draw their own missing glyph.
struct Box {
  int width;
  int height;
  float top;
  std::vector<unsigned char> pixels;
};

Box missing_glyph_box(float pixel_size) {
  Box box{static_cast<int>(std::max(3.0f, std::round(pixel_size * 0.45f))),
          static_cast<int>(std::max(4.0f, std::round(pixel_size * 0.62f))),
          0.0f,
          {}};
  box.top = std::round(pixel_size * 0.8f) - static_cast<float>(box.height);
  box.pixels.resize(static_cast<std::size_t>(box.width) * static_cast<std::size_t>(box.height));
  for (int y = 0; y < box.height; ++y) {
    for (int x = 0; x < box.width; ++x) {
      const bool edge = y == 0 || y == box.height - 1 || x == 0 || x == box.width - 1;
      box.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(box.width) + static_cast<std::size_t>(x)] =
          edge ? 0xFF : 0x00;
    }
  }
  return box;
}

// The toolkit's lookup tables add a tab glyph at the end each time they are built: it goes before
// glyphs are added and comes back with the tables.
void drop_tab_glyph(ImFont& font) {
  if (!font.Glyphs.empty() && font.Glyphs.back().Codepoint == '\t') font.Glyphs.pop_back();
}

}  // namespace

Fonts::Fonts(FontBuild when) : finder_(std::make_unique<FaceFinder>()), atlas_(std::make_unique<ImFontAtlas>()) {
  GImFontMissingGlyphHook = &on_missing_glyph;
  atlas_->UserData = this;
  if (auto text = finder_->named(kTextFamilies, FC_WEIGHT_REGULAR)) {
    text_file_ = text->file;
    text_family_ = text->family;
    text_charset_ = std::move(text->charset);
  }
  semibold_file_ = text_file_;
  if (auto semibold = finder_->named(kTextFamilies, FC_WEIGHT_DEMIBOLD)) semibold_file_ = semibold->file;
  if (auto mono = finder_->named(kMonoFamilies, FC_WEIGHT_REGULAR)) mono_file_ = mono->file;
  if (text_family_.empty()) text_family_ = "sans-serif";

  // Each file is mapped once, not once per size.
  text_bytes_ = std::make_unique<FaceBytes>(text_file_);
  semibold_bytes_ = std::make_unique<FaceBytes>(semibold_file_ == text_file_ ? std::string() : semibold_file_);
  mono_bytes_ = std::make_unique<FaceBytes>(mono_file_);
  const auto text_data = text_bytes_->bytes();
  const auto semibold_data = semibold_file_ == text_file_ ? text_data : semibold_bytes_->bytes();
  const auto mono_data = mono_bytes_->bytes();
  if (text_data.empty()) text_charset_.reset();

  // The body face first: it is the toolkit's default font.
  slots_.push_back({FontFamily::Proportional, 14.0f, nullptr, text_data, Icons::Regular});
  for (const float size : kProportionalSizes) {
    if (size != 14.0f) slots_.push_back({FontFamily::Proportional, size, nullptr, text_data, Icons::Regular});
  }
  for (const float size : kSemiboldSizes)
    slots_.push_back({FontFamily::Semibold, size, nullptr, semibold_data, Icons::Regular});
  for (const float size : kMonoSizes) slots_.push_back({FontFamily::Monospace, size, nullptr, mono_data, Icons::None});
  for (const float size : kIconsFillSizes) {
    slots_.push_back({FontFamily::IconsFill, size, nullptr, text_data, Icons::FillThenRegular});
  }
  if (when == FontBuild::InBackground) {
    try {
      builder_ = std::thread([this] {
        try {
          build_base();
        } catch (...) {
          build_error_ = std::current_exception();
        }
      });
      return;
    } catch (const std::system_error&) {
      // No thread: built here instead.
    }
  }
  build_base();
}

Fonts::~Fonts() {
  if (builder_.joinable()) builder_.join();
}

void Fonts::wait() const {
  if (builder_.joinable()) builder_.join();
  if (build_error_) std::rethrow_exception(std::exchange(build_error_, nullptr));
}

void Fonts::build_base() {
  ImFontAtlas& atlas = *atlas_;
  atlas.FontBuilderIO = ImGuiFreeType::GetBuilderForFreeType();
  atlas.FontBuilderFlags = ImGuiFreeTypeBuilderFlags_LightHinting;
  atlas.TexDesiredWidth = texture_width_;
  // The toolkit's own build holds only the space of each font, which gives the font its size
  // and metrics, and the white pixel and line textures; every glyph after that is placed by the
  // glyph atlas. A rebuild keeps the fonts themselves: widgets hold them.
  static constexpr ImWchar kSpaceOnly[] = {0x0020, 0x0020, 0};
  const bool first = atlas.Fonts.empty();
  atlas.ClearInputData();
  atlas.ClearTexData();
  for (std::size_t i = 0; i < slots_.size(); ++i) {
    Slot& slot = slots_[i];
    ImFontConfig config = glyph_config(baked_size(slot.size));
    config.GlyphRanges = kSpaceOnly;
    if (!first) config.DstFont = slot.font;
    if (slot.text.empty()) {
      if (first) {
        slot.font = atlas.AddFontDefault(&config);
      } else {
        // The built-in face, into the font it made before.
        atlas.AddFontDefault(&config);
        IM_DELETE(atlas.Fonts.back());
        atlas.Fonts.pop_back();
      }
      continue;
    }
    config.FontData = const_cast<unsigned char*>(slot.text.data());
    config.FontDataSize = static_cast<int>(slot.text.size());
    config.FontDataOwnedByAtlas = false;
    if (first) {
      atlas.Fonts.push_back(IM_NEW(ImFont));
      slot.font = atlas.Fonts.back();
      config.DstFont = slot.font;
    }
    atlas.ConfigData.push_back(config);
  }
  ImFontAtlasUpdateConfigDataPointers(&atlas);
  atlas.Build();
  glyph_atlas_ = std::make_unique<GlyphAtlas>(atlas);
  refused_.clear();
  pending_.clear();
  pending_keys_.clear();
  std::vector<std::pair<std::size_t, char32_t>> eager;
  for (std::size_t i = 0; i < slots_.size(); ++i) {
    add_missing_glyph_box(slots_[i]);
    for (char32_t c = 0x21; c < 0x7F; ++c) eager.emplace_back(i, c);
    for (const char32_t c : kInterfaceChars) eager.emplace_back(i, c);
    if (slots_[i].icons != Icons::None) {
      for (const char32_t c : kIconCodePoints) eager.emplace_back(i, c);
    }
  }
  bake(std::move(eager));
  for (const Slot& slot : slots_) slot.font->Scale = slot.size / baked_size(slot.size);
}

void Fonts::add_missing_glyph_box(Slot& slot) {
  const Box box = missing_glyph_box(baked_size(slot.size));
  ImFont& font = *slot.font;
  drop_tab_glyph(font);
  if (const auto uv = glyph_atlas_->place(box.width, box.height, box.pixels.data())) {
    const auto width = static_cast<float>(box.width);
    font.AddGlyph(nullptr, kMissingGlyph, 1.0f, box.top, 1.0f + width, box.top + static_cast<float>(box.height),
                  uv->min.x, uv->min.y, uv->max.x, uv->max.y, width + 2.0f);
  }
  font.FallbackChar = kMissingGlyph;
  font.BuildLookupTable();
}

std::size_t Fonts::slot_of(const ImFont* font) const {
  for (std::size_t i = 0; i < slots_.size(); ++i) {
    if (slots_[i].font == font) return i;
  }
  return slots_.size();
}

void Fonts::meet(const ImFont* font, char32_t c) {
  if (c < 0x20 || c > kLastCodePoint || c == kMissingGlyph || (c >= 0xD800 && c <= 0xDFFF)) return;
  const std::size_t slot = slot_of(font);
  if (slot == slots_.size() || font->FindGlyphNoFallback(static_cast<ImWchar>(c)) != nullptr) return;
  if (const auto known = face_of_.find(c); known != face_of_.end() && known->second == kNoFace) return;
  const std::uint64_t k = key(slot, c);
  if (refused_.contains(k) || !pending_keys_.insert(k).second) return;
  pending_.emplace_back(slot, c);
}

void Fonts::meet(const ImFont* font, std::string_view utf8) {
  for_each_char(utf8, [&](char32_t c) { meet(font, c); });
}

bool Fonts::face_draws(char32_t c) const {
  const auto known = face_of_.find(c);
  return known != face_of_.end() && known->second != kNoFace;
}

std::string Fonts::face_file(char32_t c) const {
  const auto known = face_of_.find(c);
  if (known == face_of_.end() || known->second == kNoFace) return {};
  if (known->second == kTextFace) return text_file_;
  return fallbacks_[static_cast<std::size_t>(known->second)]->file;
}

int Fonts::find_fallback(char32_t c) {
  for (std::size_t i = 0; i < fallbacks_.size(); ++i) {
    const Fallback& f = *fallbacks_[i];
    if (!f.broken && f.charset != nullptr && FcCharSetHasChar(f.charset.get(), c)) return static_cast<int>(i);
  }
  const auto known_or_broken = [&](const std::string& file, int index) {
    if (file == text_file_ && index == 0) return true;
    return std::any_of(fallbacks_.begin(), fallbacks_.end(),
                       [&](const auto& f) { return f->file == file && f->index == index; });
  };
  // Each new face is taken once; one that cannot be mapped is remembered as broken and passed over.
  while (auto face = finder_->with_char(text_family_, c, known_or_broken)) {
    auto fallback = std::make_unique<Fallback>();
    fallback->file = face->file;
    fallback->index = face->index;
    fallback->charset = std::move(face->charset);
    fallback->data = std::make_unique<FaceBytes>(face->file);
    fallback->broken = fallback->data->bytes().empty();
    fallbacks_.push_back(std::move(fallback));
    if (!fallbacks_.back()->broken) return static_cast<int>(fallbacks_.size() - 1);
  }
  return kNoFace;
}

int Fonts::face_for(char32_t c, const Slot& slot) {
  if (slot.icons != Icons::None && is_icon(c)) return kIconFace;
  if (const auto known = face_of_.find(c); known != face_of_.end()) return known->second;
  int face = kNoFace;
  if (text_charset_ != nullptr && FcCharSetHasChar(text_charset_.get(), c)) {
    face = kTextFace;
  } else if (slot.text.empty() && c < 0x7F) {
    face = kTextFace;  // the built-in face has ASCII
  } else {
    face = find_fallback(c);
  }
  face_of_[c] = face;
  return face;
}

bool Fonts::refresh() {
  wait();
  bool added = false;
  // A face that draws nothing for a character it claims is dropped and the character looked up
  // again; each round drops at least one face, so few rounds are ever needed. What is still
  // pending after the last round waits for the next call.
  for (int round = 0; round < 4 && !pending_.empty(); ++round) {
    std::vector<std::pair<std::size_t, char32_t>> wanted;
    wanted.swap(pending_);
    pending_keys_.clear();
    added = bake(std::move(wanted)) || added;
  }
  return added;
}

bool Fonts::add_invisible(std::size_t slot, char32_t c) {
  ImFont& font = *slots_[slot].font;
  if (font.Glyphs.Size >= kMostGlyphsPerFont) {
    refused_.insert(key(slot, c));
    return false;
  }
  drop_tab_glyph(font);
  font.AddGlyph(nullptr, static_cast<ImWchar>(c), 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f);
  return true;
}

bool Fonts::bake(std::vector<std::pair<std::size_t, char32_t>> wanted) {
  std::vector<std::vector<char32_t>> chars(slots_.size());
  // The fonts given glyphs, whose lookup tables are built again once at the end.
  std::vector<bool> grown(slots_.size(), false);
  const auto build_grown_tables = [&] {
    for (std::size_t s = 0; s < slots_.size(); ++s) {
      if (grown[s]) slots_[s].font->BuildLookupTable();
    }
  };
  bool added = false;
  for (const auto& [slot, c] : wanted) {
    // Never drawn, whatever a face holds for it: no face is looked up.
    if (draws_nothing(c)) {
      if (add_invisible(slot, c)) added = grown[slot] = true;
      continue;
    }
    const int face = face_for(c, slots_[slot]);
    if (face == kNoFace) continue;
    chars[slot].push_back(c);
  }
  std::vector<GlyphRequest> requests;
  std::vector<std::size_t> request_slots;
  for (std::size_t s = 0; s < slots_.size(); ++s) {
    std::vector<char32_t>& list = chars[s];
    if (list.empty()) continue;
    std::sort(list.begin(), list.end());
    list.erase(std::unique(list.begin(), list.end()), list.end());
    const Slot& slot = slots_[s];
    GlyphRequest request;
    request.pixel_size = baked_size(slot.size);
    request.sources.push_back({slot.text, 0, false});
    const bool icons = slot.icons != Icons::None && std::any_of(list.begin(), list.end(), is_icon);
    if (icons && slot.icons == Icons::FillThenRegular) request.sources.push_back({kPhosphorFill(), 0, true});
    if (icons) request.sources.push_back({kPhosphorRegular(), 0, true});
    std::vector<bool> used(fallbacks_.size(), false);
    for (const char32_t c : list) {
      if (const auto face = face_of_.find(c); face != face_of_.end() && face->second >= 0 && !is_icon(c)) {
        used[static_cast<std::size_t>(face->second)] = true;
      }
    }
    for (std::size_t f = 0; f < fallbacks_.size(); ++f) {
      if (used[f]) request.sources.push_back({fallbacks_[f]->data->bytes(), fallbacks_[f]->index, false});
    }
    request.chars = list;
    requests.push_back(std::move(request));
    request_slots.push_back(s);
  }
  if (requests.empty()) {
    build_grown_tables();
    return added;
  }
  const auto glyphs = rasterize_glyphs(requests);
  // Why a fallback face gave a character no pixels, once per character whatever the fonts.
  std::unordered_map<char32_t, EmptyGlyph> judged;
  for (std::size_t r = 0; r < requests.size(); ++r) {
    const std::size_t s = request_slots[r];
    ImFont& font = *slots_[s].font;
    drop_tab_glyph(font);
    // The glyphs made, by codepoint: a batch can hold thousands, each looked up once.
    std::unordered_map<char32_t, const RasterGlyph*> made;
    made.reserve(glyphs[r].size());
    for (const RasterGlyph& g : glyphs[r]) made.emplace(g.codepoint, &g);
    for (const char32_t c : requests[r].chars) {
      const auto found = made.find(c);
      if (found == made.end()) {
        refused_.insert(key(s, c));  // none of this font's sources draws it
        continue;
      }
      const RasterGlyph* glyph = found->second;
      if (glyph->pixels.empty() && !(is_icon(c) && slots_[s].icons != Icons::None)) {
        const auto known = face_of_.find(c);
        if (known == face_of_.end()) {
          // Its face was dropped earlier in this batch: looked up again.
          if (pending_keys_.insert(key(s, c)).second) pending_.emplace_back(s, c);
          continue;
        }
        if (const int face = known->second; face >= 0) {
          Fallback& fallback = *fallbacks_[static_cast<std::size_t>(face)];
          auto verdict = judged.find(c);
          if (verdict == judged.end()) {
            verdict = judged.emplace(c, why_empty(fallback.data->bytes(), fallback.index, c)).first;
          }
          const EmptyGlyph why = verdict->second;
          if (why == EmptyGlyph::FaceUnusable) {
            // A face that draws nothing the atlas can hold does not have it, nor anything else.
            fallback.broken = true;
            std::erase_if(face_of_, [&](const auto& entry) { return entry.second == face; });
            if (pending_keys_.insert(key(s, c)).second) pending_.emplace_back(s, c);
            continue;
          }
          if (why == EmptyGlyph::NoOutline) {
            refused_.insert(key(s, c));
            continue;
          }
        }
      }
      if (font.Glyphs.Size >= kMostGlyphsPerFont) {
        refused_.insert(key(s, c));
        continue;
      }
      const ImVec4& q = glyph->quad;
      if (glyph->pixels.empty()) {
        font.AddGlyph(nullptr, static_cast<ImWchar>(c), q.x, q.y, q.x, q.y, 0.0f, 0.0f, 0.0f, 0.0f, glyph->advance);
        added = true;
        continue;
      }
      const auto uv = glyph_atlas_->place(glyph->width, glyph->height, glyph->pixels.data());
      if (!uv) {
        refused_.insert(key(s, c));  // past the atlas's limits: the box
        continue;
      }
      font.AddGlyph(nullptr, static_cast<ImWchar>(c), q.x, q.y, q.z, q.w, uv->min.x, uv->min.y, uv->max.x, uv->max.y,
                    glyph->advance);
      added = true;
    }
    grown[s] = true;
  }
  build_grown_tables();
  return added;
}

void Fonts::limit_texture_side(int side) {
  wait();
  if (side <= 0) return;
  if (side < texture_width_) {
    // Narrower than the texture: built again at a width within it (the glyphs come back as frames
    // meet them).
    int width = 1;
    while (width * 2 <= side) width *= 2;
    texture_width_ = width;
    build_base();
  }
  glyph_atlas_->limit_side(side);
}

void Fonts::texture_upload_failed(int uploaded_height) {
  glyph_atlas_->shrink_to(uploaded_height);
  for (std::size_t s = 0; s < slots_.size(); ++s) {
    ImFont& font = *slots_[s].font;
    drop_tab_glyph(font);
    const int before = font.Glyphs.Size;
    ImVector<ImFontGlyph> kept;
    for (const ImFontGlyph& g : font.Glyphs) {
      if (g.V1 <= 1.0f) {
        kept.push_back(g);
      } else {
        refused_.insert(key(s, g.Codepoint));
      }
    }
    if (kept.Size != before) font.Glyphs.swap(kept);
    font.BuildLookupTable();
  }
}

std::vector<std::string> Fonts::fallback_files() const {
  std::vector<std::string> files;
  for (const auto& f : fallbacks_) {
    if (!f->broken) files.push_back(f->file);
  }
  return files;
}

ImFont* Fonts::get(FontFamily family, float size) const {
  const Slot* best = nullptr;
  for (const Slot& b : slots_) {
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
  return best != nullptr ? best->font : slots_.front().font;
}

}  // namespace vestrel::ui
