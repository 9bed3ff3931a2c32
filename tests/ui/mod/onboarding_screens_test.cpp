// The onboarding screens in headless frames of the real application object: what each sends to
// the worker (read back from the command channel), and what it does to its fields and the state.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <thread>

#include "app/command_channel.hpp"
#include "support/secret_pieces.hpp"
#include "support/state_lock_probe.hpp"
#include "support/temp_dir.hpp"
#include "support/ui/frame_harness.hpp"
#include "support/ui/toolkit_heap.hpp"
#include "ui/mod/desktop_app.hpp"
#include "ui/onboarding/code_entry_row.hpp"
#include "ui/onboarding/recovery_kit.hpp"

namespace vestrel::ui {
namespace {

// Stands in for the clipboard and records each secret write. Every write reports success. A read
// always gives nothing, so a test sees only what the screens copy out.
struct RecordingClipboard final : ClipboardAccess {
  std::vector<std::string> secret_writes;
  int timers = 0;
  std::optional<SecretText> read_text() override { return std::nullopt; }
  void clear() override {}
  bool write_secret_text(std::string_view t) override {
    secret_writes.emplace_back(t);
    return true;
  }
  // Counts each delayed-callback request and drops the callback without running it. A test can
  // check from the count alone whether a copy asked for a later action.
  bool run_later(std::chrono::milliseconds, std::function<void()>) override {
    ++timers;
    return true;
  }
};

// Keeps each save-dialog request and its answer callback without answering. The test calls an
// entry of answers itself, so it chooses the moment and the thread of the reply. Paths handed to
// the default program are listed in opened.
struct RecordingFiles final : DesktopFiles {
  std::vector<SaveFileRequest> requests;
  std::vector<std::function<void(SaveFileAnswer)>> answers;
  std::vector<std::filesystem::path> opened;
  void ask_save_path(const SaveFileRequest& request, std::function<void(SaveFileAnswer)> answer) override {
    requests.push_back(request);
    answers.push_back(std::move(answer));
  }
  void open_with_default_program(const std::filesystem::path& file) override { opened.push_back(file); }
};

// Copies the secret's view into a plain string so EXPECT_EQ can compare it and print it on
// failure.
std::string text_of(const SecretText& t) { return std::string(t.view()); }

// Drives one DesktopApp frame by frame through the harness. The test writes the shared state under
// its lock, the way the worker would. The receiver reads back every command the screens send.
struct Screens {
  // The application is built in the constructor body, after every member initialiser has run,
  // because make_parts reads shared, clipboard and files.
  Screens() { app.emplace(make_parts()); }

  // The application's parts: the recorders above and a fixed wall clock. A test that needs
  // another part builds a second application object from these.
  DesktopAppParts make_parts() {
    // Each call makes a new channel and replaces receiver. After a test builds a second
    // application object from these parts, sent() reads that object's commands only.
    auto [sender, rx] = make_command_channel();
    receiver.emplace(std::move(rx));
    DesktopAppParts parts;
    parts.shared = shared;
    parts.commands = sender;
    // The copied-code slot wraps the recording clipboard, so a copy made by a screen ends up in
    // secret_writes.
    parts.copied = std::make_shared<CopiedCodeSlot>(clipboard);
    parts.system_theme = [] { return SystemTheme::Dark; };
    parts.files = files;
    // A fixed clock keeps the date printed in a saved kit the same on every run; the save test
    // searches the page for it.
    parts.wall_clock = [] {
      using namespace std::chrono;
      return system_clock::time_point(sys_days{year{2026} / 3 / 11} + hours{1});
    };
    return parts;
  }

  void frame() {
    // Each frame runs one full update of the application inside a bare harness frame.
    harness.bare_frame([&] { app->update(harness.ui(), false, true); });
  }
  void frames(int n) {
    for (int i = 0; i < n; ++i) frame();
  }
  void phase(Phase p) {
    // The phase is written straight into the shared state under its lock; no command is involved.
    shared->lock()->phase = std::move(p);
    frames(4);  // the focus request lands in the third frame
  }
  void busy(bool on) { shared->lock()->busy = on; }
  // The toolkit needs three frames for a click: one to see the hover, one for the press and one
  // for the release.
  void click(std::string_view name) {
    harness.move_to(harness.node(name).rect.GetCenter());
    frame();
    harness.mouse(true);
    frame();
    harness.mouse(false);
    frame();
  }
  // Typing into the field that has the keyboard focus.
  void type(std::string_view text) {
    // Typed text goes to whatever field holds the focus. The two frames let the field take the
    // text and act on it, for example by sending a full code.
    harness.type(text);
    frames(2);
  }
  void enter() {
    harness.tap(ImGuiKey_Enter);
    frames(2);
  }
  void tab() {
    harness.tap(ImGuiKey_Tab);
    frames(2);
  }
  const AccessNode& node(std::string_view name) { return harness.node(name); }

  // Drains the channel. It stops at the first poll that is not a command, whether the channel is
  // empty or closed, so each call returns only what was sent since the previous call.
  std::vector<WorkerCommand> sent() {
    std::vector<WorkerCommand> out;
    for (;;) {
      auto polled = receiver->try_receive();
      if (polled.kind != CommandReceiver::Polled::Kind::Command) return out;
      out.push_back(std::move(*polled.command));
    }
  }

  test_support::FrameHarness harness;
  SharedUiHandle shared = std::make_shared<SharedUi>();
  std::optional<CommandReceiver> receiver;
  std::shared_ptr<RecordingClipboard> clipboard = std::make_shared<RecordingClipboard>();
  std::shared_ptr<RecordingFiles> files = std::make_shared<RecordingFiles>();
  std::optional<DesktopApp> app;
};

// The address goes out exactly as typed, spaces and capitals included. The only check shown is
// that it contains an at sign, and nothing goes out while the state is busy.
TEST(SignInScreen, SendsTheEmailAsTypedOnlyWhenReady) {
  enum class Via { Click, Enter };
  const struct {
    const char* what;
    std::string email;
    bool busy;
    Via via;
    bool sends;
  } cases[] = {
      {"click", " Ana@Example.com ", false, Via::Click, true},
      {"enter", "ana@example.com", false, Via::Enter, true},
      {"at sign alone", "@", false, Via::Enter, true},
      {"no at sign, click", "ana.example.com", false, Via::Click, false},
      {"no at sign, enter", "ana.example.com", false, Via::Enter, false},
      {"busy, enter", "ana@example.com", true, Via::Enter, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Screens s;
    s.phase(Phase::SignIn{});
    s.type(c.email);  // the field took the focus with the phase
    // Busy is set after typing, so the field already holds the text when the state turns busy.
    s.busy(c.busy);
    // One frame lets the screen see the busy flag before the submit is tried.
    s.frame();
    if (c.via == Via::Click && !c.busy) {
      s.click("Enviar código");
    } else {
      s.enter();
    }
    const auto sent = s.sent();
    if (!c.sends) {
      EXPECT_TRUE(sent.empty());
      continue;
    }
    // Exactly one command: a single submit never sends twice.
    ASSERT_EQ(sent.size(), 1u);
    ASSERT_TRUE(sent[0].is<WorkerCommand::SendEmailCode>());
    EXPECT_EQ(std::get<WorkerCommand::SendEmailCode>(sent[0].value).email, c.email);
    EXPECT_EQ(s.app->email_input, c.email);  // the field keeps its text
  }
}

// The code row keeps ASCII digits only and cuts at six. It sends by itself once six are present,
// then empties itself. For example, "12ab3" leaves "123", and "123 456" sends "123456". While
// busy, nothing is sent and the digits stay.
TEST(CodeEntryScreen, SendsSixDigitsByItselfNeverWhileBusy) {
  const struct {
    const char* what;
    std::string typed;
    bool busy;
    std::optional<std::string> sent;
    std::string left;  // the row's digits afterwards
  } cases[] = {
      {"six digits", "123456", false, "123456", ""},
      {"pasted with a space", "123 456", false, "123456", ""},
      {"seventh digit cut", "1234567", false, "123456", ""},
      {"letters dropped", "12ab3", false, std::nullopt, "123"},
      {"other scripts' digits dropped", "12\u0663\uFF134", false, std::nullopt, "124"},
      {"busy", "123456", true, std::nullopt, "123456"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Screens s;
    s.phase(Phase::AwaitingCode{"ana@example.com"});
    s.busy(c.busy);
    s.type(c.typed);
    const auto sent = s.sent();
    if (c.sent) {
      ASSERT_EQ(sent.size(), 1u);
      ASSERT_TRUE(sent[0].is<WorkerCommand::VerifyEmailCode>());
      EXPECT_EQ(std::get<WorkerCommand::VerifyEmailCode>(sent[0].value).code, *c.sent);
    } else {
      EXPECT_TRUE(sent.empty());
    }
    EXPECT_EQ(s.app->code_input, c.left);
    // Both the application's copy and the field's accessibility value are compared, so the editor
    // and the stored text must agree.
    EXPECT_EQ(s.node(kCodeInputName).value, c.left);
  }
}

// Reaching six digits while busy sends nothing. Clearing busy does not send either; only a change,
// Enter or the button does.
TEST(CodeEntryScreen, DigitsTypedWhileBusyGoOutOnlyByClickEnterOrAChange) {
  Screens s;
  s.phase(Phase::AwaitingCode{"ana@example.com"});
  s.busy(true);
  s.type("123456");
  s.busy(false);
  s.frames(2);
  // Two frames with the row full and the state free still send nothing: the automatic send reacts
  // to an edit, not to a full row.
  EXPECT_TRUE(s.sent().empty());
  s.enter();
  auto sent = s.sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(std::get<WorkerCommand::VerifyEmailCode>(sent[0].value).code, "123456");

  // After a send the row is empty, also in the editor: the next digits start a new code.
  s.click(kCodeInputName);
  s.type("65432");
  EXPECT_EQ(s.app->code_input, "65432");
  s.busy(true);
  // The sixth digit arrives while busy, so the edit that completes the code sends nothing. Only
  // the button sends "654321" afterwards.
  s.type("1");
  s.busy(false);
  s.frame();
  EXPECT_TRUE(s.sent().empty());
  s.click("Entrar");
  sent = s.sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(std::get<WorkerCommand::VerifyEmailCode>(sent[0].value).code, "654321");
}

// Resending while free sends SendEmailCode with the phase's address and raises a toast; while busy
// it does nothing. Switching to another address works even while busy and empties the code row.
TEST(CodeEntryScreen, LinksAndTheResentLabel) {
  const struct {
    bool busy;
    const char* link;
    bool sends_code;
    bool uses_other;
    bool toast;
  } cases[] = {
      {false, "Reenviar código", true, false, true},
      {true, "Reenviar código", false, false, false},
      {false, "Usar outro e-mail", false, true, false},
      {true, "Usar outro e-mail", false, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.link) + (c.busy ? " busy" : ""));
    Screens s;
    s.phase(Phase::AwaitingCode{"ana@example.com"});
    // Three digits go in first, so the case that switches address can show that the row is
    // emptied.
    s.type("123");
    s.busy(c.busy);
    s.click(c.link);
    const auto sent = s.sent();
    ASSERT_EQ(sent.size(), (c.sends_code || c.uses_other) ? 1u : 0u);
    if (c.sends_code) {
      EXPECT_EQ(std::get<WorkerCommand::SendEmailCode>(sent[0].value).email, "ana@example.com");
    }
    if (c.uses_other) {
      EXPECT_TRUE(sent[0].is<WorkerCommand::UseOtherEmail>());
      EXPECT_TRUE(s.app->code_input.empty());
    }
    auto state = s.shared->lock();
    EXPECT_EQ(state->toast.has_value(), c.toast);
    if (c.toast) {
      EXPECT_EQ(state->toast->text, "Código reenviado.");
    }
  }
  // With code_resent set before the phase begins, the screen shows another button label and a
  // subtitle naming the address.
  Screens s;
  s.shared->lock()->code_resent = true;
  s.phase(Phase::AwaitingCode{"ana@example.com"});
  EXPECT_TRUE(s.harness.has_node("Entrar novamente"));
  EXPECT_TRUE(s.harness.has_node("Digite o código enviado para ana@example.com."));
}

// Enter in the password field never submits. From the confirmation it submits only when both texts
// are equal, long enough and the state is free. A nine-character password is refused without the
// mismatch line.
TEST(CreatePasswordScreen, EnterOnlyFromTheConfirmationAndOnlyWhenReady) {
  const struct {
    const char* what;
    std::string password;
    std::string confirmation;
    bool busy;
    bool sends;
    bool mismatch_shown;
  } cases[] = {
      {"equal and long enough", "correct horse", "correct horse", false, true, false},
      {"nine characters", "abcdefghi", "abcdefghi", false, false, false},
      {"different", "correct horse", "correct hors", false, false, true},
      {"busy", "correct horse", "correct horse", true, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Screens s;
    // kit_saved starts true so the test can see that a successful send resets it.
    s.app->kit_saved = true;
    s.phase(Phase::CreatePassword{});
    s.type(c.password);
    s.enter();  // in the password field: never submits
    EXPECT_TRUE(s.sent().empty());
    // The click moves the focus to the confirmation field, so the next typing goes there.
    s.click("Confirme a senha");
    s.type(c.confirmation);
    EXPECT_EQ(s.harness.has_node("As senhas não conferem."), c.mismatch_shown);
    s.busy(c.busy);
    s.enter();
    const auto sent = s.sent();
    if (!c.sends) {
      EXPECT_TRUE(sent.empty());
      continue;
    }
    ASSERT_EQ(sent.size(), 1u);
    ASSERT_TRUE(sent[0].is<WorkerCommand::CreateVault>());
    EXPECT_EQ(text_of(std::get<WorkerCommand::CreateVault>(sent[0].value).password), c.password);
    // A vault created with this password needs a new kit, so the saved flag is cleared on the
    // send.
    EXPECT_FALSE(s.app->kit_saved);
    EXPECT_EQ(as_text(s.app->password_input), c.password);  // both fields keep their text
    EXPECT_EQ(as_text(s.app->confirm_input), c.confirmation);
  }
}

// No strength label shows before typing. Three letters show "Curta demais", and the label reads
// "Forte" once the field holds the longer mixed text. The busy flag shows the key-generation line.
TEST(CreatePasswordScreen, MeterLabelAndBusyLine) {
  Screens s;
  s.phase(Phase::CreatePassword{});
  EXPECT_FALSE(s.harness.has_node("Curta demais"));
  s.type("abc");
  EXPECT_TRUE(s.harness.has_node("Curta demais"));
  // Typing appends to the focused field, which now holds the 17 characters "abcDEFghij1234!xy".
  s.type("DEFghij1234!xy");
  EXPECT_TRUE(s.harness.has_node("Forte"));
  // With the confirmation still empty, the create button stays disabled even for a strong
  // password.
  EXPECT_FALSE(s.node("Criar cofre").enabled);
  s.busy(true);
  s.frame();
  EXPECT_TRUE(s.harness.has_node("Gerando as chaves do cofre…"));
}

// A password is sent exactly as typed, even when it is only spaces. A recovery key is sent as
// typed, with its spaces and lower case, but a key made only of spaces is not sent. Busy blocks
// both forms.
TEST(UnlockScreen, SendsTheTextAsTypedFromEitherForm) {
  const struct {
    const char* what;
    bool key_form;
    std::string typed;
    bool busy;
    bool sends;
  } cases[] = {
      {"password of spaces", false, "   ", false, true},
      {"password", false, "hunter2 é", false, true},
      {"password while busy", false, "hunter2", true, false},
      {"key with spaces around", true, "  abcd-efgh ijkl  ", false, true},
      {"key in lower case, no hyphens", true, "aaaqeayeaudaocaj", false, true},
      {"key of spaces", true, "    ", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Screens s;
    // The address is set before the phase, so the subtitle shows it from the first frame.
    s.shared->lock()->email = "ana@example.com";
    s.phase(Phase::Locked{});
    EXPECT_TRUE(s.harness.has_node("ana@example.com"));
    if (c.key_form) {
      s.click("Esqueci a senha: usar a chave de recuperação");
      // Three more frames let the key field take the focus before the test types into it.
      s.frames(3);
    }
    s.type(c.typed);
    s.busy(c.busy);
    s.enter();
    const auto sent = s.sent();
    if (!c.sends) {
      EXPECT_TRUE(sent.empty());
      continue;
    }
    ASSERT_EQ(sent.size(), 1u);
    if (c.key_form) {
      EXPECT_EQ(text_of(std::get<WorkerCommand::UnlockWithRecoveryKey>(sent[0].value).recovery_key), c.typed);
    } else {
      EXPECT_EQ(text_of(std::get<WorkerCommand::UnlockWithPassword>(sent[0].value).password), c.typed);
    }
  }
}

// The form switch works while busy and clears both notice fields. Each form keeps its own text
// across switches, and switching sends no command.
TEST(UnlockScreen, LinkSwitchesFormsWhileBusyKeepsTextsAndClearsTheNotice) {
  Screens s;
  s.phase(Phase::Locked{});
  EXPECT_TRUE(s.harness.has_node(""));  // no e-mail: an empty subtitle
  s.type("my password");
  {
    auto state = s.shared->lock();
    state->busy = true;
    // The notice is raised while busy; after the switch, both notice and notice_offline must read
    // false.
    state->set_notice("Sem conexão. Verifique sua internet.", true);
  }
  s.frame();
  s.click("Esqueci a senha: usar a chave de recuperação");
  s.frames(3);
  EXPECT_TRUE(s.app->recovery_mode);
  {
    auto state = s.shared->lock();
    EXPECT_FALSE(state->notice);
    EXPECT_FALSE(state->notice_offline);
  }
  s.type("ABCD-EFGH");
  // Switching back does not copy the key into the password field, or the reverse.
  s.click("Usar a senha mestra");
  EXPECT_FALSE(s.app->recovery_mode);
  EXPECT_EQ(as_text(s.app->password_input), "my password");
  EXPECT_EQ(as_text(s.app->recovery_key_input), "ABCD-EFGH");
  EXPECT_TRUE(s.sent().empty());
}

// After a password of any of these lengths, the key field's hint is drawn from its left margin and
// is not cut to a few letters. The hint's extent is measured from the draw vertices that lie
// inside the field and have the faint text colour.
TEST(UnlockScreen, TheKeyFieldShowsItsWholeHintAfterALongPassword) {
  for (const std::size_t length : {0u, 11u, 40u, 80u}) {
    const std::string password(length, 'x');
    SCOPED_TRACE(password.size());
    Screens s;
    s.phase(Phase::Locked{});
    if (!password.empty()) s.type(password);
    s.click("Esqueci a senha: usar a chave de recuperação");
    s.frames(3);
    const ImRect field = s.node("XXXX-XXXX-XXXX-…").rect;
    const Color faint = s.harness.palette().text_faint;
    float left = FLT_MAX;
    float right = -FLT_MAX;
    // GetDrawData reads the current context, so the harness's context is made current first.
    ImGui::SetCurrentContext(s.harness.ui().context());
    for (const ImDrawList* list : ImGui::GetDrawData()->CmdLists) {
      for (const ImDrawVert& v : list->VtxBuffer) {
        if (!field.Contains(v.pos) || from_draw_color(v.col) != faint) continue;
        left = std::min(left, v.pos.x);
        right = std::max(right, v.pos.x);
      }
    }
    // The hint starts at the field's 12-point margin and runs well past its first letters.
    EXPECT_NEAR(left, field.Min.x + 12.0f, 2.0f);
    // A span of more than 60 points means more than the first few letters of the hint were drawn.
    EXPECT_GT(right - left, 60.0f);
  }
}

TEST(OnboardingFields, LeavingThePhaseWipesTheEditorsCopy) {
  Screens s;
  s.phase(Phase::Locked{});
  s.type("hunter2-hunter2");
  ImGuiContext& g = *s.harness.ui().context();
  ASSERT_NE(g.ActiveId, 0u);
  // The phase changes as the worker would change it, without any action on the screen.
  s.shared->lock()->phase = Phase::Unlocked{};
  s.frame();
  EXPECT_EQ(g.ActiveId, 0u);
  // Whole buffers, up to their capacity: an emptied buffer keeps its old bytes in its room.
  const auto whole = []<class T>(const ImVector<T>& v) {
    return std::as_bytes(std::span(v.Data, static_cast<std::size_t>(v.Capacity)));
  };
  EXPECT_EQ(test_support::piece_in(whole(g.InputTextState.TextA), "hunter2-hunter2"), std::nullopt);
  // The wide buffer holds one ImWchar per character, so the search is given that width to find the
  // password in it.
  EXPECT_EQ(test_support::piece_in(whole(g.InputTextState.TextW), "hunter2-hunter2", sizeof(ImWchar)), std::nullopt);
  EXPECT_EQ(test_support::piece_in(whole(g.InputTextState.InitialTextA), "hunter2-hunter2"), std::nullopt);
  // The application's own copy of the password is emptied as well as the editor's.
  EXPECT_TRUE(s.app->password_input.empty());
}

// When focus moves from the password field to another field, no copy of the password may remain in
// blocks the toolkit allocated. The application's field keeps its text.
TEST(OnboardingFields, APasswordFieldLeftForAnotherLeavesNoCopyInTheToolkitsHeap) {
  constexpr std::string_view kPassword = "violet-harbour-cobalt";
  // The watch is created before Screens, so the blocks of the toolkit context made with it are
  // scanned too.
  test_support::ToolkitHeapWatch heap;  // before the screens: the context's blocks are seen too
  Screens s;
  s.phase(Phase::CreatePassword{});
  s.type(kPassword);
  ASSERT_EQ(as_text(s.app->password_input), kPassword);
  // This check shows the scan can find the text; without it, the later empty result would prove
  // nothing.
  ASSERT_TRUE(heap.holds(kPassword)) << "the scan sees the editor's copy while the field is active";
  s.click("Confirme a senha");
  s.frame();
  ImGuiContext& g = *s.harness.ui().context();
  ASSERT_NE(g.ActiveId, 0u) << "the confirmation field has the focus now";
  EXPECT_EQ(heap.piece_held(kPassword), std::nullopt);
  EXPECT_EQ(as_text(s.app->password_input), kPassword) << "the field keeps its text";
}

// ---- recovery kit -------------------------------------------------------------------------------

constexpr std::string_view kGroupedCountingKey = "AAAQ-EAYE-AUDA-OCAJ-BIFQ-YDIO-B4IB-CEQT-CQKR-MFYY-DENB-WHA5-DYPQ";
// The button names must match the full drawn labels, leading bytes included, because nodes are
// looked up by their whole name.
constexpr std::string_view kCopyButton = "\xee\x87\x8a  Copiar";
constexpr std::string_view kSaveButton = "\xee\x88\x8c  Salvar kit…";

// Starts unlocked with a new recovery key whose 32 bytes count from 0 to 31; the screens show it
// as kGroupedCountingKey. The address contains an ampersand, so the saved page's escaping can be
// checked.
struct KitScreens : Screens {
  KitScreens() {
    std::array<std::uint8_t, 32> key{};
    for (std::size_t i = 0; i < key.size(); ++i) key[i] = static_cast<std::uint8_t>(i);
    auto state = shared->lock();
    state->phase = Phase::Unlocked{};
    state->email = "ana&bia@example.com";
    state->new_recovery_key.emplace(std::span<const std::uint8_t, 32>(key));
  }
  // Reads the toast text under the state lock; nullopt when no toast is set.
  std::optional<std::string> toast() {
    auto state = shared->lock();
    if (!state->toast) return std::nullopt;
    return state->toast->text;
  }
};

// Reads the whole file as bytes; a missing file gives an empty string.
std::string file_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// The switch toggles whether Continuar is enabled. Continuar drops the new key from the state,
// clears kit_saved and leaves the screen, all without a command to the worker.
TEST(RecoveryKitScreen, FourLinesAndContinueOnlyAfterTheSwitch) {
  KitScreens s;
  s.frames(2);
  EXPECT_TRUE(s.harness.has_node("Guarde seu kit de recuperação"));
  EXPECT_FALSE(s.node("Continuar").enabled);
  s.click("Guardei minha chave num lugar seguro");
  EXPECT_TRUE(s.node("Continuar").enabled);
  s.click("Guardei minha chave num lugar seguro");
  EXPECT_FALSE(s.node("Continuar").enabled);
  s.click("Guardei minha chave num lugar seguro");
  s.click("Continuar");
  s.frame();
  EXPECT_FALSE(s.shared->lock()->new_recovery_key);
  EXPECT_FALSE(s.app->kit_saved);
  EXPECT_FALSE(s.harness.has_node("Continuar"));
  EXPECT_TRUE(s.sent().empty());
}

// Copy hands over the key in its hyphenated groups once, as a secret. No later callback is
// requested, and the copied toast is raised.
TEST(RecoveryKitScreen, CopyOffersTheHyphenatedKeyAsASecretWithoutATimer) {
  KitScreens s;
  s.frames(2);
  s.click(kCopyButton);
  ASSERT_EQ(s.clipboard->secret_writes.size(), 1u);
  EXPECT_EQ(s.clipboard->secret_writes[0], kGroupedCountingKey);
  EXPECT_EQ(s.clipboard->timers, 0);
  EXPECT_EQ(s.toast(), kKitCopiedToast);
}

// Save opens one dialog at a time with fixed title, file name and filter. The answer only records
// the choice; the file is written in a later frame. A written page is readable by its owner alone
// and is then opened with the default program.
TEST(RecoveryKitScreen, SaveAsksWithoutHoldingTheStateAndWritesInALaterFrame) {
  vestrel::test_support::TempDir dir;
  enum class Answer { Chosen, ChosenExisting, ChosenBesideTmp, ChosenMissingFolder, Cancelled, Unavailable };
  const struct {
    const char* what;
    Answer answer;
    std::optional<std::string_view> toast;
  } cases[] = {
      {"chosen", Answer::Chosen, kKitSavedToast},
      {"over a longer file", Answer::ChosenExisting, kKitSavedToast},
      {"beside the user's own kit.tmp", Answer::ChosenBesideTmp, kKitSavedToast},
      {"missing folder", Answer::ChosenMissingFolder, kKitSaveFailedToast},
      {"cancelled", Answer::Cancelled, std::nullopt},
      {"no dialog", Answer::Unavailable, kKitSaveFailedToast},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    KitScreens s;
    s.frames(2);
    s.click(kSaveButton);
    // The second click arrives while the first dialog is unanswered, so no second request is made.
    s.click(kSaveButton);  // one dialog at a time
    ASSERT_EQ(s.files->requests.size(), 1u);
    EXPECT_EQ(s.files->requests[0].title, "Salvar kit de recuperação");
    EXPECT_EQ(s.files->requests[0].file_name, "Kit de recuperação do Vestrel.html");
    EXPECT_EQ(s.files->requests[0].filter_name, "Página HTML");
    EXPECT_EQ(s.files->requests[0].extension, "html");

    // Each case gets its own file name in the shared folder, so leftovers from earlier cases
    // cannot satisfy a later one.
    std::filesystem::path path = dir.path() / ("kit" + std::to_string(++n) + ".html");
    if (c.answer == Answer::ChosenExisting) {
      // A longer file already at the target: the check for "xxxx" below shows that none of its old
      // bytes remain.
      std::ofstream(path) << std::string(20000, 'x');
    }
    // A user's own file named like the target's stem with ".tmp" (kitN.tmp) must keep its content
    // after the save.
    const std::filesystem::path users_tmp = path.parent_path() / path.stem().concat(".tmp");
    if (c.answer == Answer::ChosenBesideTmp) std::ofstream(users_tmp) << "the user's own";
    if (c.answer == Answer::ChosenMissingFolder) path = dir.path() / "missing" / "kit.html";
    SaveFileAnswer answer;
    answer.kind = c.answer == Answer::Cancelled     ? SaveFileAnswer::Kind::Cancelled
                  : c.answer == Answer::Unavailable ? SaveFileAnswer::Kind::Unavailable
                                                    : SaveFileAnswer::Kind::Chosen;
    answer.path = path;
    // The dialog's thread answers while the window is between frames; the state is free.
    std::thread([&] {
      (void)s.shared->lock();
      s.files->answers[0](answer);
    }).join();
    // No toast yet: the answer itself writes nothing.
    EXPECT_FALSE(s.toast());
    s.frames(2);  // written after the first frame's hold, shown by the second
    EXPECT_EQ(s.toast(), c.toast);
    if (c.answer == Answer::ChosenBesideTmp) {
      EXPECT_EQ(file_text(users_tmp), "the user's own");
    }
    if (c.toast == kKitSavedToast) {
      const std::string page = file_text(path);
      EXPECT_NE(page.find(kGroupedCountingKey), std::string::npos);
      // The ampersand in the address appears escaped as an HTML entity on the page.
      EXPECT_NE(page.find("<dd>ana&amp;bia@example.com</dd>"), std::string::npos);
      // The fixed clock's date appears in the page.
      EXPECT_NE(page.find("<dd>2026-03-11</dd>"), std::string::npos);
      EXPECT_EQ(page.find("xxxx"), std::string::npos);
      struct stat st {};
      ASSERT_EQ(::stat(path.c_str(), &st), 0);
      // Only the owner's read and write bits are set.
      EXPECT_EQ(st.st_mode & 0777, 0600u);
      ASSERT_EQ(s.files->opened.size(), 1u);
      EXPECT_EQ(s.files->opened[0], path);
    } else {
      EXPECT_TRUE(s.files->opened.empty());
    }
    // The dialog is closed: another save asks again.
    s.click(kSaveButton);
    EXPECT_EQ(s.files->requests.size(), 2u);
  }
}

// The write waits on the disk (a USB stick can take seconds): it runs after the frame's hold, so
// the worker can take the state meanwhile, and the outcome shows in the next frame.
TEST(RecoveryKitScreen, TheKitIsWrittenOutsideTheHoldAndItsOutcomeShowsNextFrame) {
  // A replacement writer records whether another thread could take the state lock during the
  // write. It can also fail with "no space on device". The second application object is built from
  // fresh parts, so sent() and the dialog hooks belong to it.
  for (const bool fails : {false, true}) {
    SCOPED_TRACE(fails ? "failed write" : "written");
    vestrel::test_support::TempDir dir;
    KitScreens s;
    test_support::StateLockProbe probe(s.shared);
    std::vector<bool> state_free;
    DesktopAppParts parts = s.make_parts();
    parts.write_file = [&](const std::filesystem::path& target, std::span<const std::uint8_t> bytes)
        -> std::expected<void, std::error_code> {
      state_free.push_back(probe.another_thread_can_lock());
      if (fails) return std::unexpected(std::make_error_code(std::errc::no_space_on_device));
      return write_file_through_fresh_tmp(target, bytes);
    };
    s.app.emplace(std::move(parts));
    s.frames(2);
    s.click(kSaveButton);
    const auto path = dir.path() / "kit.html";
    // Here the answer is given on the test thread, between frames.
    s.files->answers[0](SaveFileAnswer{SaveFileAnswer::Kind::Chosen, path});
    // This frame performs the write: exactly one writer call, made while the state was free.
    s.frame();
    ASSERT_EQ(state_free, std::vector<bool>{true});
    EXPECT_EQ(std::filesystem::exists(path), !fails);
    // The outcome is not shown in the frame that wrote; the toast and the opened file show one
    // frame later.
    EXPECT_FALSE(s.toast());
    s.frame();
    EXPECT_EQ(s.toast(), fails ? kKitSaveFailedToast : kKitSavedToast);
    EXPECT_EQ(s.files->opened.size(), fails ? 0u : 1u);
    s.frame();
    // A further frame does not write again.
    EXPECT_EQ(state_free.size(), 1u);  // written once
  }
}

// Once Continuar has removed the key, a late Chosen answer writes no file and raises the failure
// toast.
TEST(RecoveryKitScreen, SaveAfterTheKeyLeftWritesNothing) {
  vestrel::test_support::TempDir dir;
  KitScreens s;
  s.frames(2);
  s.click(kSaveButton);
  s.click("Guardei minha chave num lugar seguro");
  s.click("Continuar");
  s.files->answers[0](SaveFileAnswer{SaveFileAnswer::Kind::Chosen, dir.path() / "kit.html"});
  s.frame();
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "kit.html"));
  EXPECT_EQ(s.toast(), kKitSaveFailedToast);
}

// Without a file-dialog part, the save fails at once with the failure toast; nothing is waited
// for.
TEST(RecoveryKitScreen, NoDialogServiceFailsWithTheToast) {
  auto [sender, rx] = make_command_channel();
  auto shared = std::make_shared<SharedUi>();
  DesktopAppParts parts;
  parts.shared = shared;
  parts.commands = sender;
  DesktopApp app(std::move(parts));
  auto state = shared->lock();
  state->new_recovery_key.emplace();
  // Without a dialog there is nothing to wait for: the failure shows at once.
  test_support::FrameHarness h;
  h.frame([&] { app.show_recovery_kit_screen(h.ui(), 24.0f, h.palette(), kGroupedCountingKey, *state); });
  // The recovery kit screen is drawn directly, with the state held by the test across both frames;
  // no other thread is involved.
  h.click(kSaveButton, [&] { app.show_recovery_kit_screen(h.ui(), 24.0f, h.palette(), kGroupedCountingKey, *state); });
  ASSERT_TRUE(state->toast);
  EXPECT_EQ(state->toast->text, kKitSaveFailedToast);
}

}  // namespace
}  // namespace vestrel::ui
