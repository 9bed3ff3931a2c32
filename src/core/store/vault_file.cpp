#include "core/store/vault_file.hpp"

#include <algorithm>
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

std::expected<void, std::error_code> VaultFile::Lock::commit_appended(std::vector<Row> rows) {
  std::vector<Row>& events = file_->data_.events;
  const std::size_t before = events.size();
  if (events.capacity() < before + rows.size()) {
    // The only step that may throw before the rows are in; grown by half at least, so one row at
    // a time does not move every stored row each time.
    events.reserve(std::max(before + rows.size(), before + before / 2));
  }
  for (Row& row : rows) events.push_back(std::move(row));
  // The rows sit in the held Data only while it is saved (under the mutex, so nobody sees them),
  // and leave it again unless the save succeeded.
  std::expected<void, std::error_code> saved;
  try {
    saved = file_->save(file_->data_);
  } catch (...) {
    events.erase(events.begin() + static_cast<std::ptrdiff_t>(before), events.end());
    throw;
  }
  if (!saved) events.erase(events.begin() + static_cast<std::ptrdiff_t>(before), events.end());
  return saved;
}

VaultFile::Lock::EditOutcome VaultFile::Lock::commit_seq_edit(const std::function<bool(Data&)>& change) {
  Data& data = file_->data_;
  // What such a change may touch, so it can be put back.
  const std::int64_t head_seq = data.head_seq;
  const std::size_t rows = data.events.size();
  std::vector<std::optional<std::int64_t>> seqs(rows);
  for (std::size_t i = 0; i < rows; ++i) seqs[i] = data.events[i].seq;
  const auto undo = [&] {
    data.head_seq = head_seq;
    data.events.erase(data.events.begin() + static_cast<std::ptrdiff_t>(rows), data.events.end());
    for (std::size_t i = 0; i < rows; ++i) data.events[i].seq = seqs[i];
  };
  try {
    if (!change(data)) {
      undo();
      return EditOutcome::Refused;
    }
    if (!file_->save(data)) {
      undo();
      return EditOutcome::SaveFailed;
    }
  } catch (...) {
    undo();
    throw;
  }
  return EditOutcome::Saved;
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
  // The rows keep their text in the file's (one read, no copy) for the next save.
  auto data = Data::read_json_text(std::make_shared<const std::string>(std::move(*content)));
  if (!data) return std::unexpected(VaultLoadError{VaultLoadError::Kind::Parse, {}, data.error().description});
  return std::make_shared<VaultFile>(std::move(path), std::move(*data), sync);
}

std::expected<void, std::error_code> VaultFile::save(const Data& data) const {
  if (!path_) return {};
  return write_file_atomic(*path_, *data.to_json_keeping_rows(), sync_);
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
