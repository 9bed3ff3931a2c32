#pragma once
// Starting another program that runs on its own: never waited for, in a session of its own, its
// standard streams on /dev/null and no descriptor of ours inherited.
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace vestrel {

// The system's error when the program could not be started (a missing or non-executable file).
// The child is not reaped: the caller is about to end (the installer replaces the program).
std::error_code spawn_detached(const std::filesystem::path& program, const std::vector<std::string>& arguments);

}  // namespace vestrel
