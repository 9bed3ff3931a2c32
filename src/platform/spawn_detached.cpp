/*
 * Starts a program through posix_spawn and returns without waiting for it. The child reads its
 * standard input from /dev/null and writes its output and errors there, every descriptor from 3 up
 * is closed, and it runs in a new session. The two helper structs set up the spawn objects when
 * constructed and destroy them only when that setup succeeded.
 */
#include "platform/spawn_detached.hpp"

#include <fcntl.h>
#include <spawn.h>

#include <cerrno>

extern char** environ;

namespace vestrel {
namespace {

struct FileActions {
  posix_spawn_file_actions_t actions;
  int status = posix_spawn_file_actions_init(&actions);
  ~FileActions() {
    if (status == 0) posix_spawn_file_actions_destroy(&actions);
  }
};

struct Attributes {
  posix_spawnattr_t attributes;
  int status = posix_spawnattr_init(&attributes);
  ~Attributes() {
    if (status == 0) posix_spawnattr_destroy(&attributes);
  }
};

}  // namespace

std::error_code spawn_detached(const std::filesystem::path& program, const std::vector<std::string>& arguments) {
  FileActions files;
  Attributes attributes;
  if (files.status != 0) return {files.status, std::generic_category()};
  if (attributes.status != 0) return {attributes.status, std::generic_category()};
  int status = 0;
  // Stops at the first failure, which is returned as the error.
  for (int fd = 0; fd < 3 && status == 0; ++fd) {
    status = posix_spawn_file_actions_addopen(&files.actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
  }
  // Every descriptor the program opens is close-on-exec already; this closes any that is not.
  if (status == 0) status = posix_spawn_file_actions_addclosefrom_np(&files.actions, 3);
  if (status == 0) status = posix_spawnattr_setflags(&attributes.attributes, POSIX_SPAWN_SETSID);
  if (status != 0) return {status, std::generic_category()};

  std::vector<std::string> owned;
  owned.reserve(arguments.size() + 1);
  // argv[0] is the program's path; owned keeps the strings alive while argv points into them.
  owned.push_back(program.string());
  owned.insert(owned.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (auto& argument : owned) argv.push_back(argument.data());
  argv.push_back(nullptr);
  pid_t child = 0;
  // posix_spawn, not posix_spawnp: the path is used as given, without a PATH search.
  status = posix_spawn(&child, owned.front().c_str(), &files.actions, &attributes.attributes, argv.data(), environ);
  if (status != 0) return {status, std::generic_category()};
  return {};
}

}  // namespace vestrel
