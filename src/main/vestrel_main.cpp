// The program's entry: the command line, the single-instance hand-over, the instance listener
// thread (serving from before the window exists), then the window with its application object and
// the worker thread.
//
// The process is not dumpable and writes no core file (vault keys and codes live in its memory).
// It ends with _Exit after the window loop: the worker and listener threads are never joined, so
// static destructors must not run under them.
#include <SDL3/SDL_misc.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <functional>
#include <future>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "app/clipboard/copied_code_slot.hpp"
#include "base/shown_text.hpp"
#include "app/command_channel.hpp"
#include "app/settings.hpp"
#include "app/shared_ui_state.hpp"
#include "app/startup/arguments.hpp"
#include "app/startup/instance_ipc.hpp"
#include "app/startup/side_task.hpp"
#include "app/startup/timing_overrides.hpp"
#include "app/loop/worker_thread.hpp"
#include "platform/autostart_entry.hpp"
#include "core/import/image_file.hpp"
#include "platform/data_dir.hpp"
#include "ui/mod/desktop_app.hpp"
#include "ui/shell/app_window.hpp"
#include "ui/shell/desktop_theme.hpp"
#include "ui/shell/idle_time.hpp"
#include "ui/shell/program_icon.hpp"
#include "ui/shell/sdl_clipboard.hpp"
#include "ui/shell/sdl_sheet_reads.hpp"
#include "ui/shell/sdl_files.hpp"
#include "ui/shell/tray.hpp"
#include "ui/shell/window_loop.hpp"
#include "ui/toolkit/fonts.hpp"

namespace {

using namespace vestrel;
using Clock = std::chrono::steady_clock;

void keep_secrets_out_of_core_files() {
  ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
  const rlimit none{0, 0};
  ::setrlimit(RLIMIT_CORE, &none);
}

bool valid_utf8(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto c = static_cast<unsigned char>(text[i]);
    std::size_t extra = 0;
    char32_t cp = 0;
    if (c < 0x80) {
      ++i;
      continue;
    } else if ((c & 0xE0) == 0xC0) {
      extra = 1;
      cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      extra = 2;
      cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      extra = 3;
      cp = c & 0x07;
    } else {
      return false;
    }
    if (i + extra >= text.size()) return false;
    for (std::size_t k = 1; k <= extra; ++k) {
      const auto d = static_cast<unsigned char>(text[i + k]);
      if ((d & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (d & 0x3F);
    }
    if ((extra == 1 && cp < 0x80) || (extra == 2 && cp < 0x800) || (extra == 3 && cp < 0x10000) || cp > 0x10FFFF ||
        (cp >= 0xD800 && cp <= 0xDFFF)) {
      return false;
    }
    i += extra + 1;
  }
  return true;
}

// With the flock taken or unavailable: the first instance's listening socket and the token in
// "instance.lock", or none when this window cannot serve a second start, said on stderr: the
// flock could not be taken (no second start would look for a listener), or something else sits
// at "instance.sock".
struct FirstInstance {
  UniqueFd socket;
  std::string token;
};
std::optional<FirstInstance> listen_as_first_instance(const std::filesystem::path& folder, const InstanceFlock& lock) {
  if (lock.state != InstanceFlock::State::Taken) {
    std::fprintf(stderr,
                 "não foi possível travar %s (%s); outras inicializações do Vestrel abrirão janelas próprias "
                 "sobre os mesmos dados\n",
                 shown_text((folder / kInstanceFlockFileName).native()).c_str(), lock.error.message().c_str());
    return std::nullopt;
  }
  // The token is on disk before anyone can connect, so a connected client reads the current one.
  // A failed write is not fatal: a second start then reports that it could not hand over.
  std::string token = new_instance_token();
  (void)write_instance_lock(folder, token);
  auto socket = listen_for_instances(folder);
  if (!socket) {
    std::fprintf(stderr,
                 "não foi possível escutar em %s (%s); esta janela abre sem atender a outras inicializações "
                 "do Vestrel\n",
                 shown_text((folder / kInstanceSocketFileName).native()).c_str(), socket.error().message().c_str());
    return std::nullopt;
  }
  return FirstInstance{std::move(*socket), std::move(token)};
}

[[noreturn]] void finish(int status) {
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(status);
}

// The command line, the single-instance hand-over, the window with its application object and
// threads, then the window loop; always ends the process through finish.
int app_main(int argc, char** argv) {
  const auto started = Clock::now();
  keep_secrets_out_of_core_files();

  // An argument that is not UTF-8 is ignored: it can be neither "--hidden" nor a link.
  std::vector<std::string_view> arguments;
  for (int i = 1; i < argc; ++i) {
    if (valid_utf8(argv[i])) arguments.emplace_back(argv[i]);
  }
  const StartArguments start = parse_start_arguments(arguments);
  // With --startup-timing, where the time before the first frame goes.
  const auto mark = [&](const char* step) {
    if (!start.startup_timing) return;
    const std::chrono::duration<double, std::milli> elapsed = Clock::now() - started;
    timespec cpu{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu);
    std::fprintf(stderr, "vestrel: %s %.1f ms after start (%.1f ms of CPU)\n", step, elapsed.count(),
                 cpu.tv_sec * 1e3 + cpu.tv_nsec / 1e6);
  };

  const auto folder = data_dir();
  if (!folder) {
    // The lines above say why the folder is not used and what to do.
    std::fprintf(stderr, "Error: o Vestrel não abre sem uma pasta de dados que possa usar; nenhuma janela foi aberta\n");
    return 1;
  }
  // One window per data folder: two would overwrite each other's "vault.json". Only a process of
  // this user holding the flock runs the program; the request goes to it, or nowhere.
  const InstanceFlock instance_lock = take_instance_flock(*folder);
  if (instance_lock.state == InstanceFlock::State::HeldElsewhere) {
    const auto handed = hand_over_to_running_instance(*folder, start.deep_link);
    if (handed) finish(0);
    std::fprintf(stderr,
                 "Error: outra instância do Vestrel usa %s, mas não recebeu o pedido (%s); nenhuma janela foi aberta\n",
                 shown_text(folder->native()).c_str(), hand_over_error_text(handed.error()).data());
    finish(1);
  }
  auto listener = listen_as_first_instance(*folder, instance_lock);

  // The state, the worker's channel and the repaint are there before the window, so a second
  // start is served from the moment the socket listens: its request waits in them for the window,
  // and its "ok" for the start to be past its last step that can fail (a start that fails before
  // ends it unanswered). A repaint before then has no window loop to wake; the first frame reads
  // the request.
  auto window_open = std::make_shared<std::atomic<bool>>(false);
  const RepaintNotifier repaint([window_open] {
    if (window_open->load(std::memory_order_acquire)) ui::AppWindow::wake();
  });
  auto shared = std::make_shared<SharedUi>(load_settings_file(*folder));
  auto [commands, receiver] = make_command_channel();
  commands.send(WorkerCommand{WorkerCommand::ResumeSession{}});
  // Without the listener thread a second start opens nothing; this window goes on.
  if (listener) {
    (void)start_instance_listener(std::move(listener->socket), std::move(listener->token), shared, commands, repaint,
                                  window_open);
  }
  mark("instance lock and listener");

  // While the window and its GL context are made: the atlas is built (the toolkit context comes
  // after it, see FontBuild::InBackground), and the icons are decoded and the tray made.
  const auto decode_icon = [](std::span<const std::uint8_t> file) -> std::optional<Picture> {
    auto icon = decode_image_file(file);
    if (!icon || icon->width() != icon->height()) return std::nullopt;
    return std::move(*icon);
  };
  const auto make_tray = [shared, repaint, &decode_icon]() -> std::unique_ptr<ui::Tray> {
    const auto image = decode_icon(kVestrelIcon32());
    return image ? ui::Tray::create(image->rgba(), static_cast<int>(image->width()), shared, repaint) : nullptr;
  };
  std::future<std::optional<Picture>> window_icon;
  std::future<std::unique_ptr<ui::Tray>> tray_made;
  try {
    window_icon = std::async(std::launch::async, decode_icon, kVestrelIcon256());
    tray_made = std::async(std::launch::async, make_tray);
  } catch (const std::system_error&) {
    // No thread: done here below.
  }
  ui::Fonts fonts(ui::FontBuild::InBackground);
  std::optional<ui::Ui> toolkit;
  const auto make_toolkit = [&]() -> ui::Ui& {
    if (!toolkit) {
      // The builder's failure (out of memory, say) comes back here.
      try {
        fonts.wait();
      } catch (const std::exception& e) {
        std::fprintf(stderr, "Error: não foi possível preparar as fontes (%s)\n", e.what());
        finish(1);
      }
      mark("fonts");
      toolkit.emplace(fonts);
    }
    return *toolkit;
  };
  ui::WindowOptions options;
  options.visible = !start.start_hidden;
  std::string error;
  auto window = ui::AppWindow::open(make_toolkit, options, ui::Renderer::OpenGl3, error);
  if (!window) {
    std::fprintf(stderr, "OpenGL 3.3 indisponível (%s); usando OpenGL\n", error.c_str());
    auto fallback = ui::AppWindow::open(make_toolkit, options, ui::Renderer::OpenGl2, error);
    if (!fallback) {
      std::fprintf(stderr, "Error: %s\n", error.c_str());
      finish(1);
    }
    window.emplace(std::move(*fallback));
  }

  mark("window");
  // A helper that failed (out of memory, say) leaves the window without its icon, or the program
  // without its tray icon; the program goes on.
  const auto icon = side_task_result(window_icon, [&] { return decode_icon(kVestrelIcon256()); });
  if (!icon) {
    std::fprintf(stderr, "não foi possível decodificar o ícone da janela (%s); a janela segue sem ele\n",
                 icon.error().c_str());
  } else if (*icon) {
    window->set_icon((*icon)->rgba(), static_cast<int>((*icon)->width()));
  }
  mark("window icon");
  ui::Ui& ui = make_toolkit();
  const TimingOverrides timings = timing_overrides_from_environment();
  for (const std::string& pair : timings.ignored) {
    std::fprintf(stderr, "%s: ignored %s\n", kTestTimingsVariable.data(), shown_text(pair).c_str());
  }
  WorkerTimings worker_timings;
  if (timings.sync_period) worker_timings.sync_period = *timings.sync_period;
  if (timings.realtime_pause) worker_timings.realtime.pause_between_runs = *timings.realtime_pause;

  if (auto started = start_worker_thread(shared, commands, repaint, std::move(receiver), worker_timings); !started) {
    std::fprintf(stderr, "thread do trabalhador: %s\n", started.error().message().c_str());
    finish(1);
  }
  mark("worker");
  auto made = side_task_result(tray_made, make_tray);
  if (!made) {
    std::fprintf(stderr, "não foi possível criar o ícone da bandeja (%s); o Vestrel segue sem ele\n",
                 made.error().c_str());
  }
  std::unique_ptr<ui::Tray> tray = made ? std::move(*made) : nullptr;
  mark("tray");
  if (start.deep_link) commands.send(WorkerCommand{WorkerCommand::HandleAuthCallback{*start.deep_link}});
  if (start.start_hidden) window->hide();

  ui::DesktopAppParts parts;
  parts.shared = shared;
  parts.commands = commands;
  parts.copied = std::make_shared<CopiedCodeSlot>(std::make_shared<ui::SdlClipboard>());
  parts.tray_icon = tray != nullptr;
  if (timings.clipboard_clear) parts.clipboard_clear_delay = *timings.clipboard_clear;
  if (timings.auto_lock_minute) parts.auto_lock_minute = *timings.auto_lock_minute;
  parts.idle = ui::desktop_idle_seconds;
  parts.window = &*window;
  parts.system_theme = ui::desktop_system_theme;
  SDL_Window* handle = window->handle();
  parts.title_bar = [handle](bool dark) { ui::set_title_bar_variant(handle, dark); };
  parts.add_sheet = ui::desktop_add_sheet_services(handle, &ui::AppWindow::wake);
  parts.start_with_session = StartWithSession::for_this_user();
  parts.save_settings = [folder = *folder](const Settings& settings) { (void)write_settings_file(settings, folder); };
  parts.open_url = [](std::string_view address) { (void)SDL_OpenURL(std::string(address).c_str()); };
  parts.files = std::make_shared<ui::SdlFiles>(handle);
  ui::DesktopApp app(std::move(parts));
  mark("application object");

  std::function<void()> first_frame_drawn;
  if (start.startup_timing) {
    first_frame_drawn = [started] {
      const std::chrono::duration<double, std::milli> elapsed = Clock::now() - started;
      timespec cpu{};
      ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu);
      std::fprintf(stderr, "vestrel: first frame drawn %.1f ms after start (%.1f ms of CPU)\n", elapsed.count(),
                   cpu.tv_sec * 1e3 + cpu.tv_nsec / 1e6);
    };
  }
  // Nothing from here on ends the start: a second start may now hear "ok", and a repaint wakes
  // the loop.
  window_open->store(true, std::memory_order_release);
  ui::run_window_loop(*window, app, ui, first_frame_drawn);
  app.on_exit();
  finish(0);
}

}  // namespace

int main(int argc, char** argv) { return app_main(argc, argv); }
