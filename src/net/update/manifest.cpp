#include "net/update/manifest.hpp"
#include "core/json/record_table.hpp"

namespace vestrel {

namespace {

// The record's members in field order (the array form's order); the first four are required.
constexpr std::array<Field<Manifest>, 5> kManifestFields = {
    string_field<&Manifest::version>("version"), string_field<&Manifest::url>("url"),
    string_field<&Manifest::sha256>("sha256"), string_field<&Manifest::signature>("signature"),
    string_field<&Manifest::notes>("notes", Absent::Default)};

}  // namespace

std::expected<Manifest, JsonError> Manifest::read_json_value(const Json& value) {
  return read_table<Manifest>(value, type_label, kManifestFields);
}

}  // namespace vestrel
