/*
 * Checks the screen scan on a fake ScreenCapture whose monitors are 1×1 pictures, with each
 * picture's red value standing for a set of codes. capture_and_decode is run directly to check
 * merging, order and the skipping of monitors that fail. The fixture then runs start_screen_scan
 * on real threads: results land in a ScanSlot, hide and show callbacks and wakes are counted, and
 * two Gates hold a scan mid-capture so the single-scan rule can be tested. Between scans,
 * wait_for_wakes is needed so that the next start is not refused as busy.
 */
#include "ui/add/screen_scan.hpp"

#include <gtest/gtest.h>

#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

namespace vestrel::ui {
namespace {

// A monitor of this test shows the codes its number stands for; its pixels are 1×1 and carry
// the number in their red channel.
const std::map<std::uint8_t, std::vector<std::string>> kCodesOnMonitor = {
    {1, {"first", "shared"}}, {2, {"shared", "second"}}, {3, {}}, {4, {"third"}}};

// The red channel of the first pixel picks the monitor's codes, and an unknown number gives no
// texts.
std::vector<std::string> decode_by_number(Picture picture) {
  const auto found = kCodesOnMonitor.find(picture.rgba()[0]);
  return found == kCodesOnMonitor.end() ? std::vector<std::string>{} : found->second;
}

// A gate a test opens once: the capture waits on it, so the test knows a scan is mid-capture.
class Gate {
 public:
  void open() {
    const std::lock_guard lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }
  // The predicate makes an open() that came before wait() return at once, and it also guards
  // against spurious wakeups.
  void wait() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return open_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool open_ = false;
};

struct FakeMonitor {
  std::uint8_t number;
  enum class Capture { Ok, Refused, Short } capture = Capture::Ok;
};

// The buffer is always 4 bytes (one RGBA pixel), so any size above 1×1 describes more pixels than
// it holds.
ScreenShot shot(std::uint32_t width, std::uint32_t height, std::uint8_t number) {
  ScreenShot shot{width, height, std::make_unique<std::uint8_t[]>(4), 4};
  shot.rgba[0] = number;
  shot.rgba[3] = 255;
  return shot;
}

class FakeCapture final : public ScreenCapture {
 public:
  // Left empty, monitors() reports that the monitors cannot be listed.
  std::optional<std::vector<FakeMonitor>> monitors_shown;
  Gate* entered = nullptr;  // opened when the capture starts
  Gate* release = nullptr;  // waited on before the capture answers

  // Opening entered and then waiting on release lets a test catch the scan inside this call and
  // decide when it may go on.
  std::optional<std::vector<ScreenArea>> monitors() override {
    if (entered) entered->open();
    if (release) release->wait();
    if (!monitors_shown) return std::nullopt;
    std::vector<ScreenArea> areas;
    for (std::int32_t i = 0; i < static_cast<std::int32_t>(monitors_shown->size()); ++i) {
      // x is the monitor's index, and capture() uses it to find the monitor again.
      areas.push_back(ScreenArea{i, 0, 1, 1});
    }
    return areas;
  }
  std::optional<ScreenShot> capture(const ScreenArea& area) override {
    const FakeMonitor& monitor = (*monitors_shown)[static_cast<std::size_t>(area.x)];
    switch (monitor.capture) {
      case FakeMonitor::Capture::Refused:
        return std::nullopt;
      case FakeMonitor::Capture::Short:
        return shot(2, 2, monitor.number);  // 2×2 pixels said, one given
      case FakeMonitor::Capture::Ok:
        break;
    }
    return shot(1, 1, monitor.number);
  }
};

// Duplicates across monitors are merged with first-seen order kept. Refused or short captures are
// skipped. Finding nothing is an empty Texts rather than a failure; only monitors that cannot be
// listed give Failed.
TEST(ScreenScan, EveryMonitorIsReadOnce) {
  using C = FakeMonitor::Capture;
  struct Case {
    const char* name;
    std::optional<std::vector<FakeMonitor>> monitors;
    ScanResult expected;
  };
  const Case cases[] = {
      {"the same code on two monitors gives one text; the first monitor's come first",
       std::vector<FakeMonitor>{{1}, {2}}, ScanResult{ScanResult::Texts{{"first", "shared", "second"}}}},
      {"a monitor that cannot be captured is skipped", std::vector<FakeMonitor>{{1, C::Refused}, {4}},
       ScanResult{ScanResult::Texts{{"third"}}}},
      {"a capture shorter than its size is skipped", std::vector<FakeMonitor>{{1, C::Short}, {4}},
       ScanResult{ScanResult::Texts{{"third"}}}},
      {"no code anywhere", std::vector<FakeMonitor>{{3}}, ScanResult{ScanResult::Texts{}}},
      {"no monitor captured", std::vector<FakeMonitor>{{1, C::Refused}}, ScanResult{ScanResult::Texts{}}},
      {"monitors that cannot be listed", std::nullopt,
       ScanResult{ScanResult::Failed{std::string(kCaptureFailedText)}}},
  };
  for (const auto& c : cases) {
    FakeCapture capture;
    capture.monitors_shown = c.monitors;
    const ScanResult result = capture_and_decode(capture, decode_by_number);
    // The variant's alternative is compared first, so the get below cannot throw.
    ASSERT_EQ(result.value.index(), c.expected.value.index()) << c.name;
    if (const auto* texts = std::get_if<ScanResult::Texts>(&result.value)) {
      EXPECT_EQ(texts->texts, std::get<ScanResult::Texts>(c.expected.value).texts) << c.name;
    } else {
      EXPECT_EQ(std::get<ScanResult::Failed>(result.value).text, kCaptureFailedText) << c.name;
    }
  }
}

// Runs scans on real threads with the fake capture; the settle wait is skipped.
class ScreenScanTest : public ::testing::Test {
 protected:
  ScreenScanServices services(FakeCapture* capture) {
    ScreenScanServices s;
    // A null capture makes open_capture return nullptr, which is the display that cannot be
    // opened.
    s.open_capture = [capture]() -> std::unique_ptr<ScreenCapture> {
      if (!capture) return nullptr;
      return std::make_unique<ForwardingCapture>(capture);
    };
    s.decode = decode_by_number;
    s.settle = std::chrono::milliseconds(0);
    // Counts each wake under the mutex and notifies, for wait_for_wakes.
    s.wake = [this] {
      const std::lock_guard lock(mutex_);
      ++wakes_;
      woken_.notify_all();
    };
    return s;
  }
  // start_screen_scan is given the shared state while it is locked, and the hide and show
  // callbacks only count their calls.
  ScanStart start(const ScreenScanServices& s, const ScanSlotHandle& slot) {
    auto state = shared_->lock();
    return start_screen_scan(slot, shared_, *state, s, [this] { ++hides_; }, [this] { ++shows_; });
  }
  // Waits until the scan thread has woken the window `count` times and ended its scan.
  void wait_for_wakes(int count) {
    std::unique_lock lock(mutex_);
    woken_.wait(lock, [&] { return wakes_ >= count; });
    lock.unlock();
    while (screen_scan_running()) std::this_thread::yield();
  }

  // The scan opens its own capture; this one passes the calls on to the test's fake.
  class ForwardingCapture final : public ScreenCapture {
   public:
    explicit ForwardingCapture(FakeCapture* target) : target_(target) {}
    std::optional<std::vector<ScreenArea>> monitors() override { return target_->monitors(); }
    std::optional<ScreenShot> capture(const ScreenArea& area) override { return target_->capture(area); }

   private:
    FakeCapture* target_;
  };

  SharedUiHandle shared_ = std::make_shared<SharedUi>();
  std::mutex mutex_;
  std::condition_variable woken_;
  int wakes_ = 0;
  int hides_ = 0;
  int shows_ = 0;
};

TEST_F(ScreenScanTest, AScanStoresItsTextsAndAsksForTheWindow) {
  FakeCapture capture;
  capture.monitors_shown = std::vector<FakeMonitor>{{1}};
  auto slot = std::make_shared<ScanSlot>();
  shared_->lock()->show_requested = true;  // left from earlier: would show the window mid-capture
  ASSERT_EQ(start(services(&capture), slot), ScanStart::Started);
  // The window is hidden as soon as the scan starts, before any capture.
  EXPECT_EQ(hides_, 1);
  wait_for_wakes(1);
  EXPECT_TRUE(shared_->lock()->show_requested);
  const ScanResult result = slot->take();
  ASSERT_TRUE(std::holds_alternative<ScanResult::Texts>(result.value));
  // Monitor 1 shows "first" and "shared".
  EXPECT_EQ(std::get<ScanResult::Texts>(result.value).texts, (std::vector<std::string>{"first", "shared"}));
  EXPECT_EQ(shows_, 0) << "the window comes back through show_requested";
}

TEST_F(ScreenScanTest, ADisplayThatCannotBeOpenedFails) {
  auto slot = std::make_shared<ScanSlot>();
  // start still returns Started; the failure to open the display reaches the slot as a Failed
  // result.
  ASSERT_EQ(start(services(nullptr), slot), ScanStart::Started);
  wait_for_wakes(1);
  const ScanResult result = slot->take();
  ASSERT_TRUE(std::holds_alternative<ScanResult::Failed>(result.value));
  EXPECT_TRUE(shared_->lock()->show_requested);
}

TEST_F(ScreenScanTest, OnlyOneScanRunsAtATime) {
  Gate entered;
  Gate release;
  FakeCapture capture;
  capture.monitors_shown = std::vector<FakeMonitor>{{4}};
  capture.entered = &entered;
  capture.release = &release;
  auto first_slot = std::make_shared<ScanSlot>();
  ASSERT_EQ(start(services(&capture), first_slot), ScanStart::Started);
  entered.wait();

  // A second sheet (the first one closed meanwhile) asks for a scan during the capture.
  auto second_slot = std::make_shared<ScanSlot>();
  shared_->lock()->show_requested = false;
  // The second start finds the first scan still inside monitors(), so it is refused.
  EXPECT_EQ(start(services(&capture), second_slot), ScanStart::Busy);
  EXPECT_EQ(hides_, 1) << "the refused scan leaves the window alone";

  first_slot.reset();  // the sheet is gone: the thread keeps its own handle
  release.open();
  wait_for_wakes(1);
  // The running scan writes to the slot it started with, so the second slot stays empty.
  EXPECT_TRUE(std::holds_alternative<ScanResult::Empty>(second_slot->take().value));

  capture.entered = nullptr;
  capture.release = nullptr;
  EXPECT_EQ(start(services(&capture), second_slot), ScanStart::Started) << "a new scan once the first ended";
  // wakes_ counts across scans, so the second scan's wake is the 2nd.
  wait_for_wakes(2);
  EXPECT_TRUE(std::holds_alternative<ScanResult::Texts>(second_slot->take().value));
}

TEST_F(ScreenScanTest, AThreadThatCannotStartShowsTheWindowAgain) {
  FakeCapture capture;
  capture.monitors_shown = std::vector<FakeMonitor>{{1}};
  auto s = services(&capture);
  // A start_thread that refuses makes start return NoThread, and the window hidden for it must be
  // shown again.
  s.start_thread = [](std::function<void()>) { return false; };
  auto slot = std::make_shared<ScanSlot>();
  EXPECT_EQ(start(s, slot), ScanStart::NoThread);
  EXPECT_EQ(hides_, 1);
  EXPECT_EQ(shows_, 1);
  EXPECT_FALSE(screen_scan_running());
  // With start_thread cleared, the next start succeeds, so the refused attempt left no scan marked
  // as running.
  s.start_thread = nullptr;
  EXPECT_EQ(start(s, slot), ScanStart::Started) << "the refused thread did not leave a scan running";
  wait_for_wakes(1);
}

}  // namespace
}  // namespace vestrel::ui
