/*
 * Builds the settings texts that depend on state. A visitor maps each update status to a sentence,
 * which is appended to the version line only when it is not empty. version_action sorts statuses
 * into the three offers of the version row. sign_out_texts picks between two dialogs by the count
 * of unsynced changes, and delete_word_matches compares bytes exactly.
 */
#include "ui/settings/settings_texts.hpp"

#include <variant>

#include "base/version.hpp"

namespace vestrel::ui {
namespace {

// std::visit needs an overload for every alternative of the status variant. Idle returns an empty
// text, which version_subtitle treats as having no suffix.
struct StatusText {
  std::string operator()(const UpdateStatus::Idle&) const { return {}; }
  std::string operator()(const UpdateStatus::Checking&) const { return "Procurando…"; }
  std::string operator()(const UpdateStatus::UpToDate&) const { return "Você está na versão mais recente."; }
  std::string operator()(const UpdateStatus::Available& a) const {
    return "Versão " + a.manifest.version + " disponível.";
  }
  std::string operator()(const UpdateStatus::Downloading&) const { return "Baixando…"; }
  std::string operator()(const UpdateStatus::ReadyToInstall&) const { return "Pronta para instalar."; }
  std::string operator()(const UpdateStatus::Failed& f) const { return "Não deu certo agora (" + f.error + ")."; }
};

}  // namespace

std::string version_subtitle(const UpdateStatus& status) {
  std::string subtitle = "Vestrel " + std::string(kVestrelVersion);
  const std::string text = std::visit(StatusText{}, status.value);
  // The separator is added only with a text, so Idle gives the bare version line.
  if (!text.empty()) subtitle += " · " + text;
  return subtitle;
}

VersionAction version_action(const UpdateStatus& status) {
  if (status.is<UpdateStatus::Checking>() || status.is<UpdateStatus::Downloading>()) return VersionAction::Wait;
  if (status.is<UpdateStatus::Available>() || status.is<UpdateStatus::ReadyToInstall>()) return VersionAction::Install;
  // Every other status, including Idle, UpToDate and Failed, offers a new check.
  return VersionAction::Check;
}

ConfirmTexts sign_out_texts(std::uint64_t unsynced) {
  // With nothing pending, the dialog only warns that the local vault is erased.
  if (unsynced == 0) {
    return {"Sair desta conta?",
            "O cofre deste computador é apagado. Seus códigos continuam na sua conta e voltam quando você entrar de "
            "novo."};
  }
  // The singular is used only for 1, so 1 gives "1 alteração" and 3 gives "3 alterações".
  return {"Perder as alterações não sincronizadas?",
          std::to_string(unsynced) + (unsynced == 1 ? " alteração" : " alterações") +
              " ainda não chegou ao servidor e será perdida. Conecte-se e espere sincronizar para não perder."};
}

// Spaces or lower case make this false.
bool delete_word_matches(std::string_view typed) { return typed == kDeleteConfirmWord; }

}  // namespace vestrel::ui
