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
#include "platform/posix_file.hpp"

namespace vestrel {

inline constexpr std::string_view kInstanceLockFileName = "instance.lock";
inline constexpr std::size_t kInstanceLineLimit = 4200;
inline constexpr std::size_t kInstanceLinkLimit = 4095;
inline constexpr std::chrono::milliseconds kInstanceConnectionBudget{2000};

struct InstanceShow {};
struct InstanceUrl {
  std::string link;
};
using InstanceRequest = std::variant<InstanceShow, InstanceUrl>;

// The request in one line (without its "\n"), or none when it must be refused without reply:
// a wrong token, no blank, an unknown or empty command, "url" with no rest or a rest over 4,095
// bytes. White space is trimmed at the end only.
std::optional<InstanceRequest> parse_instance_request(std::string_view line, std::string_view token);

struct InstanceAddress {
  std::uint16_t port = 0;
  std::string token;
};
// "instance.lock"'s text: trimmed at both ends, split at the first blank; the port is an unsigned
// 16-bit decimal with an optional leading "+".
std::optional<InstanceAddress> parse_instance_lock(std::string_view text);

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
