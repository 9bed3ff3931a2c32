#include "ui/shell/sdl_files.hpp"

#include <memory>
#include <string>

#include "ui/shell/app_window.hpp"

namespace vestrel::ui {
namespace {

struct PendingDialog {
  std::function<void(SaveFileAnswer)> answer;
  std::string filter_name;
  std::string pattern;
  SDL_DialogFileFilter filter{};  // points into the two strings above; lives until the answer
};

void SDLCALL on_dialog_answer(void* userdata, const char* const* files, int filter) {
  (void)filter;
  // Takes ownership back from SDL, so the box, its strings and the callback are freed when this
  // returns.
  std::unique_ptr<PendingDialog> pending(static_cast<PendingDialog*>(userdata));
  SaveFileAnswer answer;
  // A null list means the dialog failed or could not be shown; a list whose first entry is null
  // means the user cancelled.
  if (files == nullptr) {
    answer.kind = SaveFileAnswer::Kind::Unavailable;
  } else if (files[0] == nullptr) {
    answer.kind = SaveFileAnswer::Kind::Cancelled;
  } else {
    answer.kind = SaveFileAnswer::Kind::Chosen;
    answer.path = std::filesystem::path(files[0]);
  }
  pending->answer(std::move(answer));
  AppWindow::wake();
}

// "%20"-style escaping of everything but the unreserved characters and "/".
std::string file_url(const std::filesystem::path& file) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string url = "file://";
  // Escapes each byte of the absolute path, so a space becomes %20 and '#' becomes %23, the high
  // nibble first and then the low.
  for (const unsigned char c : std::filesystem::absolute(file).string()) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '/' || c == '-' ||
        c == '_' || c == '.' || c == '~') {
      url += static_cast<char>(c);
    } else {
      url += '%';
      url += kHex[c >> 4];
      url += kHex[c & 0xF];
    }
  }
  return url;
}

}  // namespace

void SdlFiles::ask_save_path(const SaveFileRequest& request, std::function<void(SaveFileAnswer)> answer) {
  auto pending = std::make_unique<PendingDialog>(PendingDialog{std::move(answer), request.filter_name,
                                                               request.extension});
  // Set after construction so the filter points at the strings inside the heap object, which stay
  // in place until the answer.
  pending->filter = SDL_DialogFileFilter{pending->filter_name.c_str(), pending->pattern.c_str()};
  const SDL_PropertiesID props = SDL_CreateProperties();
  // Without a property set the dialog cannot be shown, so the callback gets Unavailable at once
  // and the box is freed when this returns.
  if (props == 0) {
    pending->answer(SaveFileAnswer{SaveFileAnswer::Kind::Unavailable, {}});
    return;
  }
  SDL_SetPointerProperty(props, SDL_PROP_FILE_DIALOG_FILTERS_POINTER, &pending->filter);
  SDL_SetNumberProperty(props, SDL_PROP_FILE_DIALOG_NFILTERS_NUMBER, 1);
  SDL_SetPointerProperty(props, SDL_PROP_FILE_DIALOG_WINDOW_POINTER, window_);
  SDL_SetStringProperty(props, SDL_PROP_FILE_DIALOG_LOCATION_STRING, request.file_name.c_str());
  SDL_SetStringProperty(props, SDL_PROP_FILE_DIALOG_TITLE_STRING, request.title.c_str());
  // release hands the box to SDL, which passes it back as userdata to on_dialog_answer.
  SDL_ShowFileDialogWithProperties(SDL_FILEDIALOG_SAVEFILE, &on_dialog_answer, pending.release(), props);
  SDL_DestroyProperties(props);
}

void SdlFiles::open_with_default_program(const std::filesystem::path& file) {
  (void)SDL_OpenURL(file_url(file).c_str());
}

}  // namespace vestrel::ui
