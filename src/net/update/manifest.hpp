#pragma once
// The update manifest: the JSON document that the maker publishes beside each installer.
#include <expected>
#include <string>
#include <string_view>

#include "core/json/strict_json.hpp"

namespace vestrel {

struct Manifest {
  std::string version;    // read by the updater's version parser
  std::string url;        // the installer's address; must begin with the download address
  std::string sha256;     // hexadecimal, either letter case
  std::string signature;  // standard Base64 of the 64-byte Ed25519 signature
  std::string notes;      // empty when missing

  static constexpr std::string_view type_label = "struct Manifest";

  // An object (unknown members skipped, none repeated, the first four required) or an array in
  // field order.
  [[nodiscard]] static std::expected<Manifest, JsonError> read_json_value(const Json& value);

  bool operator==(const Manifest&) const = default;
};

}  // namespace vestrel
