#pragma once
// What a start-up helper made on a thread of its own while the window was made (the window's icon,
// the tray): its result, or why it failed. Such a failure is no reason to end the program: it goes
// on without that piece.
#include <exception>
#include <expected>
#include <future>
#include <string>

namespace vestrel {

// The task's result, or the text of the exception it ended with. When no thread could be started
// for it (`task` not valid), `make_here` makes the result on this thread, with the same care.
template <typename T, typename MakeHere>
std::expected<T, std::string> side_task_result(std::future<T>& task, MakeHere&& make_here) {
  try {
    if (task.valid()) return task.get();
    return make_here();
  } catch (const std::exception& e) {
    return std::unexpected(std::string(e.what()));
  } catch (...) {
    return std::unexpected(std::string("erro desconhecido"));
  }
}

}  // namespace vestrel
