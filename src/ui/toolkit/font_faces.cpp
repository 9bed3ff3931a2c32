/*
 * Finds font files through fontconfig and maps chosen files into memory. FaceBytes maps a regular
 * file read-only for its own lifetime and stays empty on any failure. FaceFinder holds one loaded
 * fontconfig configuration. It answers two queries: a face of a requested family and weight,
 * accepted only when fontconfig's match really is that family; and an outline face containing a
 * given character, trying the best match and then fontconfig's sorted fallbacks. A face is
 * returned only when its file can be opened. Fontconfig handles are owned by unique_ptr deleters
 * that call the matching destroy function.
 */
#include "ui/toolkit/font_faces.hpp"

#include <fstream>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vestrel::ui {

FaceBytes::FaceBytes(const std::string& path) {
  // An empty path or a failed open leaves the object without data, and the destructor then unmaps
  // nothing.
  if (path.empty()) return;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  struct stat info {};
  // Only regular files from 1 byte up to 64 << 20 = 67,108,864 bytes are mapped; empty files,
  // directories and larger files leave the object empty.
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0 && info.st_size <= (off_t{64} << 20)) {
    // A read-only private mapping stays valid after the descriptor is closed, so the descriptor is
    // closed on every path below.
    void* map = ::mmap(nullptr, static_cast<std::size_t>(info.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
    if (map != MAP_FAILED) {
      data_ = static_cast<const unsigned char*>(map);
      size_ = static_cast<std::size_t>(info.st_size);
    }
  }
  ::close(fd);
}

FaceBytes::~FaceBytes() {
  if (data_ != nullptr) ::munmap(const_cast<unsigned char*>(data_), size_);
}

namespace {

// Checks that the file can actually be opened now, not merely that fontconfig lists it.
bool readable(const std::string& path) { return !path.empty() && std::ifstream(path, std::ios::binary).good(); }

struct PatternCloser {
  void operator()(FcPattern* p) const { FcPatternDestroy(p); }
};
using Pattern = std::unique_ptr<FcPattern, PatternCloser>;

struct FontSetCloser {
  void operator()(FcFontSet* s) const { FcFontSetDestroy(s); }
};

struct ObjectSetCloser {
  void operator()(FcObjectSet* s) const { FcObjectSetDestroy(s); }
};

bool has_outlines(FcPattern* face) {
  FcBool outline = FcFalse;
  // A face with no FC_OUTLINE property counts as having no outlines.
  return FcPatternGetBool(face, FC_OUTLINE, 0, &outline) == FcResultMatch && outline;
}

std::optional<FaceMatch> face_of(FcPattern* face) {
  FcChar8* file = nullptr;
  if (FcPatternGetString(face, FC_FILE, 0, &file) != FcResultMatch) return std::nullopt;
  FaceMatch found{reinterpret_cast<const char*>(file), 0, nullptr, {}};
  // A face without an index is taken as the file's first face, 0.
  if (FcPatternGetInteger(face, FC_INDEX, 0, &found.index) != FcResultMatch) found.index = 0;
  FcCharSet* charset = nullptr;
  // FcCharSetCopy takes its own reference, so the charset outlives the pattern, which the caller
  // destroys.
  if (FcPatternGetCharSet(face, FC_CHARSET, 0, &charset) == FcResultMatch) found.charset.reset(FcCharSetCopy(charset));
  if (!readable(found.file)) return std::nullopt;
  return found;
}

Pattern text_pattern(const std::string& family, int weight) {
  Pattern pattern(FcPatternCreate());
  FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
  FcPatternAddInteger(pattern.get(), FC_WEIGHT, weight);
  // Asking for the roman slant keeps italic faces from being preferred.
  FcPatternAddInteger(pattern.get(), FC_SLANT, FC_SLANT_ROMAN);
  return pattern;
}

}  // namespace

// FcInitLoadConfigAndFonts can fail and return null; named and with_char then return nothing.
FaceFinder::FaceFinder() : config_(FcInitLoadConfigAndFonts()) {}

FaceFinder::~FaceFinder() = default;

std::optional<FaceMatch> FaceFinder::named(const std::vector<std::string>& families, int weight) const {
  if (config_ == nullptr) return std::nullopt;
  for (const std::string& family : families) {
    Pattern pattern = text_pattern(family, weight);
    // The configuration's substitutions and then the defaults must be applied before FcFontMatch,
    // or the match ignores them.
    FcConfigSubstitute(config_.get(), pattern.get(), FcMatchPattern);
    FcDefaultSubstitute(pattern.get());
    FcResult result = FcResultNoMatch;
    const Pattern match(FcFontMatch(config_.get(), pattern.get(), &result));
    // No match for this family: the next family in the list is tried.
    if (match == nullptr) continue;
    // fontconfig always returns something; take it only when it is the family asked for.
    FcChar8* matched_family = nullptr;
    if (FcPatternGetString(match.get(), FC_FAMILY, 0, &matched_family) != FcResultMatch ||
        FcStrCmpIgnoreCase(matched_family, reinterpret_cast<const FcChar8*>(family.c_str())) != 0) {
      continue;
    }
    if (auto found = face_of(match.get())) {
      found->family = family;
      return found;
    }
  }
  return std::nullopt;
}

bool FaceFinder::any_face_has(char32_t c) const {
  // The union of the charsets of all outline faces is built on the first call and kept in
  // installed_, so later calls are a single lookup.
  if (installed_ == nullptr) {
    installed_.reset(FcCharSetCreate());
    const Pattern outlines(FcPatternCreate());
    FcPatternAddBool(outlines.get(), FC_OUTLINE, FcTrue);
    const std::unique_ptr<FcObjectSet, ObjectSetCloser> wanted(FcObjectSetBuild(FC_CHARSET, nullptr));
    const std::unique_ptr<FcFontSet, FontSetCloser> faces(FcFontList(config_.get(), outlines.get(), wanted.get()));
    for (int i = 0; faces != nullptr && i < faces->nfont; ++i) {
      FcCharSet* charset = nullptr;
      if (FcPatternGetCharSet(faces->fonts[i], FC_CHARSET, 0, &charset) == FcResultMatch) {
        FcCharSetMerge(installed_.get(), charset, nullptr);
      }
    }
  }
  return FcCharSetHasChar(installed_.get(), c) != 0;
}

std::optional<FaceMatch> FaceFinder::with_char(const std::string& family, char32_t c,
                                               const std::function<bool(const std::string&, int)>& skip) const {
  // A character that no outline face has is rejected here, before any matching or sorting.
  if (config_ == nullptr || !any_face_has(c)) return std::nullopt;
  Pattern pattern = text_pattern(family, FC_WEIGHT_REGULAR);
  FcPatternAddBool(pattern.get(), FC_OUTLINE, FcTrue);
  const CharSet wanted(FcCharSetCreate());
  FcCharSetAddChar(wanted.get(), c);
  // Putting the character's charset in the pattern makes fontconfig favour faces that cover it.
  FcPatternAddCharSet(pattern.get(), FC_CHARSET, wanted.get());
  FcConfigSubstitute(config_.get(), pattern.get(), FcMatchPattern);
  FcDefaultSubstitute(pattern.get());
  // A face is usable only when it has outlines, contains c, has a readable file and is not refused
  // by the caller's skip(file, index).
  const auto usable = [&](FcPattern* face) -> std::optional<FaceMatch> {
    FcCharSet* charset = nullptr;
    if (!has_outlines(face) || FcPatternGetCharSet(face, FC_CHARSET, 0, &charset) != FcResultMatch ||
        !FcCharSetHasChar(charset, c)) {
      return std::nullopt;
    }
    auto found = face_of(face);
    if (found && skip && skip(found->file, found->index)) return std::nullopt;
    return found;
  };
  FcResult result = FcResultNoMatch;
  if (const Pattern best(FcFontMatch(config_.get(), pattern.get(), &result)); best != nullptr) {
    if (auto found = usable(best.get())) return found;
  }
  // The best match is passed over (bitmaps only, or a face that drew nothing): the next in
  // fontconfig's order that has the character.
  const std::unique_ptr<FcFontSet, FontSetCloser> sorted(
      FcFontSort(config_.get(), pattern.get(), FcTrue, nullptr, &result));
  // The sorted list can include the best match again; usable rejects it again the same way.
  for (int i = 0; sorted != nullptr && i < sorted->nfont; ++i) {
    if (auto found = usable(sorted->fonts[i])) return found;
  }
  return std::nullopt;
}

std::optional<std::string> find_font_file(const std::vector<std::string>& families, int weight) {
  // Each call builds a new finder, and so loads the fontconfig configuration anew.
  const FaceFinder finder;
  auto face = finder.named(families, weight);
  if (!face) return std::nullopt;
  return face->file;
}

}  // namespace vestrel::ui
