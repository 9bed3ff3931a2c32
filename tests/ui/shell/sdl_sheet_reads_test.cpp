#include "ui/shell/sdl_sheet_reads.hpp"

#include <gtest/gtest.h>

namespace vestrel::ui {
namespace {

TEST(SdlSheetReads, TheImageFilterNamesEveryExtensionInBothCases) {
  EXPECT_EQ(image_filter_pattern(), "png;jpg;jpeg;bmp;webp;gif;PNG;JPG;JPEG;BMP;WEBP;GIF");
}

}  // namespace
}  // namespace vestrel::ui
