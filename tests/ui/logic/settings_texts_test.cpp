/*
 * Checks the Portuguese texts of the settings screen. It covers the auto-lock label for each
 * minute count and the fixed order of the choices, the version row's subtitle and action for each
 * update status, the sign-out confirmation by number of unsynced changes, and the exact match the
 * delete word needs. Each test runs a table of cases through one function and compares the
 * results, with no state shared between tests.
 */
#include "ui/settings/settings_texts.hpp"

#include <gtest/gtest.h>

#include "ui/settings/auto_lock.hpp"

namespace vestrel::ui {
namespace {

TEST(AutoLockLabel, NamesEveryNumberOfMinutes) {
  struct Case {
    std::uint32_t minutes;
    std::string label;
  };
  // The cases cover zero, the singular minute, 60 becoming an hour while 120 stays in minutes, and
  // the largest uint32 value, which must print in full.
  for (const Case& c : {Case{0, "Nunca"}, Case{1, "1 minuto"}, Case{60, "1 hora"}, Case{5, "5 minutos"},
                        Case{15, "15 minutos"}, Case{30, "30 minutos"}, Case{2, "2 minutos"}, Case{120, "120 minutos"},
                        Case{1000, "1000 minutos"}, Case{4294967295u, "4294967295 minutos"}}) {
    // Streaming the minute count names the failing case in the message.
    EXPECT_EQ(auto_lock_label(c.minutes), c.label) << c.minutes;
  }
  // "Nunca" comes last although it is the smallest.
  EXPECT_EQ(kAutoLockChoices, (std::array<std::uint32_t, 6>{1, 5, 15, 30, 60, 0}));
}

TEST(VersionRow, SubtitleAndActionFollowTheUpdateStatus) {
  struct Case {
    UpdateStatus status;
    std::string subtitle;
    VersionAction action;
  };
  Manifest manifest;
  manifest.version = "1.2.0";
  // The manifest's version reaches only the Available subtitle. Every subtitle starts with the
  // running version, and the Failed reason is shown in parentheses.
  const Case cases[] = {
      {UpdateStatus::Idle{}, "Vestrel 1.0.0", VersionAction::Check},
      {UpdateStatus::Checking{}, "Vestrel 1.0.0 · Procurando…", VersionAction::Wait},
      {UpdateStatus::UpToDate{}, "Vestrel 1.0.0 · Você está na versão mais recente.", VersionAction::Check},
      {UpdateStatus::Available{manifest}, "Vestrel 1.0.0 · Versão 1.2.0 disponível.", VersionAction::Install},
      {UpdateStatus::Downloading{}, "Vestrel 1.0.0 · Baixando…", VersionAction::Wait},
      {UpdateStatus::ReadyToInstall{}, "Vestrel 1.0.0 · Pronta para instalar.", VersionAction::Install},
      {UpdateStatus::Failed{"assinatura inválida"}, "Vestrel 1.0.0 · Não deu certo agora (assinatura inválida).",
       VersionAction::Check},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(version_subtitle(c.status), c.subtitle);
    // Checking and Downloading expect Wait, Available and ReadyToInstall expect Install, and the
    // rest expect Check.
    EXPECT_EQ(version_action(c.status), c.action) << c.subtitle;
  }
}

TEST(SignOutTexts, CountTheChangesNotYetOnTheServer) {
  struct Case {
    std::uint64_t unsynced;
    std::string title;
    std::string body_start;
  };
  // Zero changes gives the plain sign-out title. Any positive count switches the title, and the
  // body uses the singular noun for 1 and the plural for 3 and 12345.
  for (const Case& c : {Case{0, "Sair desta conta?", "O cofre deste computador é apagado."},
                        Case{1, "Perder as alterações não sincronizadas?", "1 alteração ainda não chegou"},
                        Case{3, "Perder as alterações não sincronizadas?", "3 alterações ainda não chegou"},
                        Case{12345, "Perder as alterações não sincronizadas?", "12345 alterações ainda"}}) {
    const ConfirmTexts texts = sign_out_texts(c.unsynced);
    EXPECT_EQ(texts.title, c.title);
    // Only the body's start is compared, which pins the count and its noun. The whole text is
    // checked once after the loop.
    EXPECT_TRUE(texts.body.starts_with(c.body_start)) << texts.body;
  }
  EXPECT_EQ(sign_out_texts(1).body,
            "1 alteração ainda não chegou ao servidor e será perdida. Conecte-se e espere sincronizar para não perder.");
}

TEST(DeleteWord, OnlyTheExactWordConfirms) {
  struct Case {
    std::string typed;
    bool matches;
  };
  // Changed case, surrounding whitespace, a newline, a prefix, empty text and an embedded NUL all
  // fail. The length-8 constructor keeps the NUL that a plain literal would drop.
  for (const Case& c : {Case{"EXCLUIR", true}, Case{"excluir", false}, Case{"Excluir", false}, Case{" EXCLUIR", false},
                        Case{"EXCLUIR ", false}, Case{"EXCLUIR\n", false}, Case{"EXCLUI", false}, Case{"", false},
                        Case{std::string("EXCLUIR\0", 8), false}}) {
    EXPECT_EQ(delete_word_matches(c.typed), c.matches) << "\"" << c.typed << "\"";
  }
}

}  // namespace
}  // namespace vestrel::ui
