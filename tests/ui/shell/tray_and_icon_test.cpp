/*
 * Exercises the tray and the program icon. It checks how the menu handler changes the shared UI
 * state, that the built-in icon images decode at their sizes, and a full tray served on a private
 * D-Bus where a test client plays the panel. In each case a choice sets exactly one request flag
 * in SharedUi and calls the repaint notifier once, so the window wakes to read it.
 */
#include <gtest/gtest.h>

#include "core/import/image_file.hpp"
#include "ui/shell/program_icon.hpp"
#include "ui/shell/tray.hpp"

#include "support/dbus/bus_client.hpp"
#include "support/dbus/fake_status_notifier_watcher.hpp"
#include "support/dbus/private_bus.hpp"

namespace vestrel::ui {
namespace {

TEST(TrayMenu, EachChoiceLeavesItsRequestAndWakesTheWindow) {
  struct Case {
    TrayChoice choice;
    bool show;
    bool lock;
    bool quit;
  };
  // Open only asks to show, Lock only to lock and Quit only to quit. Each case gets a fresh
  // SharedUi, so flags cannot carry over from one case to the next.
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
  // Four bytes per pixel: 256 x 256 x 4 = 262144.
  EXPECT_EQ(window_icon->rgba().size(), 256u * 256u * 4u);
  const auto tray_image = decode_image_file(kVestrelIcon32());
  ASSERT_TRUE(tray_image);
  EXPECT_EQ(tray_image->width(), 32u);
  EXPECT_EQ(tray_image->height(), 32u);
  // An empty span decodes to nothing rather than to an empty image.
  EXPECT_FALSE(decode_image_file(std::span<const unsigned char>()));
}

// The program's tray on a bus of the test's own, clicked as a panel would: a left click on the
// icon and each menu item leave their request and wake the window.
TEST(ProgramTray, LeftClickAndMenuLeaveTheirRequests) {
  const test_support::PrivateBus bus;
  const test_support::FakeStatusNotifierWatcher watcher(bus.address(), true);
  const auto image = decode_image_file(kVestrelIcon32());
  ASSERT_TRUE(image);
  auto shared = std::make_shared<SharedUi>();
  std::atomic<int> wakes = 0;
  const RepaintNotifier repaint([&wakes] { ++wakes; });
  const auto tray = StatusNotifierTray::create(
      program_tray_spec(image->rgba(), static_cast<int>(image->width()), shared, repaint, bus.address()));
  ASSERT_NE(tray, nullptr);
  const std::string& item = tray->service_name();
  test_support::BusClient panel(bus.address());

  EXPECT_EQ(panel.item_text(item, "Title"), "Vestrel");
  const auto icon = panel.item_icon(item);
  ASSERT_EQ(icon.size(), 1u);
  EXPECT_EQ(icon[0].width, 32);
  EXPECT_EQ(icon[0].height, 32);
  // The panel receives the pixels as ARGB, still four bytes each: 32 x 32 x 4 = 4096.
  EXPECT_EQ(icon[0].argb.size(), 32u * 32u * 4u);

  auto layout = panel.menu_layout(item);
  // Three items and a separator. The separator sits at index 2, which is why the quit case below
  // uses layout[3].
  ASSERT_EQ(layout.size(), 4u);
  EXPECT_EQ(layout[0].properties["label"], "Abrir o Vestrel");
  EXPECT_EQ(layout[1].properties["label"], "Bloquear");
  EXPECT_EQ(layout[2].properties["type"], "separator");
  EXPECT_EQ(layout[3].properties["label"], "Sair do Vestrel");

  struct Case {
    const char* what;
    std::function<bool()> click;
    bool show;
    bool lock;
    bool quit;
  };
  const Case cases[] = {
      {"left click", [&] { return panel.item_call(item, "Activate"); }, true, false, false},
      {"Abrir o Vestrel", [&] { return panel.menu_event(item, layout[0].id, "clicked"); }, true, false, false},
      {"Bloquear", [&] { return panel.menu_event(item, layout[1].id, "clicked"); }, false, true, false},
      {"Sair do Vestrel", [&] { return panel.menu_event(item, layout[3].id, "clicked"); }, false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int wakes_before = wakes;
    ASSERT_TRUE(c.click());
    auto state = shared->lock();
    // std::exchange reads each flag and clears it, so the next case starts with every flag false
    // on the same shared state.
    EXPECT_EQ(std::exchange(state->show_requested, false), c.show);
    EXPECT_EQ(std::exchange(state->lock_requested, false), c.lock);
    EXPECT_EQ(std::exchange(state->quit_requested, false), c.quit);
    // Each click must add exactly one wake, counted from the value before that click.
    EXPECT_EQ(wakes, wakes_before + 1);
  }
}

}  // namespace
}  // namespace vestrel::ui
