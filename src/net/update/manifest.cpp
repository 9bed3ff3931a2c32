#include "net/update/manifest.hpp"

namespace vestrel {

std::expected<Manifest, JsonError> Manifest::read_json_value(const Json& value) {
  static constexpr MemberSpec kMembers[] = {
      {"version"}, {"url"}, {"sha256"}, {"signature"}, {"notes", Absent::Default}};
  const auto members = read_record(value, type_label, kMembers);
  if (!members) return std::unexpected(members.error());
  Manifest out;
  std::string* const fields[] = {&out.version, &out.url, &out.sha256, &out.signature, &out.notes};
  for (std::size_t i = 0; i < std::size(kMembers); ++i) {
    const Json* member = (*members)[i];
    if (member == nullptr) continue;
    auto text = json_string(*member, kMembers[i].name, type_label);
    if (!text) return std::unexpected(text.error());
    *fields[i] = std::move(*text);
  }
  return out;
}

}  // namespace vestrel
