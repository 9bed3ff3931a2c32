#pragma once
// Watching what the program's own heap gets back: linking this file replaces the global
// operator new and delete of the test program (plain malloc and free underneath), and while a
// FreedTextWatch lives every block handed to operator delete is searched for any piece of its text
// first (see secret_pieces.hpp).
#include <string_view>

namespace vestrel::test_support {

class FreedTextWatch {
 public:
  explicit FreedTextWatch(std::string_view text);  // at most 255 bytes
  FreedTextWatch(const FreedTextWatch&) = delete;
  FreedTextWatch& operator=(const FreedTextWatch&) = delete;
  ~FreedTextWatch();

  // How many blocks freed since the watch began still held a piece of the text.
  [[nodiscard]] int dirty_frees() const;
};

}  // namespace vestrel::test_support
