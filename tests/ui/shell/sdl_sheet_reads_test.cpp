/*
 * Checks two clipboard-related parts of the shell: the file dialog's image filter string, and that
 * both clipboard readers return SDL's clipboard text while every block SDL frees during the read
 * has been wiped first. The second test needs a display, so it runs only when VESTREL_XVFB is set.
 * It puts the text on the clipboard through SDL, reads it inside an SdlHeapWatch scope, and then
 * checks the watch's counters.
 */
#include "ui/shell/sdl_sheet_reads.hpp"

#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "support/ui/sdl_heap_watch.hpp"
#include "ui/shell/sdl_clipboard.hpp"

namespace vestrel::ui {
namespace {

TEST(SdlSheetReads, TheImageFilterNamesEveryExtensionInBothCases) {
  EXPECT_EQ(image_filter_pattern(), "png;jpg;jpeg;bmp;webp;gif;PNG;JPG;JPEG;BMP;WEBP;GIF");
}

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
         // The text is turned into a std::string so both readers hand back the same type for the
         // comparison below.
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
      test_support::SdlHeapWatch watch(link);
      read = reader.read();
    }
    EXPECT_TRUE(read && *read == link);
    // At least one free must have been seen, otherwise zero dirty frees would prove nothing.
    EXPECT_GT(test_support::SdlHeapWatch::frees(), 0);
    EXPECT_EQ(test_support::SdlHeapWatch::dirty_frees(), 0);
  }
  SDL_Quit();
}

}  // namespace
}  // namespace vestrel::ui
