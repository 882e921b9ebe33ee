// The render's audio files, written as the render goes. Each file is first a
// temporary beside its final name and is renamed into place only when every
// file of the render is complete, so a failed render leaves no output and an
// existing file of that name untouched.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/status.h"

namespace render {

struct AudioFormat {
  enum class Container { wav, flac };
  Container container = Container::wav;
  int bits = 24; // 16 or 24 (integer), 32 (float, WAV only)
};

// A checked format from the command-line words.
vst3host::Result<AudioFormat> audioFormatFrom(const std::string& container, int bits);

// Peak and RMS over every sample of a bus, both channels together, and the
// samples a fixed-point file cannot hold (full scale and beyond).
class Levels {
public:
  void add(double sample) {
    const double a = sample < 0 ? -sample : sample;
    if (a > peak_) peak_ = a;
    if (sample >= 1.0 || sample < -1.0) ++clipped_;
    sumSquares_ += sample * sample;
    ++count_;
  }
  double peak() const { return peak_; }
  std::int64_t clipped() const { return clipped_; }
  double rms() const;
  static double toDb(double linear); // -inf for 0

private:
  double peak_ = 0.0;
  std::int64_t clipped_ = 0;
  double sumSquares_ = 0.0;
  std::int64_t count_ = 0;
};

class AudioFileSet {
public:
  struct File {
    std::string path;
    int channels = 2;
  };

  static vst3host::Result<std::unique_ptr<AudioFileSet>> create(const std::vector<File>& files,
                                                                int sampleRate, AudioFormat format);
  AudioFileSet(const AudioFileSet&) = delete;
  AudioFileSet& operator=(const AudioFileSet&) = delete;
  // Removes every temporary that was not committed.
  ~AudioFileSet();

  // Interleaved frames of one file.
  vst3host::Status write(std::size_t file, const double* frames, std::int64_t count);
  // Closes every file and renames it into place.
  vst3host::Status commit();

private:
  struct Open;
  AudioFileSet() = default;
  void discard();

  std::vector<std::unique_ptr<Open>> files_;
  bool committed_ = false;
};

} // namespace render
