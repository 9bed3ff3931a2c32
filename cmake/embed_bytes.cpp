// Build tool: writes a C++ source defining `std::span<const unsigned char> vestrel::SYMBOL()` over
// the bytes of a file, so data files are compiled into the program (GCC 12 has no #embed).
// Usage: vestrel_embed_bytes INPUT SYMBOL OUTPUT
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s INPUT SYMBOL OUTPUT\n", argv[0]);
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "embed_bytes: cannot read %s\n", argv[1]);
    return 1;
  }
  const std::vector<unsigned char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  std::string text = "// Generated from " + std::string(argv[1]) + "; do not edit.\n#include <span>\n";
  text += "namespace vestrel {\nnamespace {\nalignas(16) const unsigned char kBytes[] = {";
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i % 24 == 0) text += "\n";
    text += std::to_string(bytes[i]);
    text += ',';
  }
  text += "\n};\n}  // namespace\nstd::span<const unsigned char> " + std::string(argv[2]) +
          "() { return {kBytes, sizeof kBytes}; }\n}  // namespace vestrel\n";
  const std::string tmp = std::string(argv[3]) + ".tmp";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out.flush()) {
      std::fprintf(stderr, "embed_bytes: cannot write %s\n", tmp.c_str());
      return 1;
    }
  }
  return std::rename(tmp.c_str(), argv[3]) == 0 ? 0 : 1;
}
