/*
 * SyncError says why a sync pass failed. Kind picks the case; store_code matters only for Store
 * and message only for Message. Each factory fills just the member its kind uses and leaves the
 * others at their defaults, so the defaulted equality compares values built the same way. The
 * constants are the fixed texts the reply readers pass to text().
 */
#pragma once
#include <string>

#include "core/vault/save_error.hpp"

namespace vestrel {

// Why a sync pass failed.
struct [[nodiscard]] SyncError {
  enum class Kind { Offline, NotAuthenticated, TooManyConflicts, SequenceGap, Store, Message };

  // A default-constructed SyncError is a Message with empty text.
  Kind kind = Kind::Message;
  SaveError store_code = SaveError::SaveFailed;  // for Store
  std::string message;                           // for Message

  static SyncError offline() { return {Kind::Offline, {}, {}}; }
  static SyncError not_authenticated() { return {Kind::NotAuthenticated, {}, {}}; }
  static SyncError too_many_conflicts() { return {Kind::TooManyConflicts, {}, {}}; }
  static SyncError sequence_gap() { return {Kind::SequenceGap, {}, {}}; }
  static SyncError store(SaveError code) { return {Kind::Store, code, {}}; }
  static SyncError text(std::string message) { return {Kind::Message, {}, std::move(message)}; }

  bool operator==(const SyncError&) const = default;
};

inline constexpr std::string_view kMalformedPullRow = "linha de pull malformada";
inline constexpr std::string_view kMalformedBlob = "blob malformado";
inline constexpr std::string_view kPushWithoutHead = "push sem head";
inline constexpr std::string_view kUnexpectedPushStatus = "status de push inesperado";

}  // namespace vestrel
