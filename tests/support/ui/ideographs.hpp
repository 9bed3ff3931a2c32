#pragma once
// Runs of distinct CJK ideographs: characters no earlier frame has met, for tests of glyph baking.
#include <string>

#include "core/text/utf8.hpp"

namespace vestrel::test_support {

// `count` distinct CJK ideographs from `first` on, as UTF-8.
inline std::string ideographs(char32_t first, int count) {
  std::string text;
  for (int i = 0; i < count; ++i) append_utf8(text, first + static_cast<char32_t>(i));
  return text;
}

}  // namespace vestrel::test_support
