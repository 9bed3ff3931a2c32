#pragma once
// The system's font faces, found through fontconfig, and a face file's bytes mapped for the
// rasterizer.
#include <fontconfig/fontconfig.h>

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace vestrel::ui {

struct CharSetCloser {
  void operator()(FcCharSet* c) const { FcCharSetDestroy(c); }
};
using CharSet = std::unique_ptr<FcCharSet, CharSetCloser>;

// A face file mapped read-only (the rasterizer only reads a face's bytes), so that opening it
// costs neither a copy nor zero-filled memory; empty when it cannot be read.
class FaceBytes {
 public:
  explicit FaceBytes(const std::string& path);
  FaceBytes(const FaceBytes&) = delete;
  FaceBytes& operator=(const FaceBytes&) = delete;
  ~FaceBytes();
  [[nodiscard]] std::span<const unsigned char> bytes() const { return {data_, size_}; }

 private:
  const unsigned char* data_ = nullptr;
  std::size_t size_ = 0;
};

// One face of a font file: the file, its index in a collection, and the characters it has.
struct FaceMatch {
  std::string file;
  int index = 0;
  CharSet charset;
  std::string family;
};

// Look-ups in fontconfig's configuration, loaded once (loading it reads every font cache).
class FaceFinder {
 public:
  FaceFinder();
  FaceFinder(const FaceFinder&) = delete;
  FaceFinder& operator=(const FaceFinder&) = delete;
  ~FaceFinder();

  // The face of the first installed family of `families` at fontconfig's `weight` (an exact
  // family match, so a substitute is never taken for the named one).
  [[nodiscard]] std::optional<FaceMatch> named(const std::vector<std::string>& families, int weight) const;
  // The face fontconfig ranks first for text in `family` that draws `c` from outlines, passing
  // over the faces `skip` names (by file and index). Faces of bitmaps only (colour emoji) cannot
  // be drawn into the glyph atlas and are never taken.
  [[nodiscard]] std::optional<FaceMatch> with_char(const std::string& family, char32_t c,
                                                   const std::function<bool(const std::string&, int)>& skip) const;

 private:
  // Whether any installed outline face has `c`; built on first use, so that characters in no face
  // cost no look-up.
  [[nodiscard]] bool any_face_has(char32_t c) const;

  struct ConfigCloser {
    void operator()(FcConfig* c) const { FcConfigDestroy(c); }
  };
  std::unique_ptr<FcConfig, ConfigCloser> config_;
  mutable CharSet installed_;
};

// The file of the first installed family of `families` at fontconfig's `weight`.
[[nodiscard]] std::optional<std::string> find_font_file(const std::vector<std::string>& families, int weight);

}  // namespace vestrel::ui
