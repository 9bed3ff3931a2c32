#pragma once
// The sheet open over the main view, and the states of the edit sheet and the delete
// confirmation. A sheet lives in DesktopApp::sheet from the action that opens it until it closes
// (its own answer, the backdrop, Escape, locking, or the phase leaving the code list).
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "core/uuid/uuid.hpp"
#include "ui/add/add_sheet_state.hpp"

namespace vestrel {
struct Account;
}

namespace vestrel::ui {

// The edit sheet ("Editar código"): the form's texts as typed, kept while the sheet is open.
struct EditSheetState {
  std::string issuer;                // "Serviço"
  std::string label;                 // "Conta"
  std::string sites;                 // "Sites"
  std::optional<std::string> error;  // the last validation message, under the fields
  Uuid account_id;

  // The account's texts as stored; its sites normalised and joined with ", ".
  [[nodiscard]] static EditSheetState from_account(const Account& account);
};

// The delete confirmation ("Apagar este código?").
struct ConfirmDelete {
  std::string name;  // the account's display name when the confirmation opened; may be empty
  Uuid account_id;
};

struct OpenSheet {
  using Edit = EditSheetState;
  using ConfirmDelete = vestrel::ui::ConfirmDelete;
  // The add sheet's state is large and holds the scan slot: it keeps its own heap block.
  using Add = std::unique_ptr<AddSheetState>;

  std::variant<Edit, ConfirmDelete, Add> value;

  // Tells the kinds apart for the modal sheet (a new kind is measured before it is shown).
  [[nodiscard]] int kind() const { return static_cast<int>(value.index()); }
  template <class Kind>
  [[nodiscard]] bool is() const {
    return std::holds_alternative<Kind>(value);
  }
};

}  // namespace vestrel::ui
