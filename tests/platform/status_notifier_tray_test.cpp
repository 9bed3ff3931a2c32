/*
 * Tests the StatusNotifierItem tray on a private D-Bus bus, with a FakeStatusNotifierWatcher whose
 * second argument says whether a host is present. A BusClient plays the panel: it reads
 * properties, the icon and the dbusmenu layout, and it sends clicks. Each handler records a word
 * in clicks_, and take_clicks drains that list, so each step checks only the clicks it caused. The
 * tests expect create to give null when no watcher with a host exists or when the image has the
 * wrong size. They also expect the tray to register under a name carrying the process id, to
 * register again with a watcher that comes back, and to free its name when destroyed.
 */
#include "platform/status_notifier_tray.hpp"

#include <unistd.h>

#include <mutex>
#include <optional>

#include <gtest/gtest.h>

#include "support/dbus/bus_client.hpp"
#include "support/dbus/fake_status_notifier_watcher.hpp"
#include "support/dbus/private_bus.hpp"
#include "support/eventually.hpp"

namespace vestrel {
namespace {

using test_support::BusClient;
using test_support::FakeStatusNotifierWatcher;
using test_support::PrivateBus;

// Icon side in pixels, so pixels_ holds kSize*kSize*4 = 4096 RGBA bytes.
constexpr int kSize = 32;

// A tray on a bus of the test's own, with a watcher that has a host, recording every click.
class TrayOnTestBus : public ::testing::Test {
 protected:
  // Byte i holds i+0x11 truncated to 8 bits, so pixel 0 is 0x11, 0x12, 0x13, 0x14 and every byte
  // differs from its neighbours.
  TrayOnTestBus() {
    // Pixel 0 is (R, G, B, A) = (0x11, 0x22, 0x33, 0x44); the rest count up, so order errors show.
    for (std::size_t i = 0; i < pixels_.size(); ++i) pixels_[i] = static_cast<std::uint8_t>(i + 0x11);
  }

  // Builds a fresh spec on each call, so a test can change a copy, as the wrong-size test does.
  StatusNotifierTraySpec spec() {
    StatusNotifierTraySpec spec;
    spec.id = "vestrel";
    spec.title = "Vestrel";
    spec.rgba = pixels_;
    spec.size = kSize;
    spec.activated = [this] { record("activated"); };
    // The four entries get ids 1 to 4 in this order. The entry with an empty label is shown as a
    // separator, and the click test expects its handler never to run.
    spec.menu = {{"Abrir o Vestrel", [this] { record("open"); }},
                 {"Bloquear", [this] { record("lock"); }},
                 {"", [this] { record("separator"); }},
                 {"Sair do Vestrel", [this] { record("quit"); }}};
    spec.bus_address = bus_.address();
    return spec;
  }

  // mutex_ serializes record and take_clicks on clicks_.
  void record(const std::string& what) {
    const std::lock_guard lock(mutex_);
    clicks_.push_back(what);
  }
  // std::exchange hands back the clicks so far and leaves the list empty.
  std::vector<std::string> take_clicks() {
    const std::lock_guard lock(mutex_);
    return std::exchange(clicks_, {});
  }

  // A new bus for each test, so names and registrations from one test never reach another.
  PrivateBus bus_;
  std::array<std::uint8_t, kSize * kSize * 4> pixels_{};
  std::mutex mutex_;
  std::vector<std::string> clicks_;
};

TEST_F(TrayOnTestBus, RegistersWithTheWatcherAndShowsItsProperties) {
  // true gives the watcher a host, which the tests expect both status_notifier_host_present and
  // create to need.
  FakeStatusNotifierWatcher watcher(bus_.address(), true);
  ASSERT_TRUE(status_notifier_host_present(bus_.address()));
  const auto tray = StatusNotifierTray::create(spec());
  ASSERT_NE(tray, nullptr);
  // rfind at position 0 can match only at the start, so this checks that the name begins with the
  // prefix.
  const std::string prefix = "org.kde.StatusNotifierItem-" + std::to_string(::getpid()) + "-";
  EXPECT_EQ(tray->service_name().rfind(prefix, 0), 0u) << tray->service_name();
  // Exactly one registration, under the tray's own bus name.
  EXPECT_EQ(watcher.registered_items(), std::vector<std::string>{tray->service_name()});

  BusClient panel(bus_.address());
  const std::string& item = tray->service_name();
  EXPECT_TRUE(panel.has_owner(item));
  EXPECT_EQ(panel.item_text(item, "Title"), "Vestrel");
  EXPECT_EQ(panel.item_text(item, "Id"), "vestrel");
  EXPECT_EQ(panel.item_text(item, "Category"), "ApplicationStatus");
  EXPECT_EQ(panel.item_text(item, "Status"), "Active");
  EXPECT_EQ(panel.item_text(item, "Menu"), "/MenuBar");
  EXPECT_EQ(panel.item_flag(item, "ItemIsMenu"), false);
  // An unknown property yields nullopt, not an empty string.
  EXPECT_EQ(panel.item_text(item, "NoSuchProperty"), std::nullopt);

  // Pixel 0 is RGBA 0x11, 0x12, 0x13, 0x14, so in ARGB order it reads 0x14, 0x11, 0x12, 0x13.
  const auto icon = panel.item_icon(item);
  ASSERT_EQ(icon.size(), 1u);
  EXPECT_EQ(icon[0].width, kSize);
  EXPECT_EQ(icon[0].height, kSize);
  ASSERT_EQ(icon[0].argb.size(), pixels_.size());
  // ARGB32 in network byte order: alpha first.
  EXPECT_EQ(icon[0].argb[0], 0x14);
  EXPECT_EQ(icon[0].argb[1], 0x11);
  EXPECT_EQ(icon[0].argb[2], 0x12);
  EXPECT_EQ(icon[0].argb[3], 0x13);
  // The last ARGB byte is the last pixel's blue, which sat second to last in RGBA order.
  EXPECT_EQ(icon[0].argb.back(), pixels_[pixels_.size() - 2]);
}

TEST_F(TrayOnTestBus, ClicksReachTheirHandlers) {
  FakeStatusNotifierWatcher watcher(bus_.address(), true);
  const auto tray = StatusNotifierTray::create(spec());
  ASSERT_NE(tray, nullptr);
  BusClient panel(bus_.address());
  const std::string& item = tray->service_name();

  // The layout holds the root's children, expected with ids 1 to 4 in menu order.
  const auto layout = panel.menu_layout(item);
  ASSERT_EQ(layout.size(), 4u);
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"label", "Abrir o Vestrel"}, {"label", "Bloquear"}, {"type", "separator"}, {"label", "Sair do Vestrel"}};
  for (std::size_t i = 0; i < layout.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(layout[i].id, static_cast<std::int32_t>(i + 1));
    const auto found = layout[i].properties.find(expected[i].first);
    ASSERT_NE(found, layout[i].properties.end());
    EXPECT_EQ(found->second, expected[i].second);
    // A labelled entry has no type, and the separator has no label.
    EXPECT_EQ(layout[i].properties.count(expected[i].first == "label" ? "type" : "label"), 0u);
  }

  struct Case {
    const char* what;
    std::function<bool()> send;
    std::vector<std::string> clicks;
  };
  // Only Activate and clicks on labelled entries run handlers. SecondaryActivate, ContextMenu,
  // Scroll, hovering, the separator and the root (id 0) are answered without one.
  const Case cases[] = {
      {"left click", [&] { return panel.item_call(item, "Activate"); }, {"activated"}},
      {"middle click", [&] { return panel.item_call(item, "SecondaryActivate"); }, {}},
      {"context menu", [&] { return panel.item_call(item, "ContextMenu"); }, {}},
      {"scroll", [&] { return panel.item_call(item, "Scroll"); }, {}},
      {"Abrir o Vestrel", [&] { return panel.menu_event(item, 1, "clicked"); }, {"open"}},
      {"Bloquear", [&] { return panel.menu_event(item, 2, "clicked"); }, {"lock"}},
      {"the separator", [&] { return panel.menu_event(item, 3, "clicked"); }, {}},
      {"Sair do Vestrel", [&] { return panel.menu_event(item, 4, "clicked"); }, {"quit"}},
      {"hovering Bloquear", [&] { return panel.menu_event(item, 2, "hovered"); }, {}},
      {"clicking the root", [&] { return panel.menu_event(item, 0, "clicked"); }, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A true result means a reply came back, so the clicks are read right after, with no waiting.
    EXPECT_TRUE(c.send());
    // The handler runs before the call is answered.
    EXPECT_EQ(take_clicks(), c.clicks);
  }
  // Id 5 is past the four entries; the error reply makes menu_event return false.
  EXPECT_FALSE(panel.menu_event(item, 5, "clicked")) << "an unknown item is an error";
  EXPECT_TRUE(take_clicks().empty());
}

TEST_F(TrayOnTestBus, MenuPropertiesAreThoseOfDbusMenuVersion3) {
  FakeStatusNotifierWatcher watcher(bus_.address(), true);
  const auto tray = StatusNotifierTray::create(spec());
  ASSERT_NE(tray, nullptr);
  BusClient panel(bus_.address());
  // Reads one com.canonical.dbusmenu property through Properties.Get on /MenuBar; the reply's
  // single argument is a variant.
  const auto get = [&](const char* name) {
    return panel.call(tray->service_name(), "/MenuBar", DBUS_INTERFACE_PROPERTIES, "Get", [name](DBusMessageIter* a) {
      const char* interface = "com.canonical.dbusmenu";
      dbus_message_iter_append_basic(a, DBUS_TYPE_STRING, &interface);
      dbus_message_iter_append_basic(a, DBUS_TYPE_STRING, &name);
    });
  };
  const DbusMessage version = get("Version");
  ASSERT_NE(version, nullptr);
  DBusMessageIter iter;
  DBusMessageIter value;
  ASSERT_TRUE(dbus_message_iter_init(version.get(), &iter));
  // Steps into the variant to reach the value.
  dbus_message_iter_recurse(&iter, &value);
  ASSERT_EQ(dbus_message_iter_get_arg_type(&value), DBUS_TYPE_UINT32);
  dbus_uint32_t number = 0;
  dbus_message_iter_get_basic(&value, &number);
  EXPECT_EQ(number, 3u);

  const DbusMessage status = get("Status");
  ASSERT_NE(status, nullptr);
  ASSERT_TRUE(dbus_message_iter_init(status.get(), &iter));
  dbus_message_iter_recurse(&iter, &value);
  ASSERT_EQ(dbus_message_iter_get_arg_type(&value), DBUS_TYPE_STRING);
  const char* text = nullptr;
  dbus_message_iter_get_basic(&value, &text);
  EXPECT_STREQ(text, "normal");
}

TEST_F(TrayOnTestBus, RegistersAgainWithAWatcherThatCameBack) {
  // optional lets the test destroy and recreate the watcher while the tray lives on.
  std::optional<FakeStatusNotifierWatcher> watcher(std::in_place, bus_.address(), true);
  const auto tray = StatusNotifierTray::create(spec());
  ASSERT_NE(tray, nullptr);
  watcher.reset();  // the panel restarts
  BusClient panel(bus_.address());
  // Waits until the bus has dropped the old watcher's name, so that the next one is a second
  // watcher.
  ASSERT_TRUE(test_support::eventually([&] { return !panel.has_owner("org.kde.StatusNotifierWatcher"); }));
  watcher.emplace(bus_.address(), true);
  // The test does nothing to register again; the tray has to notice the new watcher by itself.
  EXPECT_TRUE(test_support::eventually(
      [&] { return watcher->registered_items() == std::vector<std::string>{tray->service_name()}; }));
}

TEST_F(TrayOnTestBus, NoIconWithoutAWatcherThatHasAHost) {
  struct Case {
    const char* what;
    bool watcher;
    bool host;
  };
  // Both cases must refuse: a missing watcher and a watcher without a host both mean no host is
  // present.
  for (const Case& c : {Case{"no watcher", false, false}, Case{"a watcher without a host", true, false}}) {
    SCOPED_TRACE(c.what);
    std::optional<FakeStatusNotifierWatcher> watcher;
    if (c.watcher) watcher.emplace(bus_.address(), c.host);
    EXPECT_FALSE(status_notifier_host_present(bus_.address()));
    EXPECT_EQ(StatusNotifierTray::create(spec()), nullptr);
    if (watcher) {
      EXPECT_TRUE(watcher->registered_items().empty());
    }
  }
  // An address with no bus behind it gives false rather than an error.
  EXPECT_FALSE(status_notifier_host_present("unix:path=/nonexistent/vestrel-no-bus"));
}

TEST_F(TrayOnTestBus, ImageOfTheWrongSizeMakesNoIcon) {
  FakeStatusNotifierWatcher watcher(bus_.address(), true);
  auto wrong = spec();
  // The pixels stay 32x32 while size says 33, so the data does not match the size.
  wrong.size = kSize + 1;
  EXPECT_EQ(StatusNotifierTray::create(std::move(wrong)), nullptr);
  EXPECT_TRUE(watcher.registered_items().empty());
}

TEST_F(TrayOnTestBus, DestroyingTheTrayTakesItsNameOffTheBus) {
  FakeStatusNotifierWatcher watcher(bus_.address(), true);
  auto first = StatusNotifierTray::create(spec());
  ASSERT_NE(first, nullptr);
  const std::string name = first->service_name();
  BusClient panel(bus_.address());
  EXPECT_TRUE(panel.has_owner(name));
  // Destroys the tray, which closes its connection.
  first.reset();
  // The bus daemon sees the closed connection in its own time.
  EXPECT_TRUE(test_support::eventually([&] { return !panel.has_owner(name); }));
  // A new tray in the same process takes a name of its own.
  const auto second = StatusNotifierTray::create(spec());
  ASSERT_NE(second, nullptr);
  // The second name differs, though the process id part of it is the same.
  EXPECT_NE(second->service_name(), name);
  EXPECT_TRUE(panel.has_owner(second->service_name()));
}

}  // namespace
}  // namespace vestrel
