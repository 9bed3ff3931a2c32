#pragma once
// A small plain-HTTP server on 127.0.0.1 for download tests: fixed replies by path, served one
// connection at a time on a thread of its own, every connection closed after its reply.
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vestrel::test_support {

struct FileReply {
  int status = 200;
  std::string body;
  std::vector<std::string> headers;  // extra lines, "Name: value"
  // Declares this length instead of the body's own, and sends no body (a reply too large to hold).
  std::uint64_t declared_length = 0;
};

class FileServer {
 public:
  FileServer();  // listens and starts serving; throws when it cannot
  ~FileServer();
  FileServer(const FileServer&) = delete;
  FileServer& operator=(const FileServer&) = delete;

  // "http://127.0.0.1:PORT/"
  std::string base_url() const;
  void set(const std::string& path, FileReply reply);
  // How many requests asked for `path`.
  int hits(const std::string& path);

 private:
  void serve();
  void answer(int connection);

  int listener_ = -1;
  int wake_[2] = {-1, -1};
  std::uint16_t port_ = 0;
  std::mutex mutex_;
  std::map<std::string, FileReply> replies_;
  std::map<std::string, int> hits_;
  std::thread thread_;
};

}  // namespace vestrel::test_support
