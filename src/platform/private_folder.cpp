#include "platform/private_folder.hpp"

#include <algorithm>
#include <array>

namespace vestrel {
namespace {

// The random part of the fresh temporary names: 16 lower-case hexadecimal digits.
constexpr std::size_t kRandomTagLength = 16;

bool is_random_tag(std::string_view text) {
  return text.size() == kRandomTagLength &&
         std::ranges::all_of(text, [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// `prefix`, the random tag, then `suffix`.
bool is_tagged(std::string_view name, std::string_view prefix, std::string_view suffix) {
  if (name.size() != prefix.size() + kRandomTagLength + suffix.size()) return false;
  if (!name.starts_with(prefix) || !name.ends_with(suffix)) return false;
  return is_random_tag(name.substr(prefix.size(), kRandomTagLength));
}

// The start-up's lock, its flock file and socket; "instance.tmp", where an earlier writer of
// "instance.lock" put its bytes first; and the temporary siblings through which "vault.json",
// "session.bin" and "settings.json" are written.
constexpr std::array<std::string_view, 7> kDataFolderRuntimeNames = {
    "instance.lock", "instance.lock.flock", "instance.sock", "instance.tmp", "vault.tmp", "session.tmp", "settings.tmp",
};

bool is_data_folder_runtime_name(std::string_view name) {
  // ".vestrel-<tag>.tmp": the fresh temporary file through which "instance.lock" is written.
  return std::ranges::find(kDataFolderRuntimeNames, name) != kDataFolderRuntimeNames.end() ||
         is_tagged(name, ".vestrel-", ".tmp");
}

// "device.key.<tag>": the fresh file a new key is written to before it is linked to its name.
bool is_key_folder_runtime_name(std::string_view name) { return is_tagged(name, "device.key.", ""); }

// ".<installer>.<tag>.part": an installer being downloaded, renamed to "<installer>" when whole.
bool is_update_folder_runtime_name(std::string_view name) {
  constexpr std::string_view suffix = ".part";
  constexpr std::size_t tag_and_suffix = 1 + kRandomTagLength + suffix.size();  // ".<tag>.part"
  if (name.size() <= 1 + tag_and_suffix || !name.starts_with('.')) return false;
  const std::string_view tail = name.substr(name.size() - tag_and_suffix);
  return tail.front() == '.' && is_tagged(tail.substr(1), "", suffix);
}

}  // namespace

std::string_view folder_label(PrivateFolder folder) {
  switch (folder) {
    case PrivateFolder::Data: return "pasta de dados";
    case PrivateFolder::Key: return "pasta da chave";
    case PrivateFolder::Update: return "pasta de atualizações";
  }
  return "pasta";
}

bool is_runtime_name(PrivateFolder folder, std::string_view name) {
  switch (folder) {
    case PrivateFolder::Data: return is_data_folder_runtime_name(name);
    case PrivateFolder::Key: return is_key_folder_runtime_name(name);
    case PrivateFolder::Update: return is_update_folder_runtime_name(name);
  }
  return false;
}

}  // namespace vestrel
