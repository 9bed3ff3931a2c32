/*
 * Stores sent sign-in e-mails for tests under a mutex and, if asked, prints each one to stdout.
 */
#include "devbackend/mailbox.hpp"

#include <iostream>

namespace vestrel::devbackend {

void Mailbox::send(SentEmail email) {
  if (print_) {
    std::cout << "[vestrel-devbackend] e-mail para " << email.to << ": código " << email.code;
    if (!email.link.empty()) std::cout << ", link " << email.link;
    std::cout << std::endl;
  }
  // Printing happens before the lock is taken, so console output never holds up readers.
  std::lock_guard hold(mutex_);
  sent_.push_back(std::move(email));
}

std::optional<SentEmail> Mailbox::last_to(std::string_view address) const {
  std::lock_guard hold(mutex_);
  // The search goes from newest to oldest, so it returns the latest e-mail to that address.
  for (auto it = sent_.rbegin(); it != sent_.rend(); ++it) {
    if (it->to == address) return *it;
  }
  return std::nullopt;
}

std::size_t Mailbox::count() const {
  std::lock_guard hold(mutex_);
  return sent_.size();
}

}  // namespace vestrel::devbackend
