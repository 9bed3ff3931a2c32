#pragma once
// The records of the self-update: the manifest the maker publishes beside each installer, and the
// update's state as the settings page shows it (SharedUiState::update).
#include <string>
#include <variant>

#include "net/update/manifest.hpp"  // Manifest lives with the updater

namespace vestrel {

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
