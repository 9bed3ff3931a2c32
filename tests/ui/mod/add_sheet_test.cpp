// Headless frames of the add sheet with a stand-in screen, clipboard and open dialog, and a real
// vault in a temporary folder.
#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <thread>

#include "app/command_channel.hpp"
#include "base/random.hpp"
#include "support/temp_dir.hpp"
#include "support/ui/frame_harness.hpp"
#include "support/ui/freed_text_watch.hpp"
#include "support/ui/toolkit_heap.hpp"
#include "ui/mod/desktop_app.hpp"
#include "ui/shell/sdl_input.hpp"

namespace vestrel::ui {
namespace {

constexpr std::string_view kLinkA = "otpauth://totp/Alpha:ana@example.com?secret=JBSWY3DPEHPK3PXP&issuer=Alpha";
constexpr std::string_view kLinkB = "otpauth://totp/Beta:bia@example.com?secret=KRSXG5CTMVRXEZLU&issuer=Beta";
constexpr std::string_view kLinkC = "otpauth://totp/Gamma:gil@example.com?secret=MZXW6YTBOI======&issuer=Gamma";

SecretBytes secret_text(std::string_view text) { return SecretBytes(text.begin(), text.end()); }

struct RecordingWindow final : WindowControl {
  int shown = 0;
  int hidden = 0;
  void show_and_focus() override { ++shown; }
  void hide() override { ++hidden; }
  void close() override {}
};

struct NoClipboard final : ClipboardAccess {
  std::optional<SecretText> read_text() override { return std::nullopt; }
  void clear() override {}
};

// Images of this test are their codes' texts after "IMG:".
std::expected<std::vector<std::string>, ImageFileError> decode_fake_image(std::span<const std::uint8_t> bytes) {
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  if (!text.starts_with("IMG:")) return std::unexpected(ImageFileError::NotAnImage);
  return std::vector<std::string>{std::string(text.substr(4))};
}

struct FakeClipboard final : ClipboardReader {
  std::optional<std::string> image;
  std::optional<std::string> text;
  int reads = 0;
  SharedUi* shared = nullptr;
  bool read_inside_hold = false;
  std::optional<std::vector<std::uint8_t>> read_image() override {
    ++reads;
    read_inside_hold = read_inside_hold || (shared != nullptr && shared->held_by_this_thread());
    if (!image) return std::nullopt;
    return std::vector<std::uint8_t>(image->begin(), image->end());
  }
  std::optional<std::string> read_text() override { return text; }
};

// One monitor; the fixture's decoder says what it shows. The capture waits until the test lets
// it go, so the test decides when the result arrives.
struct FakeScreen final : ScreenCapture {
  explicit FakeScreen(std::shared_future<void> go) : go_(std::move(go)) {}
  std::optional<std::vector<ScreenArea>> monitors() override {
    go_.wait();
    return std::vector<ScreenArea>{{0, 0, 1, 1}};
  }
  std::optional<ScreenShot> capture(const ScreenArea&) override {
    ScreenShot shot{1, 1, std::make_unique<std::uint8_t[]>(4), 4};
    return shot;
  }

 private:
  std::shared_future<void> go_;
};

struct AddSheetFixture {
  AddSheetFixture() {
    auto [sender, rx] = make_command_channel();
    receiver.emplace(std::move(rx));
    clipboard = std::make_shared<FakeClipboard>();
    clipboard->shared = shared.get();
    DesktopAppParts parts;
    parts.shared = shared;
    parts.commands = sender;
    parts.copied = std::make_shared<CopiedCodeSlot>(std::make_shared<NoClipboard>());
    parts.window = &window;
    parts.idle = [] { return std::optional<std::uint64_t>(0); };
    parts.system_theme = [] { return SystemTheme::Light; };
    parts.add_sheet.clipboard = clipboard;
    parts.add_sheet.decode_image = decode_fake_image;
    parts.add_sheet.scan.open_capture = [this] { return std::make_unique<FakeScreen>(screen_go); };
    parts.add_sheet.scan.decode = [this](Picture) { return screen_texts; };
    parts.add_sheet.scan.settle = std::chrono::milliseconds(0);
    app.emplace(std::move(parts));

    auto file = VaultFile::load(dir.path());
    EXPECT_TRUE(file);
    Key32 key;
    fill_random(key.span());
    auto state = shared->lock();
    state->vault.emplace(*file, new_uuid_v4(), key);
    state->vault_file = *file;
    state->phase = Phase::Unlocked{};
  }

  void frame() {
    harness.bare_frame([&] { (void)app->update(harness.ui(), false, true); });
  }
  void frames(int n) {
    for (int i = 0; i < n; ++i) frame();
  }
  void click(std::string_view name) {
    harness.move_to(harness.node(name).rect.GetCenter());
    frame();
    harness.mouse(true);
    frame();
    harness.mouse(false);
    frames(6);  // a view that changed size has its card re-centred
  }
  void ctrl(ImGuiKey key) {
    harness.ui().input().modifiers(true, false, false, false);
    harness.tap(key);
    frame();
    harness.ui().input().modifiers(false, false, false, false);
    frames(2);
  }
  void open_sheet() {
    frame();
    ctrl(ImGuiKey_N);
    ASSERT_TRUE(app->sheet && app->sheet->is<OpenSheet::Add>());
  }
  // Types `secret` into the "Digitar" tab's secret field.
  void type_secret(std::string_view secret) {
    click("Digitar");
    click("ABCD EFGH IJKL MNOP");
    harness.type(secret);
    frames(2);
  }
  void close_with_escape() {
    harness.tap(ImGuiKey_Escape);
    frames(2);
  }
  AddSheetState& sheet() { return *std::get<OpenSheet::Add>(app->sheet->value); }
  std::size_t accounts() { return shared->lock()->vault->model.accounts.size(); }
  std::optional<std::string> toast() {
    auto state = shared->lock();
    return state->toast ? std::optional(state->toast->text) : std::nullopt;
  }

  vestrel::test_support::TempDir dir;
  test_support::FrameHarness harness;
  SharedUiHandle shared = std::make_shared<SharedUi>();
  std::optional<CommandReceiver> receiver;
  std::shared_ptr<FakeClipboard> clipboard;
  RecordingWindow window;
  std::promise<void> screen_ready;
  std::shared_future<void> screen_go = screen_ready.get_future().share();
  std::vector<std::string> screen_texts;
  std::optional<DesktopApp> app;
};

TEST(AddSheet, AScreenScanHidesTheWindowAndItsResultIsTakenInAnyView) {
  for (const bool in_import_view : {false, true}) {
    SCOPED_TRACE(in_import_view ? "import view" : "confirm view");
    AddSheetFixture f;
    f.open_sheet();
    f.screen_texts = {std::string(kLinkC)};
    f.clipboard->text = std::string(kLinkA);
    f.click("Ler da tela");
    EXPECT_EQ(f.window.hidden, 1);
    EXPECT_TRUE(f.harness.has_node("Procurando QR codes…"));
    // While the scan captures, the user reads links into another view.
    if (in_import_view) {
      f.sheet().link_text = secret_text(std::string(kLinkA) + "\n" + std::string(kLinkB));
      f.sheet().tab = AddTab::PasteLink;
      f.frames(3);  // the card takes its new height
      f.click("Continuar");
      ASSERT_TRUE(f.sheet().batch);
    } else {
      f.ctrl(ImGuiKey_V);
      ASSERT_TRUE(f.sheet().pending);
    }
    EXPECT_TRUE(f.sheet().scanning);
    f.screen_ready.set_value();
    while (screen_scan_running()) std::this_thread::yield();
    f.frame();
    EXPECT_FALSE(f.sheet().scanning);
    EXPECT_FALSE(f.harness.has_node("Procurando QR codes…"));
    EXPECT_TRUE(f.shared->lock()->show_requested);
    if (in_import_view) {
      ASSERT_TRUE(f.sheet().batch);
      EXPECT_EQ(f.sheet().batch->size(), 3u) << "the scanned link joins the list";
    } else {
      ASSERT_TRUE(f.sheet().batch) << "a second draft turns the confirm view into the import list";
      EXPECT_EQ(f.sheet().batch->size(), 2u);
    }
  }
}

TEST(AddSheet, CtrlVReadsTheClipboardOnTheFirstTabOnly) {
  AddSheetFixture f;
  f.open_sheet();
  f.clipboard->text = "no link here";
  struct Case {
    const char* tab;
    int reads_after;
  };
  const Case cases[] = {{"Colar link", 0}, {"Digitar", 0}, {"Ler QR code", 1}};
  for (const auto& c : cases) {
    f.click(c.tab);
    f.ctrl(ImGuiKey_V);
    EXPECT_EQ(f.clipboard->reads, c.reads_after) << c.tab;
  }
  EXPECT_EQ(f.sheet().message, "Copie uma imagem com o QR code ou um link otpauth://.");
  f.click("Digitar");
  EXPECT_EQ(f.sheet().message, std::nullopt) << "a tab change removes the message";
}

// Key events as SDL delivers them: the modifier state is the one after the event.
SDL_Event key_event(bool down, SDL_Keycode key, SDL_Keymod mod, bool repeat = false) {
  SDL_Event event{};
  event.type = down ? SDL_EVENT_KEY_DOWN : SDL_EVENT_KEY_UP;
  event.key.key = key;
  event.key.mod = mod;
  event.key.down = down;
  event.key.repeat = repeat;
  return event;
}

TEST(AddSheet, EveryPasteTheWindowSystemDeliversReadsTheClipboardOnceOnTheFirstTabOnly) {
  struct Case {
    const char* name;
    std::vector<SDL_Event> events;
  };
  const Case cases[] = {
      {"Ctrl+V held until it repeats",
       {key_event(true, SDLK_LCTRL, SDL_KMOD_LCTRL), key_event(true, SDLK_V, SDL_KMOD_LCTRL),
        key_event(true, SDLK_V, SDL_KMOD_LCTRL, true), key_event(true, SDLK_V, SDL_KMOD_LCTRL, true),
        key_event(false, SDLK_V, SDL_KMOD_LCTRL), key_event(false, SDLK_LCTRL, SDL_KMOD_NONE)}},
      {"Shift+Insert",
       {key_event(true, SDLK_LSHIFT, SDL_KMOD_LSHIFT), key_event(true, SDLK_INSERT, SDL_KMOD_LSHIFT),
        key_event(false, SDLK_INSERT, SDL_KMOD_LSHIFT), key_event(false, SDLK_LSHIFT, SDL_KMOD_NONE)}},
      {"the paste key held until it repeats",
       {key_event(true, SDLK_PASTE, SDL_KMOD_NONE), key_event(true, SDLK_PASTE, SDL_KMOD_NONE, true),
        key_event(false, SDLK_PASTE, SDL_KMOD_NONE)}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const bool one_pump : {false, true}) {  // all events before one frame, or a frame after each
      for (const char* tab : {"Colar link", "Digitar", "Ler QR code"}) {
        SCOPED_TRACE(std::string(tab) + (one_pump ? ", one pump" : ", a frame per event"));
        AddSheetFixture f;
        f.open_sheet();
        f.clipboard->text = "no link here";
        f.click(tab);
        for (const SDL_Event& event : c.events) {
          EXPECT_TRUE(feed_sdl_event(f.harness.ui().input(), event));
          if (!one_pump) f.frame();
        }
        f.frames(6);
        EXPECT_EQ(f.clipboard->reads, std::string_view(tab) == "Ler QR code" ? 1 : 0);
        EXPECT_FALSE(ImGui::GetIO().KeyCtrl) << "the modifiers end as the window system left them";
      }
    }
  }
}

TEST(AddSheet, AClipboardImageWinsOverTextAndVoltarKeepsTheTexts) {
  AddSheetFixture f;
  f.open_sheet();
  f.clipboard->image = "IMG:" + std::string(kLinkA);
  f.clipboard->text = std::string(kLinkB);
  f.click("Colar da área de transferência");
  EXPECT_FALSE(f.clipboard->read_inside_hold) << "the clipboard is read outside the shared state's hold";
  ASSERT_TRUE(f.sheet().pending);
  EXPECT_EQ(f.sheet().pending->issuer, "Alpha");
  EXPECT_TRUE(f.harness.has_node("Confirmar código"));

  f.sheet().label = "typed@example.com";
  f.sheet().sites = "alpha.example";
  f.click("Voltar");
  EXPECT_FALSE(f.sheet().pending);
  f.click("Digitar");
  EXPECT_EQ(f.sheet().issuer, "Alpha");
  EXPECT_EQ(f.sheet().label, "typed@example.com");
  EXPECT_EQ(f.sheet().sites, "alpha.example");
  EXPECT_EQ(f.accounts(), 0u);
}

TEST(AddSheet, TheCodeRowStaysInsideItsFrame) {
  AddSheetFixture f;
  f.open_sheet();
  f.clipboard->text = std::string(kLinkA);
  f.click("Colar da área de transferência");
  ASSERT_TRUE(f.sheet().pending);
  // The caption at the row's right end keeps the frame's 14-point padding (the frame is as wide
  // as the fields below it).
  const ImRect row = f.harness.node("6 dígitos \u00b7 30 s").rect;
  const ImRect field = f.harness.node("Ex.: GitHub").rect;
  EXPECT_LE(row.Max.x, field.Max.x - 14.0f + 0.5f);
  EXPECT_GE(row.Min.x, field.Min.x + 14.0f - 0.5f);
}

TEST(AddSheet, TheTabHighlightCrossesTwoTabsIn016Seconds) {
  AddSheetFixture f;
  f.open_sheet();
  const ImRect first = f.harness.node("Ler QR code").rect;
  const ImRect last = f.harness.node("Digitar").rect;
  const ImRect control(first.Min, last.Max);
  const Color fill = palette_for(false).bg;  // the sheet follows the light system theme
  EXPECT_NEAR(f.harness.mean_x_of(control, fill), first.GetCenter().x, 0.5f);
  f.harness.move_to(last.GetCenter());
  f.frame();
  f.harness.mouse(true);
  f.frame();
  f.harness.mouse(false);
  // At 40 frames a second the highlight moves in six frames and rests in the seventh (0.175 s).
  std::vector<float> xs;
  for (int i = 0; i < 14; ++i) {
    f.frame();
    // The card re-centres itself on the new tab's height: the control is found again.
    const ImRect now(f.harness.node("Ler QR code").rect.Min, f.harness.node("Digitar").rect.Max);
    xs.push_back(f.harness.mean_x_of(now, fill));
  }
  const auto moved = std::find_if(xs.begin(), xs.end(), [&](float x) { return x > first.GetCenter().x + 0.5f; });
  const auto rests =
      std::find_if(xs.begin(), xs.end(), [&](float x) { return std::fabs(x - last.GetCenter().x) < 0.5f; });
  ASSERT_NE(moved, xs.end());
  ASSERT_NE(rests, xs.end()) << "never reached the third tab";
  EXPECT_EQ(rests - moved, 6);
}

TEST(AddSheet, ConfirmViewAddsTheAccount) {
  AddSheetFixture f;
  f.open_sheet();
  f.clipboard->text = "  " + std::string(kLinkA) + "\n";
  f.click("Colar da área de transferência");
  ASSERT_TRUE(f.sheet().pending);
  f.sheet().sites = "alpha.example, www.alpha.example";
  f.click("Adicionar");
  EXPECT_FALSE(f.app->sheet) << "the sheet closes after the add";
  EXPECT_EQ(f.accounts(), 1u);
  EXPECT_EQ(f.toast(), "Código adicionado.");
}

TEST(AddSheet, TheTypedFormAddsWithTheAdvancedChoices) {
  AddSheetFixture f;
  f.open_sheet();
  f.click("Digitar");
  f.harness.type("Typed");  // "Serviço" has the focus in an empty form
  f.frames(2);
  f.click("ABCD EFGH IJKL MNOP");
  f.harness.type("jbsw y3dp ehpk 3pxp");
  f.frames(2);
  f.click("Avançado");
  f.click("SHA-512");
  f.click("8");
  f.click("60 s");
  f.click("Avançado");  // closed again: the choices stay
  f.frames(2);
  f.click("Adicionar");
  ASSERT_FALSE(f.app->sheet);
  auto state = f.shared->lock();
  ASSERT_EQ(state->vault->model.accounts.size(), 1u);
  const Account& account = state->vault->model.accounts.begin()->second;
  EXPECT_EQ(account.issuer, "Typed");
  EXPECT_EQ(account.algorithm, OtpAlgorithm::Sha512);
  EXPECT_EQ(account.digits, 8u);
  EXPECT_EQ(account.period, 60u);
}

TEST(AddSheet, ImportViewStoresTheChosenRows) {
  AddSheetFixture f;
  f.open_sheet();
  f.sheet().tab = AddTab::PasteLink;
  f.sheet().link_text = secret_text(std::string(kLinkA) + "  " + std::string(kLinkB) + "\n" + std::string(kLinkC));
  f.frames(3);  // the card takes its new height
  f.click("Continuar");
  ASSERT_TRUE(f.sheet().batch);
  EXPECT_TRUE(f.harness.has_node("Importar 3 códigos"));
  f.click("Importar Beta");  // its switch: off
  EXPECT_TRUE(f.harness.has_node("Importar 2 códigos"));
  f.click("Importar 2 códigos");
  EXPECT_FALSE(f.app->sheet);
  EXPECT_EQ(f.accounts(), 2u);
  EXPECT_EQ(f.toast(), "2 importados \u00b7 0 já existiam");
}

// The "Colar link" box has the keyboard focus whatever it holds: one Escape closes the sheet (the
// box neither keeps the press to empty itself nor takes the focus back).
TEST(AddSheet, OneEscapeClosesTheSheetFromTheLinkBox) {
  enum class Box { Empty, Pasted, Typed };
  const struct {
    const char* name;
    Box box;
  } cases[] = {{"empty", Box::Empty}, {"holding a pasted link", Box::Pasted}, {"holding typed text", Box::Typed}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    AddSheetFixture f;
    f.open_sheet();
    f.click("Colar link");  // the empty box takes the focus by itself
    if (c.box == Box::Pasted) {
      ImGui::SetClipboardText(kLinkA.data());  // a literal: no unwiped copy left in the heap
      f.ctrl(ImGuiKey_V);
      ASSERT_EQ(text_of(f.sheet().link_text), kLinkA);
    } else if (c.box == Box::Typed) {
      f.harness.type("otpauth://totp/Typed");
      f.frames(2);
      ASSERT_EQ(text_of(f.sheet().link_text), "otpauth://totp/Typed");
    }
    ASSERT_EQ(f.harness.ui().context()->ActiveId, f.harness.node("otpauth://totp/…").id) << "the box has the focus";
    f.harness.tap(ImGuiKey_Escape);
    f.frames(3);
    EXPECT_FALSE(f.app->sheet);
  }
}

TEST(AddSheet, TypedSecretsLeaveNoTraceInTheToolkitsHeapOnceTheSheetIsClosed) {
  constexpr std::string_view kSecret = "N5XGK4TFMFZGKY3SMV2HE2LQOV3A";
  // The link's own parts, looked for piece by piece once the sheet is closed. They share no piece
  // with the other tests' texts, whose copies (labels shown, the tests' own strings) may be left
  // in blocks the toolkit takes later; the link's fixed words ("otpauth:", "?secret=") are in
  // every link, so they are not looked for.
  constexpr std::string_view kLinkAccount = "Probe:pat@probe.invalid";
  constexpr std::string_view kLinkSecret = "PQ7RW3XV5TLKZJ2NBHMDC6YG";
  // Built in one buffer: a temporary freed unwiped could come back as an uninitialised block of
  // the toolkit's.
  std::string link;
  link.reserve(128);
  link.append("otpauth://totp/").append(kLinkAccount).append("?secret=").append(kLinkSecret).append("&issuer=Probe");
  enum class Typed { Secret, Link, SecretThenLink };
  enum class Close { Escape, Backdrop };
  const struct {
    const char* name;
    Typed typed;
    Close close;
  } cases[] = {
      {"the secret field, closed with Escape", Typed::Secret, Close::Escape},
      {"the secret field, closed from the backdrop", Typed::Secret, Close::Backdrop},
      {"the link box, closed with Escape", Typed::Link, Close::Escape},
      {"the link box, closed from the backdrop", Typed::Link, Close::Backdrop},
      {"the secret field left for the link box", Typed::SecretThenLink, Close::Backdrop},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test_support::ToolkitHeapWatch heap;  // before the fixture: the context's blocks are seen too
    AddSheetFixture f;
    f.open_sheet();
    if (c.typed != Typed::Link) {
      f.type_secret(kSecret);
      ASSERT_EQ(text_of(f.sheet().secret), kSecret);
      ASSERT_TRUE(heap.holds(kSecret)) << "the scan sees the editor's copy while the field is active";
    }
    if (c.typed != Typed::Secret) {
      f.click("Colar link");  // the empty box takes the focus by itself
      f.harness.type(link);
      f.frames(2);
      ASSERT_EQ(text_of(f.sheet().link_text), link);
      ASSERT_TRUE(heap.holds(link));
    }
    if (c.close == Close::Escape) {
      f.close_with_escape();
    } else {
      f.harness.move_to(ImVec2(3.0f, 3.0f));
      f.frame();
      f.harness.mouse(true);
      f.frame();
      f.harness.mouse(false);
      f.frame();
    }
    ASSERT_FALSE(f.app->sheet);
    f.frame();
    EXPECT_EQ(heap.piece_held(kSecret), std::nullopt);
    EXPECT_EQ(heap.piece_held(kLinkSecret), std::nullopt);
    EXPECT_EQ(heap.piece_held(kLinkAccount), std::nullopt);
  }
}

TEST(AddSheet, ASecretFieldLeftByAnyRouteLeavesNoPieceOfItInTheToolkitsHeap) {
  constexpr std::string_view kSecret = "A4EASCQLBQGQ4DYQCEJBGFAVCYLRQGI2DMOB2HQ7EAQSEIZEEUTCOKBJ";
  // Each route ends in another field, which takes the editor over and is typed into, or closes
  // the sheet with the field still focused.
  const struct {
    const char* name;
    std::function<void(AddSheetFixture&)> leave;
    std::string AddSheetState::*typed_into;
  } routes[] = {
      {"upward, to the service field", [](AddSheetFixture& f) { f.click("Ex.: GitHub"); }, &AddSheetState::issuer},
      {"upward, to the account field", [](AddSheetFixture& f) { f.click("voce@exemplo.com"); }, &AddSheetState::label},
      {"downward, to the sites field", [](AddSheetFixture& f) { f.click("github.com"); }, &AddSheetState::sites},
      {"by Tab",
       [](AddSheetFixture& f) {
         f.harness.tap(ImGuiKey_Tab);
         f.frames(3);
       },
       &AddSheetState::sites},
      {"by Escape, which closes the sheet", [](AddSheetFixture& f) { f.close_with_escape(); }, nullptr},
  };
  for (const auto& route : routes) {
    SCOPED_TRACE(route.name);
    test_support::ToolkitHeapWatch heap;  // before the fixture: the context's blocks are seen too
    test_support::FreedTextWatch freed(kSecret);  // the program's own heap: typed text passes the input feeder
    AddSheetFixture f;
    f.open_sheet();
    f.type_secret(kSecret);
    ASSERT_EQ(text_of(f.sheet().secret), kSecret);
    ASSERT_TRUE(heap.holds(kSecret)) << "the scan sees the editor's copy while the field is active";
    route.leave(f);
    if (route.typed_into != nullptr) {
      f.harness.type("ab");
      f.frames(2);
      ASSERT_TRUE(f.app->sheet);
      EXPECT_EQ(f.sheet().*route.typed_into, "ab");
      EXPECT_EQ(text_of(f.sheet().secret), kSecret) << "the field keeps its text";
      EXPECT_EQ(heap.piece_held(kSecret), std::nullopt) << "with the sheet open";
      f.close_with_escape();
    }
    ASSERT_FALSE(f.app->sheet);
    EXPECT_EQ(heap.piece_held(kSecret), std::nullopt) << "with the sheet closed";
    EXPECT_EQ(freed.dirty_frees(), 0);
  }
}

TEST(AddSheet, PastedLinksAreWipedBeforeTheyAreFreed) {
  constexpr std::string_view kSecret = "GM2TQNZZGEYDCMZQGIZDAMBSGM";
  AddSheetFixture f;
  f.open_sheet();
  f.sheet().tab = AddTab::PasteLink;
  f.sheet().link_text = secret_text("otpauth://totp/Paste:p@example.com?secret=" + std::string(kSecret) +
                                    "&issuer=Paste\n" + std::string(kLinkA));
  f.frames(3);  // the card takes its new height
  {
    test_support::FreedTextWatch watch(kSecret);
    f.click("Continuar");
    EXPECT_EQ(watch.dirty_frees(), 0);
  }
  ASSERT_TRUE(f.sheet().batch) << "both links were read";
}

// A pasted link whose issuer is far past the length an account may have: the sheet shows the
// start of it, and only what it shows enters the glyph atlas, in the font it is shown in.
TEST(AddSheet, AnOverLongPastedIssuerBakesOnlyTheCharactersShown) {
  AddSheetFixture f;
  f.open_sheet();
  constexpr unsigned kLength = 2000;
  std::string issuer;
  char utf8[5];
  for (unsigned i = 0; i < kLength; ++i) issuer += ImTextCharToUtf8(utf8, 0x6000u + i);
  f.clipboard->text = "otpauth://totp/" + issuer + ":ana@example.com?secret=JBSWY3DPEHPK3PXP&issuer=" + issuer;
  f.ctrl(ImGuiKey_V);
  f.frames(3);
  EXPECT_EQ(f.clipboard->reads, 1);
  int baked = 0;
  for (const ImFont* font : f.harness.ui().fonts().atlas().Fonts) {
    for (unsigned i = 0; i < kLength; ++i) baked += font->FindGlyphNoFallback(0x6000 + i) != nullptr ? 1 : 0;
  }
  EXPECT_LT(baked, 100);
}

}  // namespace
}  // namespace vestrel::ui
