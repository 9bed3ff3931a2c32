/*
 * Reads the machine identity from the first of two system files that gives non-blank text.
 */
#include "platform/machine_id.hpp"

#include <fstream>
#include <iterator>

namespace vestrel {
namespace {

std::string trimmed(std::string text) {
  const auto is_space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  while (!text.empty() && is_space(text.back())) text.pop_back();
  std::size_t start = 0;
  while (start < text.size() && is_space(text[start])) ++start;
  return text.substr(start);
}

}  // namespace

std::string machine_id() {
  for (const char* path : {"/etc/machine-id", "/var/lib/dbus/machine-id"}) {
    std::ifstream in(path, std::ios::binary);
    if (!in) continue;
    std::string text = trimmed(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
    // A file that is present but blank after trimming falls through to the next path; when both
    // fail, the result is an empty string.
    if (!text.empty()) return text;
  }
  return {};
}

}  // namespace vestrel
