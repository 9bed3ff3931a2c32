#include <gtest/gtest.h>

#include <string>

#include "app/settings.hpp"
#include "app/startup/instance_ipc.hpp"
#include "core/store/session_file.hpp"
#include "core/store/vault_file.hpp"
#include "core/store/write_file_atomic.hpp"
#include "platform/private_folder.hpp"

namespace vestrel {
namespace {

// The names the data folder's writers use, against the list of names at which another user's
// entry may be removed from a loose data folder: the instance files and the temporary files go,
// the user's data files never do.
TEST(DataFolderNames, OnlyTheInstanceFilesAndTheWritersTemporaryFilesAreRuntimeNames) {
  const std::string_view data_files[] = {kVaultFileName, kSessionFileName, kSettingsFileName};
  for (const std::string_view name : data_files) {
    EXPECT_FALSE(is_runtime_name(PrivateFolder::Data, name)) << name;
    const std::string tmp = temporary_sibling(std::filesystem::path("/d") / name).filename().string();
    EXPECT_TRUE(is_runtime_name(PrivateFolder::Data, tmp)) << tmp;
  }
  const std::string_view instance_files[] = {kInstanceLockFileName, kInstanceFlockFileName, kInstanceSocketFileName};
  for (const std::string_view name : instance_files) EXPECT_TRUE(is_runtime_name(PrivateFolder::Data, name)) << name;
  // The fixed temporary name of an earlier writer of "instance.lock".
  const std::string earlier_lock_tmp =
      temporary_sibling(std::filesystem::path("/d") / kInstanceLockFileName).filename().string();
  EXPECT_TRUE(is_runtime_name(PrivateFolder::Data, earlier_lock_tmp)) << earlier_lock_tmp;
}

}  // namespace
}  // namespace vestrel
