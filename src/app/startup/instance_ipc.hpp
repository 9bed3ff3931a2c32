#pragma once
// The single-instance hand-over over loopback TCP. The first instance listens on 127.0.0.1 at a
// port the system picks and writes "instance.lock" ("<port> <token>", 0600); a later start sends
// one line "<token> show" or "<token> url <link>" and ends when it reads back "ok".
//
// Limits: a request line is read up to 4,200 bytes and each connection gets 2 s in total (not per
// read), so a local client trickling an endless line can neither grow memory nor hold the only
// listener; the client caps the reply the same way. The token is compared in constant time.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "app/command_sender.hpp"
#include "app/repaint_notifier.hpp"
#include "app/shared_ui_state.hpp"
#include "app/startup/instance_line.hpp"
#include "platform/posix_file.hpp"

namespace vestrel {

inline constexpr std::string_view kInstanceLockFileName = "instance.lock";
inline constexpr std::chrono::milliseconds kInstanceConnectionBudget{2000};
// 16 random bytes as 32 lower-case hexadecimal characters.
std::string new_instance_token();

// Writes "instance.lock" (0600) with write_file_atomic; a failure is dropped.
void write_instance_lock(const std::filesystem::path& data_folder, std::uint16_t port, std::string_view token);

// Holds an exclusive flock on "instance.lock.flock" in the data folder for the process's life.
// None when another process holds it.
std::optional<UniqueFd> take_instance_flock(const std::filesystem::path& data_folder);

// Listens on 127.0.0.1 with a system-chosen port; the socket and the bound port.
struct InstanceListener {
  UniqueFd socket;
  std::uint16_t port = 0;
};
std::optional<InstanceListener> listen_for_instances();

// The second start's side: sends the request to the instance named in "instance.lock" and
// reports whether it answered "ok". Every failure is false.
bool hand_over_to_running_instance(const std::filesystem::path& data_folder, const std::optional<std::string>& link);

// Serves one accepted connection (closes it before returning): reads the line within the
// budget, acts on it and answers "ok\n".
void serve_instance_connection(UniqueFd connection, std::string_view token, SharedUi& shared,
                               const CommandSender& commands, const RepaintNotifier& repaint,
                               std::chrono::milliseconds budget = kInstanceConnectionBudget);

// The body of the "vestrel-instance" thread: accepts and serves connections one at a time, forever.
[[noreturn]] void instance_ipc_listener(UniqueFd listener, std::string token, SharedUiHandle shared,
                                        CommandSender commands, RepaintNotifier repaint);

}  // namespace vestrel
