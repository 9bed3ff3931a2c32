/*
 * Maps each SaveError code to the Portuguese text the screens show for that refusal.
 */
#include "core/vault/save_error.hpp"

namespace vestrel {

std::string_view save_error_text(SaveError error) {
  switch (error) {
    case SaveError::InvalidFields: return "Verifique os campos informados.";
    case SaveError::NotFound: return "Este código não existe mais.";
    case SaveError::VaultLocked: return "O Vestrel foi bloqueado.";
    case SaveError::TooLarge: return "Este código tem dados demais para salvar.";
    case SaveError::SaveFailed: return "Não foi possível salvar. Tente de novo.";
  }
  // Reached only by a value outside the five named codes; it gets the generic save-failure text.
  return "Não foi possível salvar. Tente de novo.";
}

}  // namespace vestrel
