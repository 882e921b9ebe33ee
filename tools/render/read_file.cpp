#include "render/read_file.h"

#include <filesystem>
#include <fstream>
#include <iterator>

namespace render {

vst3host::Result<std::vector<std::uint8_t>> readWholeFile(const std::string& path,
                                                          const std::string& what) {
  std::error_code error;
  if (!std::filesystem::exists(path, error)) {
    return vst3host::Status::fail(what + " " + path + " does not exist");
  }
  if (!std::filesystem::is_regular_file(path, error)) {
    return vst3host::Status::fail(what + " " + path + " is not a file");
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) return vst3host::Status::fail("cannot open " + what + " " + path);
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                  std::istreambuf_iterator<char>());
  if (in.bad()) return vst3host::Status::fail("cannot read " + what + " " + path);
  return bytes;
}

} // namespace render
