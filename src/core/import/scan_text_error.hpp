#pragma once
// Why a scanned or pasted text did not become an account, with the message the add sheet shows.
#include <string_view>

namespace vestrel {

enum class [[nodiscard]] ScanTextError {
  NotTwoFactor,
  CounterBased,
  InvalidSecret,
  UnsupportedParameters,
  UnreadableExport,
};

constexpr std::string_view scan_text_error_message(ScanTextError error) {
  switch (error) {
    case ScanTextError::NotTwoFactor: return "Este QR não é um código de 2FA.";
    case ScanTextError::CounterBased: return "Códigos por contador (HOTP) não são suportados.";
    case ScanTextError::InvalidSecret: return "O segredo deste código é inválido.";
    case ScanTextError::UnsupportedParameters: return "Este código usa parâmetros não suportados.";
    case ScanTextError::UnreadableExport: return "Não foi possível ler este QR de exportação.";
  }
  return "Este QR não é um código de 2FA.";
}

}  // namespace vestrel
