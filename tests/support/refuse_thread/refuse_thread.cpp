// A test-only LD_PRELOAD library: pthread_create fails with EAGAIN, as when the system has no
// room for another thread, when it is called (through any number of frames) from one function of
// the program. VESTREL_REFUSE_THREAD_FROM names that function's code as "<start>:<size>", both in
// hexadecimal as `nm --print-size` prints them for the executable. VESTREL_REFUSE_THREAD_AFTER_MS
// makes the refused call take that long first, as on a loaded machine, so that what the program's
// other threads do meanwhile shows. Every other call, and every call when the function is not
// given or not understood, creates the thread.
#include <dlfcn.h>
#include <execinfo.h>
#include <link.h>
#include <pthread.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <thread>

namespace {

struct CodeRange {
  std::uintptr_t begin = 0;
  std::uintptr_t end = 0;
};

// Where the executable was loaded (0 unless it is position-independent): the first object listed.
std::uintptr_t executable_load_bias() {
  std::uintptr_t bias = 0;
  dl_iterate_phdr(
      [](dl_phdr_info* info, std::size_t, void* data) {
        *static_cast<std::uintptr_t*>(data) = info->dlpi_addr;
        return 1;
      },
      &bias);
  return bias;
}

std::optional<CodeRange> refused_range() {
  const char* text = std::getenv("VESTREL_REFUSE_THREAD_FROM");
  if (text == nullptr) return std::nullopt;
  unsigned long long start = 0;
  unsigned long long size = 0;
  if (std::sscanf(text, "%llx:%llx", &start, &size) != 2 || size == 0) return std::nullopt;
  const std::uintptr_t begin = executable_load_bias() + static_cast<std::uintptr_t>(start);
  return CodeRange{begin, begin + static_cast<std::uintptr_t>(size)};
}

bool called_from(const CodeRange& range) {
  void* frames[64];
  const int count = backtrace(frames, 64);
  for (int i = 0; i < count; ++i) {
    const auto address = reinterpret_cast<std::uintptr_t>(frames[i]);
    if (address > range.begin && address <= range.end) return true;  // return addresses follow their calls
  }
  return false;
}

using CreateFunction = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);

}  // namespace

extern "C" __attribute__((visibility("default"))) int pthread_create(pthread_t* thread, const pthread_attr_t* attributes,
                                                                     void* (*start)(void*), void* argument) {
  static const std::optional<CodeRange> range = refused_range();
  static const auto real = reinterpret_cast<CreateFunction>(dlsym(RTLD_NEXT, "pthread_create"));
  if (range && called_from(*range)) {
    if (const char* pause = std::getenv("VESTREL_REFUSE_THREAD_AFTER_MS")) {
      std::this_thread::sleep_for(std::chrono::milliseconds(std::strtol(pause, nullptr, 10)));
    }
    return EAGAIN;
  }
  return real(thread, attributes, start, argument);
}
