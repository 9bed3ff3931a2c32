#pragma once
// The outcome of a local account change made from the window, and the toast it turns into.
#include <optional>
#include <string_view>

#include "core/vault/save_error.hpp"

namespace vestrel::ui {

class SaveOutcome {
 public:
  enum class Kind { Saved, Failed, NoVault };
  static SaveOutcome saved() { return SaveOutcome(Kind::Saved, SaveError::SaveFailed); }
  static SaveOutcome failed(SaveError error) { return SaveOutcome(Kind::Failed, error); }
  static SaveOutcome no_vault() { return SaveOutcome(Kind::NoVault, SaveError::SaveFailed); }

  [[nodiscard]] Kind kind() const { return kind_; }
  [[nodiscard]] SaveError error() const { return error_; }  // only for Kind::Failed

 private:
  SaveOutcome(Kind kind, SaveError error) : kind_(kind), error_(error) {}
  Kind kind_;
  SaveError error_;
};

// The toast text to post for an outcome: the failure's words, the caller's success text when
// it is not empty; none for NoVault or an empty success text.
[[nodiscard]] std::optional<std::string_view> save_result_toast(const SaveOutcome& outcome,
                                                                std::string_view success_text);

}  // namespace vestrel::ui
