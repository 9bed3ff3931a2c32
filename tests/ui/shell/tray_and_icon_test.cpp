#include <gtest/gtest.h>

#include "core/import/image_file.hpp"
#include "ui/shell/program_icon.hpp"
#include "ui/shell/tray.hpp"

namespace vestrel::ui {
namespace {

TEST(TrayMenu, EachChoiceLeavesItsRequestAndWakesTheWindow) {
  struct Case {
    TrayChoice choice;
    bool show;
    bool lock;
    bool quit;
  };
  for (const Case& c : {Case{TrayChoice::Open, true, false, false}, Case{TrayChoice::Lock, false, true, false},
                        Case{TrayChoice::Quit, false, false, true}}) {
    SharedUi shared;
    int wakes = 0;
    const RepaintNotifier repaint([&wakes] { ++wakes; });
    on_tray_menu_choice(shared, repaint, c.choice);
    auto state = shared.lock();
    EXPECT_EQ(state->show_requested, c.show);
    EXPECT_EQ(state->lock_requested, c.lock);
    EXPECT_EQ(state->quit_requested, c.quit);
    EXPECT_EQ(wakes, 1);
  }
}

TEST(ProgramIcon, BuiltInImagesDecodeAtTheirSizes) {
  const auto window_icon = decode_image_file(kVestrelIcon256());
  ASSERT_TRUE(window_icon);
  EXPECT_EQ(window_icon->width(), 256u);
  EXPECT_EQ(window_icon->height(), 256u);
  EXPECT_EQ(window_icon->rgba().size(), 256u * 256u * 4u);
  const auto tray_image = decode_image_file(kVestrelIcon32());
  ASSERT_TRUE(tray_image);
  EXPECT_EQ(tray_image->width(), 32u);
  EXPECT_EQ(tray_image->height(), 32u);
  EXPECT_FALSE(decode_image_file(std::span<const unsigned char>()));
}

}  // namespace
}  // namespace vestrel::ui
