/*
 * Turns a SaveOutcome into optional toast text: nothing for NoVault or an empty success text, the
 * error's words on failure, otherwise the caller's text.
 */
#include "ui/mod/save_result.hpp"

namespace vestrel::ui {

std::optional<std::string_view> save_result_toast(const SaveOutcome& outcome, std::string_view success_text) {
  switch (outcome.kind()) {
    case SaveOutcome::Kind::NoVault: return std::nullopt;
    case SaveOutcome::Kind::Failed: return save_error_text(outcome.error());
    case SaveOutcome::Kind::Saved:
      if (success_text.empty()) return std::nullopt;
      return success_text;
  }
  return std::nullopt;
}

}  // namespace vestrel::ui
