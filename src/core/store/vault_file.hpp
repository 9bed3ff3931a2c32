#pragma once
// "vault.json" and the shared holder of its content. Every change follows one protocol: under
// the mutex, copy the held Data, change the copy, save it, and put it in place only when the save
// succeeded, so memory never runs ahead of the file.
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "core/crypto/vault_keys.hpp"
#include "core/store/vault_data.hpp"
#include "core/store/write_file_atomic.hpp"

namespace vestrel {

inline constexpr std::string_view kVaultFileName = "vault.json";

struct [[nodiscard]] VaultLoadError {
  enum class Kind { Read, Parse } kind;
  std::error_code read_error;  // for Read
  std::string description;     // for Parse: the reader's description
};

class VaultFile {
 public:
  // Holds the VaultFile's mutex for as long as it lives. The held Data can be read, and
  // replaced only through commit, which saves first.
  class Lock {
   public:
    const Data& data() const { return file_->data_; }
    // Saves `next` and, only when that succeeded, puts it in place of the held Data.
    [[nodiscard]] std::expected<void, std::error_code> commit(Data next);
    // The same for the held Data with `rows` appended, without copying the held Data: saves it
    // and, only when that succeeded, keeps the rows in the held Data.
    [[nodiscard]] std::expected<void, std::error_code> commit_appended(std::vector<Row> rows);

    // For changes of a large log that only give rows their seq, move head_seq and append rows
    // (the sync steps), without copying the held Data: `change` edits the held Data in place
    // and returns whether it went through; the edit is then saved, and undone when the change
    // did not go through, the save failed or the change threw.
    enum class EditOutcome { Refused, Saved, SaveFailed };
    EditOutcome commit_seq_edit(const std::function<bool(Data&)>& change);

   private:
    friend class VaultFile;
    explicit Lock(VaultFile& file) : file_(&file), hold_(file.mutex_) {}
    VaultFile* file_;
    std::unique_lock<std::mutex> hold_;
  };

  // A holder without a path keeps its Data in memory only: saving it writes nothing.
  explicit VaultFile(std::optional<std::filesystem::path> path = std::nullopt, Data data = {},
                     FileSync sync = FileSync::Durable);
  VaultFile(const VaultFile&) = delete;
  VaultFile& operator=(const VaultFile&) = delete;

  // Reads "vault.json" in `data_folder` in one go. A missing file gives the empty Data (the
  // first save creates the file); any other read error or a file that does not parse fails,
  // and the file is left as it is.
  [[nodiscard]] static std::expected<std::shared_ptr<VaultFile>, VaultLoadError> load(const std::filesystem::path& data_folder,
                                                                         FileSync sync = FileSync::Durable);

  // Writes `data` as compact JSON through write_file_atomic when there is a path. Does not
  // touch the held Data; writers use Lock::commit.
  [[nodiscard]] std::expected<void, std::error_code> save(const Data& data) const;

  Lock lock() { return Lock(*this); }

  // Caches the keys in meta "wrapped_vault_keys" through the change protocol; a failed save
  // keeps the earlier meta and is not reported.
  void save_wrapped_vault_keys(const WrappedVaultKeys& keys);
  // The cached keys; none when absent or when the cached text does not read.
  std::optional<WrappedVaultKeys> load_wrapped_vault_keys();

  const std::optional<std::filesystem::path>& path() const { return path_; }

 private:
  std::optional<std::filesystem::path> path_;
  FileSync sync_;
  std::mutex mutex_;
  Data data_;
};

}  // namespace vestrel
