#include "core/text/nfc.hpp"

#include <unicode/unorm2.h>
#include <unicode/ustring.h>

#include <vector>

namespace vestrel {
namespace {
using SecretUtf16 = std::vector<UChar, ZeroingAllocator<UChar>>;
}

std::optional<SecretBytes> normalize_nfc_secret(std::string_view utf8) {
  UErrorCode status = U_ZERO_ERROR;
  const UNormalizer2* nfc = unorm2_getNFCInstance(&status);
  if (U_FAILURE(status)) return std::nullopt;

  // Every buffer is sized once up front, so no partial copy is ever freed without wiping.
  SecretUtf16 utf16(utf8.size() + 1);
  int32_t utf16_len = 0;
  u_strFromUTF8WithSub(utf16.data(), static_cast<int32_t>(utf16.size()), &utf16_len, utf8.data(),
                       static_cast<int32_t>(utf8.size()), 0xFFFD, nullptr, &status);
  if (U_FAILURE(status)) return std::nullopt;

  // Composition never lengthens beyond three times the input in UTF-16 units.
  SecretUtf16 normalized(static_cast<std::size_t>(utf16_len) * 3 + 1);
  const int32_t normalized_len = unorm2_normalize(nfc, utf16.data(), utf16_len, normalized.data(),
                                                  static_cast<int32_t>(normalized.size()), &status);
  if (U_FAILURE(status)) return std::nullopt;

  SecretBytes out(static_cast<std::size_t>(normalized_len) * 3 + 1);
  int32_t out_len = 0;
  u_strToUTF8(reinterpret_cast<char*>(out.data()), static_cast<int32_t>(out.size()), &out_len, normalized.data(),
              normalized_len, &status);
  if (U_FAILURE(status)) return std::nullopt;
  out.resize(static_cast<std::size_t>(out_len));
  return out;
}

}  // namespace vestrel
