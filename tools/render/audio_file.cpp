/*
 * Writes rendered audio to WAV or FLAC files through libsndfile without touching the targets until
 * everything succeeds. AudioFileSet::create opens a hidden temporary beside each target. write
 * appends interleaved frames to one file, and commit closes every file before renaming each into
 * place. Destroying an uncommitted set closes and deletes the temporaries. The file also checks
 * format choices and turns level sums into RMS and decibels.
 */
#include "render/audio_file.h"

#include "render/interrupt_cleanup.h"

#include <sndfile.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>

namespace render {

using vst3host::Result;
using vst3host::Status;

// Of the allowed depths, 32 bits is written as float (see sndfileFormat), which FLAC cannot hold.
// So "wav" with 32 passes, and "flac" with 32 fails.
Result<AudioFormat> audioFormatFrom(const std::string& container, int bits) {
  AudioFormat format;
  if (container == "wav") {
    format.container = AudioFormat::Container::wav;
  } else if (container == "flac") {
    format.container = AudioFormat::Container::flac;
  } else {
    return Status::fail("unknown audio format \"" + container + "\" (wav or flac)");
  }
  if (bits != 16 && bits != 24 && bits != 32) {
    return Status::fail("bit depth " + std::to_string(bits) + " is not 16, 24 or 32");
  }
  if (bits == 32 && format.container == AudioFormat::Container::flac) {
    return Status::fail("FLAC holds 16 or 24 bits, not 32");
  }
  format.bits = bits;
  return format;
}

double Levels::rms() const {
  // With no samples this gives 0 rather than dividing by zero.
  return count_ > 0 ? std::sqrt(sumSquares_ / count_) : 0.0;
}

double Levels::toDb(double linear) {
  // For example, 0.5 gives about -6.02 dB; 0 or less gives minus infinity.
  return linear > 0.0 ? 20.0 * std::log10(linear) : -std::numeric_limits<double>::infinity();
}

struct AudioFileSet::Open {
  std::string finalPath;
  std::string temporaryPath;
  std::unique_ptr<InterruptCleanup> cleanup; // of the temporary
  SNDFILE* sound = nullptr;
  int channels = 2;
};

namespace {

int sndfileFormat(AudioFormat f) {
  int format = f.container == AudioFormat::Container::wav ? SF_FORMAT_WAV : SF_FORMAT_FLAC;
  // 32 bits reaches the float branch only for WAV, because audioFormatFrom rejects 32-bit FLAC.
  if (f.bits == 16) return format | SF_FORMAT_PCM_16;
  if (f.bits == 24) return format | SF_FORMAT_PCM_24;
  return format | SF_FORMAT_FLOAT;
}

} // namespace

// Stops at the first failing file; the partly built set is then destroyed, and its destructor
// deletes the temporaries already opened.
Result<std::unique_ptr<AudioFileSet>> AudioFileSet::create(const std::vector<File>& files,
                                                           int sampleRate, AudioFormat format) {
  std::unique_ptr<AudioFileSet> set(new AudioFileSet());
  for (const File& file : files) {
    namespace fs = std::filesystem;
    std::error_code error;
    // The error_code overloads don't throw; a check that fails counts as "not a folder".
    if (fs::is_directory(file.path, error)) {
      return Status::fail("output " + file.path + " is a folder");
    }
    const fs::path target(file.path);
    fs::path folder = target.parent_path();
    if (folder.empty()) folder = ".";
    if (!fs::is_directory(folder, error)) {
      return Status::fail("output folder " + folder.string() + " does not exist");
    }
    auto open = std::make_unique<Open>();
    open->finalPath = file.path;
    open->channels = file.channels;
    // The hidden name is "." plus the target's name plus six X's, in the same folder, so the final
    // rename stays on one filesystem. mkstemp replaces the X's in place, so pattern then holds the
    // real path.
    std::string hidden(1, '.');
    hidden.append(target.filename().string()).append(".XXXXXX");
    std::string pattern = (folder / hidden).string();
    const int fd = mkstemp(pattern.data());
    if (fd < 0) {
      return Status::fail("cannot write into " + folder.string() + ": " + std::strerror(errno));
    }
    open->temporaryPath = pattern;
    open->cleanup = std::make_unique<InterruptCleanup>(pattern);
    // mkstemp makes the file private; the result should look like any other file.
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);
    SF_INFO info{};
    info.samplerate = sampleRate;
    info.channels = file.channels;
    info.format = sndfileFormat(format);
    // SF_TRUE lets libsndfile close fd when the file is closed.
    open->sound = sf_open_fd(fd, SFM_WRITE, &info, SF_TRUE);
    if (open->sound == nullptr) {
      // The open error is read before close and unlink can change it.
      const std::string why = sf_strerror(nullptr);
      close(fd);
      unlink(open->temporaryPath.c_str());
      return Status::fail("cannot write " + file.path + ": " + why);
    }
    // Out-of-range samples clip instead of wrapping round.
    sf_command(open->sound, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    set->files_.push_back(std::move(open));
  }
  return set;
}

AudioFileSet::~AudioFileSet() {
  if (!committed_) discard();
}

void AudioFileSet::discard() {
  for (auto& file : files_) {
    if (file->sound) sf_close(file->sound);
    file->sound = nullptr;
    unlink(file->temporaryPath.c_str());
  }
}

Status AudioFileSet::write(std::size_t file, const double* frames, std::int64_t count) {
  Open& open = *files_.at(file);
  // count is in frames of open.channels interleaved samples; a short write is reported as a
  // failure.
  if (sf_writef_double(open.sound, frames, count) != count) {
    return Status::fail("cannot write " + open.finalPath + ": " + sf_strerror(open.sound));
  }
  return Status::ok();
}

// Every file is closed before any is renamed, so a close failure leaves all targets untouched.
Status AudioFileSet::commit() {
  for (auto& file : files_) {
    const int closed = sf_close(file->sound);
    file->sound = nullptr;
    if (closed != 0) {
      discard();
      return Status::fail("cannot finish " + file->finalPath + ": " + sf_error_number(closed));
    }
  }
  for (auto& file : files_) {
    if (std::rename(file->temporaryPath.c_str(), file->finalPath.c_str()) != 0) {
      const std::string why = std::strerror(errno);
      discard();
      return Status::fail("cannot rename into " + file->finalPath + ": " + why);
    }
    // Clearing the path means a later discard cannot delete a file that has already been moved
    // into place. If a later rename fails, the files renamed so far stay where they are.
    file->temporaryPath.clear();
  }
  committed_ = true;
  return Status::ok();
}

} // namespace render
