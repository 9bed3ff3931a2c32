#include "core/store/vault_file.hpp"

#include <cerrno>

#include "platform/posix_file.hpp"

namespace vestrel {

VaultFile::VaultFile(std::optional<std::filesystem::path> path, Data data, FileSync sync)
    : path_(std::move(path)), sync_(sync), data_(std::move(data)) {}

std::expected<void, std::error_code> VaultFile::Lock::commit(Data next) {
  if (auto saved = file_->save(next); !saved) return saved;
  file_->data_ = std::move(next);
  return {};
}

std::expected<std::shared_ptr<VaultFile>, VaultLoadError> VaultFile::load(const std::filesystem::path& data_folder,
                                                                           FileSync sync) {
  std::filesystem::path path = data_folder / kVaultFileName;
  auto content = read_whole_file(path);
  if (!content) {
    if (content.error() == std::errc::no_such_file_or_directory) {
      return std::make_shared<VaultFile>(std::move(path), Data{}, sync);
    }
    return std::unexpected(VaultLoadError{VaultLoadError::Kind::Read, content.error(), {}});
  }
  auto data = Data::read_json_text(*content);
  if (!data) return std::unexpected(VaultLoadError{VaultLoadError::Kind::Parse, {}, data.error().description});
  return std::make_shared<VaultFile>(std::move(path), std::move(*data), sync);
}

std::expected<void, std::error_code> VaultFile::save(const Data& data) const {
  if (!path_) return {};
  return write_file_atomic(*path_, data.to_json(), sync_);
}

void VaultFile::save_wrapped_vault_keys(const WrappedVaultKeys& keys) {
  std::string text;
  WrappedVaultKeys::write_json(keys, text);
  auto hold = lock();
  Data next = hold.data();
  next.meta.insert_or_assign(std::string(kWrappedVaultKeysMetaKey), std::move(text));
  (void)hold.commit(std::move(next));
}

std::optional<WrappedVaultKeys> VaultFile::load_wrapped_vault_keys() {
  auto hold = lock();
  const auto found = hold.data().meta.find(std::string(kWrappedVaultKeysMetaKey));
  if (found == hold.data().meta.end()) return std::nullopt;
  auto keys = WrappedVaultKeys::read_json_text(found->second);
  if (!keys) return std::nullopt;
  return std::move(*keys);
}

}  // namespace vestrel
