#pragma once
// The single-instance hand-over over a Unix stream socket in the data folder. The first instance
// holds an exclusive flock on "instance.lock.flock" for its life, writes a fresh token to
// "instance.lock" (0600), listens on "instance.sock" and serves the socket from then on (also
// while its window is still being made); a later start that finds the flock taken
// connects, checks that the listener runs as this user, sends one line "<token> show" or
// "<token> url <link>" and ends when it reads back "ok". The data folder is 0700 and the listener
// refuses peers of another user, so neither side ever talks to another user's process.
//
// "ok" means that a window will show the request: a request that comes while the first instance
// is still starting is acted on at once and answered "wait", then "ok" once its window exists and
// nothing can end its start any more. A first instance whose start fails (no window, no worker
// thread) ends, and with it the connection, without "ok": the second start reports that nothing
// opened.
//
// Limits: a request line is read up to 4,200 bytes and each connection gets 2 s in total to send
// it and hear "ok" or "wait" (so a stopped first instance is told from a starting one); after
// "wait", 30 s for "ok". The listener reads up to 16 connections at once, a new one pushing out the
// oldest, so neither a trickled endless line nor idle connections can hold a real request back;
// up to 16 requests wait for the window. The token is compared in constant time.
#include <sys/types.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "app/command_sender.hpp"
#include "app/repaint_notifier.hpp"
#include "app/shared_ui_state.hpp"
#include "app/startup/instance_line.hpp"
#include "platform/posix_file.hpp"

namespace vestrel {

inline constexpr std::string_view kInstanceLockFileName = "instance.lock";
inline constexpr std::string_view kInstanceFlockFileName = "instance.lock.flock";
inline constexpr std::string_view kInstanceSocketFileName = "instance.sock";
inline constexpr std::size_t kInstanceLockFileLimit = 4096;
inline constexpr std::chrono::milliseconds kInstanceConnectionBudget{2000};
inline constexpr std::size_t kInstanceConnectionLimit = 16;
// How long a second start keeps trying to reach a first instance that may still be starting.
inline constexpr std::chrono::milliseconds kInstanceHandOverPatience{2000};
// How long a request answered "wait" waits for its "ok": the first instance is still making its
// window, which takes seconds on a slow or loaded machine.
inline constexpr std::chrono::milliseconds kInstanceAnswerPatience{30'000};

// True from the moment the first instance's window exists and its start can no longer fail (set
// by the window thread after its last step that can, read by the listener): only then is a
// request answered "ok".
using WindowOpenFlag = std::shared_ptr<const std::atomic<bool>>;

// 16 random bytes as 32 lower-case hexadecimal characters.
std::string new_instance_token();

// Writes "instance.lock" (0600): the token alone, without a line end, through a temporary file of
// this call's own (write_file_through_fresh_tmp), so nothing planted in the folder keeps it from
// being written.
[[nodiscard]] std::expected<void, std::error_code> write_instance_lock(const std::filesystem::path& data_folder,
                                                                       std::string_view token);

// The exclusive flock on "instance.lock.flock", taken without waiting.
struct InstanceFlock {
  enum class State {
    Taken,          // this process is the first instance and keeps `fd` open for its life
    HeldElsewhere,  // another process of this user runs the program
    Unavailable,    // the file cannot be opened or locked (`error`): no instance can be told from none
  };
  State state = State::Unavailable;
  UniqueFd fd;
  std::error_code error;  // why, when Unavailable
};
InstanceFlock take_instance_flock(const std::filesystem::path& data_folder);

// Listens on "instance.sock" in the data folder (non-blocking). Call only while holding the flock:
// the socket file an earlier instance left behind is removed first. Anything else at the name is
// left as it is and refused (EISDIR for a folder, EEXIST for any other kind of file); otherwise the
// error of the socket that could not be made, bound or put to listen.
[[nodiscard]] std::expected<UniqueFd, std::error_code> listen_for_instances(const std::filesystem::path& data_folder);

enum class HandOverError {
  NotListening,  // nothing accepted a connection on "instance.sock"
  OtherUser,     // the listener runs as another user; nothing was sent
  NoToken,       // "instance.lock" is missing, not a small regular file, or empty
  NoAnswer,      // the request was refused or not answered within 2 s, or "wait" was not followed
                 // by "ok" within 30 s (or before the first instance ended: no window was made)
};
std::string_view hand_over_error_text(HandOverError error);

// The second start's side: sends the request (show, or the sign-in link) to the instance listening
// in the data folder, whose process must run as `owner`. A listener that is not there yet is tried
// again every 100 ms for `patience`; the error is the last attempt's.
std::expected<void, HandOverError> hand_over_to_running_instance(
    const std::filesystem::path& data_folder, const std::optional<std::string>& link,
    std::chrono::milliseconds patience = kInstanceHandOverPatience, uid_t owner = ::geteuid());

// The first instance's side: accepts connections from processes of `owner` and serves them side
// by side. A line with the right token sets show_requested, hands a link to the worker, asks for a
// repaint and is answered "ok\n" once `window_open` is set (until then it is answered "wait\n"
// and its connection waits, up to `answer_wait`, closed without "ok" when that runs out); anything
// else is closed without reply.
class InstanceServer {
 public:
  struct Limits {
    std::chrono::milliseconds budget = kInstanceConnectionBudget;  // per connection, to send its line
    std::size_t connections = kInstanceConnectionLimit;            // read at once, and waiting for "ok"
    std::chrono::milliseconds answer_wait = kInstanceAnswerPatience;
    uid_t owner = ::geteuid();
  };

  InstanceServer(UniqueFd listener, std::string token, SharedUiHandle shared, CommandSender commands,
                 RepaintNotifier repaint, WindowOpenFlag window_open, Limits limits);

  // Waits up to `wait` (less when a connection's time runs out first, and at most 50 ms while a
  // request waits for the window) and handles what is ready: new connections, lines, expired
  // connections, the answers that waited for the window.
  void serve_once(std::chrono::milliseconds wait);

 private:
  using Clock = std::chrono::steady_clock;
  struct Connection {
    UniqueFd fd;
    Clock::time_point deadline;
    std::string line;
  };

  void accept_new(Clock::time_point now);
  // Reads what arrived; true when the connection is done with here (answered, waiting for the
  // window, refused or broken).
  bool read_from(Connection& connection, Clock::time_point now);
  // read_from, where a request that cannot be handled (out of memory, say) ends its connection
  // unanswered instead of the listener.
  bool read_or_drop(Connection& connection, Clock::time_point now);
  // Whether the line is a request, acted on.
  bool act_on(std::string_view line);
  // "ok" now when the window exists, otherwise the connection waits for it.
  void answer_or_wait(UniqueFd fd, Clock::time_point now);
  // Answers the waiting connections once the window exists, and closes those whose wait ran out.
  void settle_waiting(Clock::time_point now);

  UniqueFd listener_;
  std::string token_;
  SharedUiHandle shared_;
  CommandSender commands_;
  RepaintNotifier repaint_;
  WindowOpenFlag window_open_;
  Limits limits_;
  std::vector<Connection> open_;     // being read, in the order accepted
  std::vector<Connection> waiting_;  // acted on, waiting for the window to answer "ok"
};

// The body of the "vestrel-instance" thread: an InstanceServer with the default limits, forever.
// A round that fails (out of memory) is followed by a short pause and the next one. Returns only
// when the server cannot be made, said on stderr (the listening socket is closed: a second start
// then finds nobody listening and says so).
void instance_ipc_listener(UniqueFd listener, std::string token, SharedUiHandle shared, CommandSender commands,
                           RepaintNotifier repaint, WindowOpenFlag window_open);

// Starts the detached "vestrel-instance" thread; false (and the listener closed) when the thread
// cannot be started.
bool start_instance_listener(UniqueFd listener, std::string token, SharedUiHandle shared, CommandSender commands,
                             RepaintNotifier repaint, WindowOpenFlag window_open);

}  // namespace vestrel
