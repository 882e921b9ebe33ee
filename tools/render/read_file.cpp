/*
 * Reads a whole file into memory after checking that the path exists and is a regular file. Writes
 * one by filling a hidden temporary in the same folder, flushing it to disk and renaming it over
 * the target. Each failure becomes a Status whose message carries the caller's role word and the
 * path. On the write side, every failure after the temporary is created unlinks it, and an
 * InterruptCleanup holding its path lives for the span of the write.
 */
#include "render/read_file.h"

#include "render/interrupt_cleanup.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace render {

vst3host::Result<std::vector<std::uint8_t>> readWholeFile(const std::string& path,
                                                          const std::string& what) {
  std::error_code error;
  // With the error_code overload, a path whose status cannot be read also returns false, so it is
  // reported as not existing rather than throwing.
  if (!std::filesystem::exists(path, error)) {
    return vst3host::Status::fail(what + " " + path + " does not exist");
  }
  if (!std::filesystem::is_regular_file(path, error)) {
    return vst3host::Status::fail(what + " " + path + " is not a file");
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) return vst3host::Status::fail("cannot open " + what + " " + path);
  // istreambuf_iterator copies every byte unformatted, whitespace included. The extra parentheses
  // keep this from parsing as a function declaration.
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                  std::istreambuf_iterator<char>());
  // Reaching end of file only sets eofbit, so bad() is the one sign of a real read error here.
  if (in.bad()) return vst3host::Status::fail("cannot read " + what + " " + path);
  return bytes;
}

vst3host::Status writeWholeFile(const std::string& path, const std::vector<std::uint8_t>& bytes,
                                const std::string& what) {
  namespace fs = std::filesystem;
  std::error_code error;
  if (fs::is_directory(path, error))
    return vst3host::Status::fail(what + " " + path + " is a folder");
  fs::path folder = fs::path(path).parent_path();
  // A bare file name has an empty parent; "." makes the temporary land in the current folder
  // beside it.
  if (folder.empty()) folder = ".";
  if (!fs::is_directory(folder, error)) {
    return vst3host::Status::fail("folder " + folder.string() + " of " + what + " " + path +
                                  " does not exist");
  }
  // Hidden beside the file; built by appending, which GCC 12 does not misread.
  std::string hidden(1, '.');
  hidden.append(fs::path(path).filename().string()).append(".XXXXXX");
  std::string temporary = (folder / hidden).string();
  // mkstemp rewrites the six X's in place, so `temporary` holds the created name afterwards. The
  // file is opened exclusively and with owner-only permissions.
  const int fd = mkstemp(temporary.data());
  // errno is copied before close and unlink can overwrite it, so the message names the first
  // failure.
  const auto failed = [&](const char* doing) {
    const std::string why = std::strerror(errno);
    if (fd >= 0) {
      close(fd);
      unlink(temporary.c_str());
    }
    return vst3host::Status::fail(std::string("cannot ") + doing + " " + what + " " + path + ": " +
                                  why);
  };
  if (fd < 0) return failed("write");
  const InterruptCleanup cleanup(temporary);
  // The mask can only be read by setting it, so it is set to 0 and restored at once. A mask of 022
  // gives mode 0644 below.
  const mode_t mask = umask(0);
  umask(mask);
  fchmod(fd, 0666 & ~mask);
  std::size_t done = 0;
  // write may store fewer bytes than asked. The loop resumes from `done`, retries after a signal,
  // and treats a zero-byte write as failure so it cannot spin forever.
  while (done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return failed("write");
    done += static_cast<std::size_t>(n);
  }
  // The data reaches the disk before the rename, so the name never points at a half-written file.
  if (fsync(fd) != 0) return failed("write");
  if (close(fd) != 0) {
    const std::string why = std::strerror(errno);
    unlink(temporary.c_str());
    return vst3host::Status::fail("cannot write " + what + " " + path + ": " + why);
  }
  // The temporary sits in the target's own folder, so rename replaces the old file in one step.
  if (std::rename(temporary.c_str(), path.c_str()) != 0) {
    const std::string why = std::strerror(errno);
    unlink(temporary.c_str());
    return vst3host::Status::fail("cannot write " + what + " " + path + ": " + why);
  }
  return vst3host::Status::ok();
}

} // namespace render
