#include "base/random.hpp"

#include "base/sodium_init.hpp"

namespace vestrel {

void fill_random(std::span<std::uint8_t> out) {
  ensure_sodium();
  randombytes_buf(out.data(), out.size());
}

}  // namespace vestrel
