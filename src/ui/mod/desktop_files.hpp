#pragma once
// What the window asks of the desktop's files: the native save dialog and opening a file with its
// default program (SDL on the desktop; a recorder in tests).
//
// The dialog never runs inside the frame's hold of SharedUiState: asking returns at once, the
// answer arrives later on any thread, and the window acts on it in a later frame.
#include <filesystem>
#include <functional>
#include <string>

namespace vestrel::ui {

struct SaveFileRequest {
  std::string title;
  std::string file_name;    // the suggested name
  std::string filter_name;  // one named filter
  std::string extension;    // without the dot
};

struct SaveFileAnswer {
  enum class Kind { Chosen, Cancelled, Unavailable };  // Unavailable: no dialog could be shown
  Kind kind = Kind::Cancelled;
  std::filesystem::path path;  // Chosen only
};

class DesktopFiles {
 public:
  virtual ~DesktopFiles() = default;
  // Shows the save dialog and returns at once; `answer` runs exactly once, on any thread.
  virtual void ask_save_path(const SaveFileRequest& request, std::function<void(SaveFileAnswer)> answer) = 0;
  // Failures are ignored.
  virtual void open_with_default_program(const std::filesystem::path& file) = 0;
};

}  // namespace vestrel::ui
