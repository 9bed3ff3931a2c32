#pragma once
// The records of the self-update: the manifest the maker publishes beside each installer, and the
// update's state as the settings page shows it (SharedUiState::update).
#include <expected>
#include <string>
#include <string_view>
#include <variant>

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
  static std::expected<Manifest, JsonError> read_json_value(const Json& value);

  bool operator==(const Manifest&) const = default;
};

struct UpdateStatus {
  struct Idle {};
  struct Checking {};
  struct UpToDate {};
  struct Available { Manifest manifest; };
  struct Downloading {};
  struct ReadyToInstall {};  // the worker keeps the installer's path
  struct Failed { std::string error; };

  using Value = std::variant<Idle, Checking, UpToDate, Available, Downloading, ReadyToInstall, Failed>;
  Value value;

  UpdateStatus() = default;
  template <class Status>
    requires std::is_constructible_v<Value, Status&&> && (!std::is_same_v<std::remove_cvref_t<Status>, UpdateStatus>)
  UpdateStatus(Status&& status) : value(std::forward<Status>(status)) {}

  template <class Status>
  bool is() const {
    return std::holds_alternative<Status>(value);
  }
};

}  // namespace vestrel
