#pragma once
// The sign-in e-mails the stand-in "sends": kept for tests and printed on its console.
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vestrel::devbackend {

struct SentEmail {
  std::string to;
  std::string code;  // the six-digit code
  std::string link;  // the sign-in link as the program receives it, or empty without PKCE
};

class Mailbox {
 public:
  explicit Mailbox(bool print) : print_(print) {}
  void send(SentEmail email);
  std::optional<SentEmail> last_to(std::string_view address) const;
  std::size_t count() const;

 private:
  bool print_;
  mutable std::mutex mutex_;
  std::vector<SentEmail> sent_;
};

}  // namespace vestrel::devbackend
