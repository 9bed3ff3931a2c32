#include "ui/shell/sdl_sheet_reads.hpp"

#include <SDL3/SDL.h>
#include <gtest/gtest.h>
#include <malloc.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "ui/shell/sdl_clipboard.hpp"

namespace vestrel::ui {
namespace {

TEST(SdlSheetReads, TheImageFilterNamesEveryExtensionInBothCases) {
  EXPECT_EQ(image_filter_pattern(), "png;jpg;jpeg;bmp;webp;gif;PNG;JPG;JPEG;BMP;WEBP;GIF");
}

// Every block SDL frees while a watch lives is searched for one text first.
class SdlFreeWatch {
 public:
  explicit SdlFreeWatch(std::string_view text) {
    needle_ = text;
    dirty_ = 0;
    frees_ = 0;
    SDL_GetOriginalMemoryFunctions(&malloc_, &calloc_, &realloc_, &free_);
    SDL_SetMemoryFunctions(malloc_, calloc_, realloc_, &checked_free);
  }
  SdlFreeWatch(const SdlFreeWatch&) = delete;
  SdlFreeWatch& operator=(const SdlFreeWatch&) = delete;
  ~SdlFreeWatch() { SDL_SetMemoryFunctions(malloc_, calloc_, realloc_, free_); }

  static int frees() { return frees_; }
  static int dirty() { return dirty_; }

 private:
  static void SDLCALL checked_free(void* block) {
    if (block == nullptr) return;
    ++frees_;
    const auto* bytes = static_cast<const char*>(block);
    const std::string_view content(bytes, malloc_usable_size(block));
    if (content.find(needle_) != std::string_view::npos) ++dirty_;
    free_(block);
  }

  static inline std::string needle_;
  static inline int frees_ = 0;
  static inline int dirty_ = 0;
  static inline SDL_malloc_func malloc_ = nullptr;
  static inline SDL_calloc_func calloc_ = nullptr;
  static inline SDL_realloc_func realloc_ = nullptr;
  static inline SDL_free_func free_ = nullptr;
};

TEST(SdlClipboardReader, SdlsCopiesOfTheClipboardTextAreWipedBeforeTheyAreFreed) {
  if (std::getenv("VESTREL_XVFB") == nullptr) GTEST_SKIP() << "runs under Xvfb (VESTREL_XVFB=1)";
  const std::string link = "otpauth://totp/Clip:c@example.com?secret=GEZDGNBVGY3TQOJQGEZDGNBVGY&issuer=Clip";
  const struct {
    const char* name;
    std::function<std::optional<std::string>()> read;
  } readers[] = {
      {"the add sheet's reader", [] { return SdlClipboardReader().read_text(); }},
      {"the copied code's clipboard",
       []() -> std::optional<std::string> {
         const auto text = SdlClipboard().read_text();
         return text ? std::optional(std::string(text->view())) : std::nullopt;
       }},
  };
  ASSERT_TRUE(SDL_Init(SDL_INIT_VIDEO)) << SDL_GetError();
  for (const auto& reader : readers) {
    SCOPED_TRACE(reader.name);
    ASSERT_TRUE(SDL_SetClipboardText(link.c_str())) << SDL_GetError();
    std::optional<std::string> read;
    {
      SdlFreeWatch watch(link);
      read = reader.read();
    }
    EXPECT_TRUE(read && *read == link);
    EXPECT_GT(SdlFreeWatch::frees(), 0);
    EXPECT_EQ(SdlFreeWatch::dirty(), 0);
  }
  SDL_Quit();
}

}  // namespace
}  // namespace vestrel::ui
