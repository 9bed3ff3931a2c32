// Frames of the codes view over a real open vault in a temporary data folder, with a recording
// clipboard and the worker's command channel read back.
#include <gtest/gtest.h>

#include <cmath>

#include "app/command_channel.hpp"
#include "base/random.hpp"
#include "core/otp/account.hpp"
#include "core/text/utf8.hpp"
#include "support/temp_dir.hpp"
#include "support/ui/frame_harness.hpp"
#include "ui/codes/account_text.hpp"
#include "ui/mod/desktop_app.hpp"

namespace vestrel::ui {
namespace {

// The fixture's clock returns this plus 3.0 unless a test replaces it, so codes are taken 3 s into
// a 30-second period: 1,700,000,010 / 30 is exactly 56,666,667.
constexpr double kPeriodStart = 1'700'000'010.0;  // a multiple of 30 and 60

// Stands in for the system clipboard. Written codes land in text, and clearing tasks are queued in
// later instead of run, so tests can count them and read the code afterwards.
struct RecordingClipboard final : ClipboardAccess {
  std::optional<std::string> text;
  std::vector<std::function<void()>> later;
  std::optional<SecretText> read_text() override {
    if (!text) return std::nullopt;
    return SecretText(*text);
  }
  void clear() override { text.reset(); }
  bool write_secret_text(std::string_view t) override {
    text = std::string(t);
    return true;
  }
  // The delay is ignored. Queued tasks never run here, and the fixture's destructor drops them.
  bool run_later(std::chrono::milliseconds, std::function<void()> task) override {
    later.push_back(std::move(task));
    return true;
  }
};

// Builds a menu entry's accessible name: the glyph's UTF-8 bytes, two spaces, then the words. The
// menu entries are looked up by this name.
std::string glyph_text(char32_t glyph, std::string_view words) {
  std::string out;
  append_utf8(out, glyph);
  out += "  ";
  out += words;
  return out;
}

// Owns a temporary data folder, the frame harness, the shared UI state, the receiving end of the
// worker command channel and the app. The constructor builds the app first, then opens a vault in
// the folder under a fresh random key and sets the phase to Unlocked, all under the shared lock.
// Every frame reads time through clock, which tests may replace.
struct CodesFixture {
  CodesFixture() {
    auto [sender, rx] = make_command_channel();
    receiver.emplace(std::move(rx));
    clipboard = std::make_shared<RecordingClipboard>();
    DesktopAppParts parts;
    parts.shared = shared;
    parts.commands = sender;
    parts.copied = std::make_shared<CopiedCodeSlot>(clipboard);
    parts.system_theme = [] { return SystemTheme::Dark; };
    // Capturing this rather than a copy of clock makes any later reassignment of clock apply from
    // the next frame on.
    parts.unix_time = [this] { return clock(); };
    app.emplace(std::move(parts));

    auto file = VaultFile::load(dir.path(), FileSync::Skip);
    EXPECT_TRUE(file);
    Key32 key;
    fill_random(key.span());
    auto state = shared->lock();
    state->vault_file = *file;
    state->vault.emplace(*file, new_uuid_v4(), key);
    state->phase = Phase::Unlocked{};
  }
  // Runs before the members are destroyed, so the queued tasks are dropped while the app that
  // scheduled them still exists.
  ~CodesFixture() { clipboard->later.clear(); }

  // Adds a 6-digit, 30-second SHA-1 account with a fixed ten-byte secret, optionally marked
  // favourite, through the vault under the shared lock.
  Uuid add(std::string issuer, std::string label, bool favorite = false) {
    auto state = shared->lock();
    AccountDraft draft{std::move(issuer), std::move(label), SecretBytes{'1', '2', '3', '4', '5', '6', '7', '8', '9', '0'},
                       {}, 6, 30, OtpAlgorithm::Sha1};
    const auto id = state->vault->add_account(draft);
    EXPECT_TRUE(id);
    if (favorite) {
      EXPECT_TRUE(state->vault->set_favorite(*id, true));
    }
    return *id;
  }
  std::string code_of(const Uuid& id, double at) {
    auto state = shared->lock();
    // current_code takes whole seconds, so the fractional clock is floored. Here at() throws if
    // the account is gone.
    return state->vault->model.accounts.at(id).current_code(static_cast<std::int64_t>(std::floor(at)));
  }

  void frame() {
    // Each frame calls prepare_frame, then one update inside the harness, and discards the
    // update's result.
    app->prepare_frame();
    harness.bare_frame([&] { (void)app->update(harness.ui(), false, true); });
  }
  void frames(int n) {
    for (int i = 0; i < n; ++i) frame();
  }
  // A click spans three frames (move, press, release), so the toolkit sees the hover before the
  // press and the release that completes it.
  void click_at(ImVec2 pos, ImGuiMouseButton button = ImGuiMouseButton_Left) {
    harness.ui().input().mouse_position(pos);
    frame();
    harness.ui().input().mouse_button(button, true);
    frame();
    harness.ui().input().mouse_button(button, false);
    frame();
  }
  void click(std::string_view name, ImGuiMouseButton button = ImGuiMouseButton_Left) {
    click_at(harness.node(name).rect.GetCenter(), button);
  }
  void tap(ImGuiKey key) {
    harness.tap(key);
    frame();
  }
  // The row whose accessible label starts with the account's display name.
  const AccessNode* row(std::string_view name) {
    // The ": " suffix keeps "Alfa" from matching "Alfa (ana)" or any longer name. The result is
    // nullptr when the row is not drawn, for example when it is filtered out or below the fold.
    const std::string prefix = std::string(name) + ": ";
    for (const AccessNode& n : harness.ui().nodes()) {
      if (n.role == AccessRole::Button && n.name.starts_with(prefix)) return &n;
    }
    return nullptr;
  }
  // Drains every command sent since the last call. The loop stops at the first poll that is not a
  // command, so a second call returns only newer ones.
  std::vector<WorkerCommand> commands() {
    std::vector<WorkerCommand> out;
    for (auto polled = receiver->try_receive(); polled.kind == CommandReceiver::Polled::Kind::Command;
         polled = receiver->try_receive()) {
      out.push_back(*polled.command);
    }
    return out;
  }
  std::optional<std::string> toast() {
    auto state = shared->lock();
    return state->toast ? std::optional(state->toast->text) : std::nullopt;
  }

  vestrel::test_support::TempDir dir;
  test_support::FrameHarness harness;
  SharedUiHandle shared = std::make_shared<SharedUi>();
  std::optional<CommandReceiver> receiver;
  std::shared_ptr<RecordingClipboard> clipboard;
  std::optional<DesktopApp> app;
  // By default the clock stands 3 s into the period that starts at kPeriodStart.
  std::function<double()> clock = [] { return kPeriodStart + 3.0; };
};

TEST(CodeListFrames, TypingWithNothingFocusedSearches) {
  CodesFixture f;
  f.add("GitHub", "ana");
  f.add("GitLab", "");
  f.add("Banco", "");
  f.frame();
  // One character per frame, as a person types: none is lost while the field takes the focus.
  for (const char* c : {"g", "i", "t", "h"}) {
    f.harness.type(c);
    f.frame();
  }
  EXPECT_EQ(f.app->search, "gith");
  // The typed characters must have gone to the search field, which now holds the active id.
  EXPECT_EQ(ImGui::GetActiveID(), f.harness.node("Buscar códigos").id);
  EXPECT_NE(f.row("GitHub (ana)"), nullptr);
  EXPECT_EQ(f.row("GitLab"), nullptr);
  EXPECT_EQ(f.row("Banco"), nullptr);
  // Typing goes on at the end of the text.
  f.harness.type("u");
  f.frame();
  EXPECT_EQ(f.app->search, "githu");

  // Escape: empty search, no selection, nothing focused.
  f.app->selected = f.add("Outro", "");
  f.tap(ImGuiKey_Escape);
  f.frame();
  EXPECT_EQ(f.app->search, "");
  EXPECT_FALSE(f.app->selected);
  EXPECT_EQ(ImGui::GetActiveID(), 0u);

  // Only white space with nothing focused changes nothing.
  f.harness.type(" ");
  f.frames(2);
  EXPECT_EQ(f.app->search, "");
  EXPECT_EQ(ImGui::GetActiveID(), 0u);

  // The clear glyph empties the search and keeps the selection.
  f.harness.type("b");
  f.frames(3);
  ASSERT_EQ(f.app->search, "b");
  f.app->selected = f.add("Bolsa", "");
  f.frame();
  // With text in the search, the "Ctrl F" hint is expected gone, and the clear button takes its
  // place.
  EXPECT_FALSE(f.harness.has_node("Ctrl F"));
  f.click("Limpar busca");
  EXPECT_EQ(f.app->search, "");
  EXPECT_TRUE(f.app->selected);
}

TEST(CodeListFrames, ArrowsAndEnterCopyWithTheToast) {
  CodesFixture f;
  const Uuid a = f.add("Alfa", "");
  const Uuid b = f.add("Beta", "");
  f.add("Gama", "");
  f.frame();
  f.tap(ImGuiKey_Enter);
  EXPECT_FALSE(f.clipboard->text) << "several rows, no selection, no search: nothing";
  f.tap(ImGuiKey_DownArrow);
  f.frame();
  // The first Down selects the first row in list order. The second Down moves to Beta.
  EXPECT_EQ(f.app->selected, a);
  f.tap(ImGuiKey_DownArrow);
  f.frame();
  f.tap(ImGuiKey_Enter);
  f.frame();
  EXPECT_EQ(f.app->selected, b);
  EXPECT_EQ(f.clipboard->text, f.code_of(b, kPeriodStart + 3.0));
  EXPECT_EQ(f.toast(), std::string(kCopiedToast));
  ASSERT_TRUE(f.app->last_copied);
  EXPECT_EQ(f.app->last_copied->account, b);
  // The recording clipboard queues the clearing task instead of running it, so the copied code is
  // still there to compare.
  EXPECT_EQ(f.clipboard->later.size(), 1u) << "the clearing is scheduled";
}

TEST(CodeListFrames, AClickCopiesTheCodeTheRowShowed) {
  CodesFixture f;
  const Uuid a = f.add("Alfa", "");
  f.add("Beta", "");
  // Every reading of the clock is a new period: a code computed again would differ.
  double t = kPeriodStart;
  // Each read of the clock adds 30 s, so any two reads fall in different periods. A label that
  // matches the clipboard therefore proves that the click copied the code that was shown, not a
  // fresh one.
  f.clock = [&] { return t += 30.0; };
  f.frame();
  f.click(f.row("Alfa")->name);
  const std::string shown = f.row("Alfa")->name;  // the label of the frame of the click
  ASSERT_TRUE(f.clipboard->text);
  EXPECT_EQ(shown, "Alfa: " + code_in_halves(*f.clipboard->text) + ". Clique para copiar.");
  EXPECT_EQ(f.app->selected, a);
}

TEST(CodeListFrames, FavouriteMovesTheRowBetweenSections) {
  CodesFixture f;
  const Uuid a = f.add("Alfa", "");
  f.add("Beta", "");
  f.frame();
  EXPECT_FALSE(f.harness.has_node("Favoritos"));
  EXPECT_FALSE(f.harness.has_node("Todos"));
  // A right click on the row opens its context menu.
  f.click(f.row("Alfa")->name, ImGuiMouseButton_Right);
  f.click(glyph_text(0xE46A, "Favoritar"));
  f.frame();
  EXPECT_EQ(f.toast(), "Adicionado aos favoritos.");
  EXPECT_TRUE(f.shared->lock()->vault->model.accounts.at(a).favorite);
  // The favourite toggle is expected to send exactly one SyncSoon to the worker.
  const auto sent = f.commands();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_TRUE(sent[0].is<WorkerCommand::SyncSoon>());
  ASSERT_TRUE(f.harness.has_node("Favoritos"));
  ASSERT_TRUE(f.harness.has_node("Todos"));
  EXPECT_LT(f.row("Alfa")->rect.Min.y, f.harness.node("Todos").rect.Min.y);
  EXPECT_GT(f.row("Beta")->rect.Min.y, f.harness.node("Todos").rect.Min.y);

  // The menu now offers the way back.
  f.click(f.row("Alfa")->name, ImGuiMouseButton_Right);
  EXPECT_FALSE(f.harness.has_node(glyph_text(0xE46A, "Favoritar")));
  f.click(glyph_text(0xE46A, "Remover dos favoritos"));
  f.frame();
  EXPECT_EQ(f.toast(), "Removido dos favoritos.");
  EXPECT_FALSE(f.harness.has_node("Favoritos"));
  EXPECT_FALSE(f.shared->lock()->vault->model.accounts.at(a).favorite);
}

// The list is kept between frames: a rename that moves a row, or a model rebuilt from the rows
// (the same count, every account made anew), shows in the next frame.
TEST(CodeListFrames, TheListFollowsTheModelBetweenFrames) {
  CodesFixture f;
  const Uuid a = f.add("Alfa", "");
  f.add("Beta", "");
  f.frame();
  ASSERT_NE(f.row("Alfa"), nullptr);
  EXPECT_LT(f.row("Alfa")->rect.Min.y, f.row("Beta")->rect.Min.y);
  {
    auto state = f.shared->lock();
    // The rename goes through a sealed event appended as local. The kept list must re-sort so that
    // Zeta falls after Beta in the next frame.
    auto sealed = state->vault->seal_event(AccountEvent{AccountEvent::Renamed{a, "Zeta", "", {}}});
    ASSERT_TRUE(sealed);
    ASSERT_TRUE(state->vault->append_local_events(std::span(&*sealed, 1)));
  }
  f.frame();
  EXPECT_EQ(f.row("Alfa"), nullptr);
  ASSERT_NE(f.row("Zeta"), nullptr);
  EXPECT_GT(f.row("Zeta")->rect.Min.y, f.row("Beta")->rect.Min.y);

  // The rebuild replaces every account object but keeps the count. The list must still show the
  // current names and order.
  f.shared->lock()->vault->rebuild_from_rows();
  f.frame();
  ASSERT_NE(f.row("Zeta"), nullptr);
  EXPECT_GT(f.row("Zeta")->rect.Min.y, f.row("Beta")->rect.Min.y);
}

TEST(CodeListFrames, TheRowMenuShowsEveryEntryWhole) {
  CodesFixture f;
  f.add("Alfa", "");
  f.frame();
  f.click(f.row("Alfa")->name, ImGuiMouseButton_Right);
  f.frames(3);  // the menu fits itself to its entries
  const ImGuiContext& g = *f.harness.ui().context();
  // Only the row menu is open. Each entry's rectangle must lie vertically within the menu's inner
  // clip rectangle.
  ASSERT_EQ(g.OpenPopupStack.Size, 1);
  const ImGuiWindow* menu = g.OpenPopupStack[0].Window;
  ASSERT_NE(menu, nullptr);
  for (const auto& entry : {glyph_text(0xE1CA, "Copiar código"), glyph_text(0xE46A, "Favoritar"),
                            glyph_text(0xE3B4, "Editar…"), glyph_text(0xE4A6, "Apagar…")}) {
    SCOPED_TRACE(entry);
    const ImRect rect = f.harness.node(entry).rect;
    EXPECT_GE(rect.Min.y, menu->InnerClipRect.Min.y);
    EXPECT_LE(rect.Max.y, menu->InnerClipRect.Max.y);
  }
}

TEST(CodeListFrames, EditSaveToastSyncAndPendingCount) {
  CodesFixture f;
  const Uuid a = f.add("Alfa", "ana");
  f.frame();
  f.click(f.row("Alfa (ana)")->name, ImGuiMouseButton_Right);
  f.click(glyph_text(0xE3B4, "Editar…"));
  f.frame();
  ASSERT_TRUE(f.app->sheet && f.app->sheet->is<EditSheetState>());
  EXPECT_TRUE(f.harness.has_node("Editar código"));
  // Appended to "Alfa": trailing spaces are trimmed when saved.
  f.click("Ex.: Banco Central");
  f.harness.type(" Nova  ");
  f.frame();
  f.click("Salvar");
  EXPECT_FALSE(f.app->sheet);
  EXPECT_EQ(f.toast(), "Alterações salvas.");
  {
    auto state = f.shared->lock();
    EXPECT_EQ(state->vault->model.accounts.at(a).issuer, "Alfa Nova");
    EXPECT_EQ(state->pending_changes, 2u) << "the add and the rename wait to be pushed";
    EXPECT_EQ(state->sync_status, SyncStatus::Syncing);
  }
  const auto sent = f.commands();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_TRUE(sent[0].is<WorkerCommand::SyncSoon>());
}

// Enter after typing into "Serviço" must only leave the field. Enter in the sites field saves and
// closes the sheet.
TEST(CodeListFrames, EnterSavesFromTheSitesFieldOnly) {
  CodesFixture f;
  const Uuid a = f.add("Alfa", "");
  {
    auto state = f.shared->lock();
    f.app->sheet = OpenSheet{EditSheetState::from_account(state->vault->model.accounts.at(a))};
  }
  f.frames(2);
  f.click("Ex.: Banco Central");
  f.harness.type("X");
  f.frame();
  f.tap(ImGuiKey_Enter);
  f.frame();
  EXPECT_TRUE(f.app->sheet) << "Enter in \"Serviço\" only leaves the field";
  EXPECT_FALSE(f.toast());
  f.click("exemplo.com, conta.exemplo.com");
  f.tap(ImGuiKey_Enter);
  f.frame();
  EXPECT_FALSE(f.app->sheet);
  EXPECT_EQ(f.toast(), "Alterações salvas.");
  EXPECT_EQ(f.shared->lock()->vault->model.accounts.at(a).issuer, "AlfaX");
  EXPECT_FALSE(f.clipboard->text) << "the list's Enter stays out of it while a sheet is open";
}

TEST(CodeListFrames, EditSheetRefusesBadInputAndFollowsSyncs) {
  CodesFixture f;
  const Uuid a = f.add("Alfa", "");
  {
    auto state = f.shared->lock();
    // The sites are given as a URL with scheme, path and mixed case, plus a plain domain.
    AccountEvent rename{AccountEvent::Renamed{a, "Alfa", "", {"HTTPS://Exemplo.COM/login", "exemplo.com"}}};
    auto sealed = state->vault->seal_event(rename);
    ASSERT_TRUE(sealed);
    ASSERT_TRUE(state->vault->append_local_events(std::span(&*sealed, 1)));
    f.app->sheet = OpenSheet{EditSheetState::from_account(state->vault->model.accounts.at(a))};
  }
  // The sheet is expected to show both sites as the single "exemplo.com", so they are reduced to a
  // lowercase host and deduplicated.
  EXPECT_EQ(std::get<EditSheetState>(f.app->sheet->value).sites, "exemplo.com");
  // An issuer of only spaces, with an empty label, must be refused with a message and with no
  // command sent.
  std::get<EditSheetState>(f.app->sheet->value).issuer = "   ";
  f.frames(2);
  f.click("Salvar");
  f.frame();
  EXPECT_TRUE(f.harness.has_node("Informe o serviço ou a conta."));
  EXPECT_TRUE(f.app->sheet);
  EXPECT_TRUE(f.commands().empty());

  // Removed by a sync: the sheet turns into its not-found view, and back when it returns.
  Account kept;
  {
    auto state = f.shared->lock();
    kept = state->vault->model.accounts.at(a);
    // Erasing straight from the model acts like a sync that removed the account. Putting the copy
    // back afterwards must bring the form back.
    state->vault->model.accounts.erase(a);
  }
  f.frame();
  EXPECT_TRUE(f.harness.has_node("Este código não existe mais."));
  EXPECT_FALSE(f.harness.has_node("Salvar"));
  f.shared->lock()->vault->model.accounts.emplace(a, kept);
  f.frame();
  EXPECT_TRUE(f.harness.has_node("Salvar"));
}

TEST(CodeListFrames, DeleteFromTheEditSheetAsksFirst) {
  CodesFixture f;
  const Uuid a = f.add("Alfa", "ana");
  f.add("Beta", "");
  f.frame();
  f.click(f.row("Alfa (ana)")->name, ImGuiMouseButton_Right);
  f.click(glyph_text(0xE3B4, "Editar…"));
  f.frames(2);
  // "Apagar…" closes the edit sheet; the confirmation is drawn from the next frame on.
  f.harness.ui().input().mouse_position(f.harness.node(glyph_text(0xE4A6, "Apagar…")).rect.GetCenter());
  f.frame();
  f.harness.mouse(true);
  f.frame();
  f.harness.mouse(false);
  f.frame();
  ASSERT_TRUE(f.app->sheet);
  EXPECT_TRUE(f.app->sheet->is<ConfirmDelete>());
  EXPECT_FALSE(f.harness.has_node("Apagar este código?")) << "not in the frame of the click";
  f.frame();
  EXPECT_TRUE(f.harness.has_node("Apagar este código?"));
  EXPECT_TRUE(f.harness.has_node(
      "“Alfa (ana)” sai do cofre em todos os seus dispositivos. Antes, desative o 2FA no site ou tenha outro jeito de "
      "entrar."));
  f.frame();
  f.click("Apagar");
  EXPECT_FALSE(f.app->sheet);
  EXPECT_EQ(f.toast(), "Código apagado.");
  EXPECT_FALSE(f.shared->lock()->vault->model.accounts.contains(a));
  f.frame();
  EXPECT_EQ(f.row("Alfa (ana)"), nullptr);
  EXPECT_NE(f.row("Beta"), nullptr);

  // Gone meanwhile on another device: the confirmation says so and closes.
  const Uuid b = f.shared->lock()->vault->model.accounts.begin()->first;
  // After the delete only Beta remains, so begin() yields its id. The confirmation is opened
  // directly.
  f.app->sheet = OpenSheet{ConfirmDelete{"Beta", b}};
  f.frames(2);
  // The account is removed after the confirmation is drawn but before the click, as if another
  // device had deleted it.
  f.shared->lock()->vault->model.accounts.erase(b);
  f.click("Apagar");
  EXPECT_FALSE(f.app->sheet);
  EXPECT_EQ(f.toast(), "Este código não existe mais.");
}

// Each case opens the edit sheet, types, and then closes it by Escape, by a backdrop click or by
// Ctrl+L. The search "a" survives the first two. The lock comes last, and the test expects it to
// leave the phase Locked and the search emptied.
TEST(CodeListFrames, EscapeAndBackdropCloseASheetAndKeepTheSearch) {
  CodesFixture f;
  const Uuid a = f.add("Alfa", "");
  f.add("Beta", "");
  f.app->search = "a";
  enum class Close { Escape, Backdrop, Lock };
  for (const Close how : {Close::Escape, Close::Backdrop, Close::Lock}) {
    {
      auto state = f.shared->lock();
      f.app->sheet = OpenSheet{EditSheetState::from_account(state->vault->model.accounts.at(a))};
    }
    f.frames(2);
    // Typing with the sheet open never reaches the search.
    f.harness.type("zz");
    f.frames(2);
    EXPECT_EQ(f.app->search, "a");
    switch (how) {
      case Close::Escape:
        f.tap(ImGuiKey_Escape);
        EXPECT_EQ(f.app->search, "a") << "Escape closed the sheet only";
        break;
      case Close::Backdrop:
        f.click_at(ImVec2(4.0f, 4.0f));
        break;
      case Close::Lock:
        // Ctrl is held only around the L tap, and tap's own frame sees it.
        f.harness.ui().input().modifiers(true, false, false, false);
        f.tap(ImGuiKey_L);
        f.harness.ui().input().modifiers(false, false, false, false);
        f.frame();
        break;
    }
    EXPECT_FALSE(f.app->sheet);
  }
  EXPECT_TRUE(f.shared->lock()->phase.is<Phase::Locked>());
  EXPECT_EQ(f.app->search, "");
}

// At 15 s into the period, half the ring remains and lies right of the centre in text_faint. At 25
// s the arc takes the warning colour. At 0 s the full ring's colour averages to the centre.
TEST(CodeListFrames, RingSweepsHalfAtHalfAPeriodAndWarnsAtTheEnd) {
  const Palette& palette = palette_for(true);
  const struct {
    double into_period;
    bool right_half;  // the arc lies right of the centre only
    Color arc;
  } cases[] = {{15.0, true, palette.text_faint}, {25.0, true, palette.warning}, {0.0, false, palette.text_faint}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.into_period);
    CodesFixture f;
    f.add("Alfa", "");
    f.clock = [&] { return kPeriodStart + c.into_period; };
    f.frames(2);
    const ImRect row = f.row("Alfa")->rect;
    // The ring is taken as centred 22 points in from the row's right edge, in a 22-point box.
    // mean_x_of averages the x of the pixels of one colour there, and NaN means no such pixel was
    // found.
    const ImVec2 centre(row.Max.x - 22.0f, row.GetCenter().y);
    const ImRect ring(centre - ImVec2(11.0f, 11.0f), centre + ImVec2(11.0f, 11.0f));
    const float mean = f.harness.mean_x_of(ring, c.arc);
    ASSERT_FALSE(std::isnan(mean));
    if (c.right_half) {
      EXPECT_GT(mean, centre.x + 3.0f);
    } else {
      EXPECT_NEAR(mean, centre.x, 1.5f);
    }
  }
}

// Fourteen rows overflow the view. Selecting the last one must scroll it into view only while no
// field is being edited.
TEST(CodeListFrames, TheSelectionScrollsIntoViewUnlessAFieldIsEdited) {
  for (const bool editing : {false, true}) {
    SCOPED_TRACE(editing ? "search field focused" : "nothing focused");
    CodesFixture f;
    Uuid last;
    for (int i = 1; i <= 14; ++i) last = f.add("Conta " + std::to_string(i), "");
    f.frame();
    ASSERT_EQ(f.row("Conta 14"), nullptr) << "below the fold at first";
    if (editing) {
      f.app->focus_search = true;
      f.frames(2);
    }
    f.app->selected = last;
    f.frames(3);
    EXPECT_EQ(f.row("Conta 14") != nullptr, !editing);
  }
}

TEST(CodeListFrames, EmptyAndNoResultStates) {
  CodesFixture f;
  f.app->search = "x";
  f.frame();
  // With no accounts, the empty state shows even though the search is "x".
  EXPECT_TRUE(f.harness.has_node("Nenhum código ainda")) << "no account: the empty state, search or not";
  f.add("Alfa", "");
  f.app->search = "  zzz ";
  f.frame();
  // The no-result message quotes the search with its spaces trimmed.
  EXPECT_TRUE(f.harness.has_node("Nada encontrado para “zzz”"));
  EXPECT_TRUE(f.harness.has_node("Limpe a busca com Esc."));
  // A search of only spaces lists everything, and Enter copies the first row.
  f.add("Beta", "");
  // A search of only spaces trims to empty, so every row is listed and Enter copies the first.
  f.app->search = "  ";
  f.frame();
  EXPECT_NE(f.row("Beta"), nullptr);
  f.tap(ImGuiKey_Enter);
  ASSERT_TRUE(f.clipboard->text);
}

}  // namespace
}  // namespace vestrel::ui
