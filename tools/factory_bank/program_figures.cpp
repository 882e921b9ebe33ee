/*
 * Renders a score on a freshly opened session set to one program and turns the Total bus into
 * figures. play opens the session at 48 kHz with every bus, applies the program, and passes each
 * rendered block to a sink. The sink keeps each bus's peak and feeds bus 0's stereo frames to a
 * Meter. Meter gathers per-sample sums into 100 ms blocks, 10 ms envelope steps and whole-render
 * totals, and works out loudness, brightness, correlation and rise from them afterwards.
 * measureNotes, measureChord and measurePhrase build their scores with strike and read the Meter
 * each in their own way.
 */
#include "factory_bank/program_figures.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "render/score.h"
#include "render/session.h"

namespace factory {

namespace {

using vst3host::Result;
using vst3host::Status;

// The K-weighting coefficients below are the 48 kHz set, so the render rate has to match them.
constexpr int kRate = 48000;
// Passed to the session as the tail limit of each render.
constexpr double kReleaseSeconds = 1.5;

// One biquad section, direct form I.
struct Biquad {
  double b0, b1, b2, a1, a2;
  double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
  double process(double x) {
    // The two previous inputs and outputs start at zero, so each filter starts from silence.
    const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
    x2 = x1;
    x1 = x;
    y2 = y1;
    y1 = y;
    return y;
  }
};

// The K-weighting of loudness meters at 48 kHz: a high shelf for the head's
// effect, then a high-pass below the bass.
struct KWeighting {
  Biquad shelf{1.53512485958697, -2.69169618940638, 1.19839281085285, -1.69065929318241,
               0.73248077421585};
  Biquad highPass{1.0, -2.0, 1.0, -1.99004745483398, 0.99007225036621};
  double process(double x) { return highPass.process(shelf.process(x)); }
};

// Zero power maps to -200 dB instead of minus infinity, so maxima, differences and printed figures
// stay finite.
double decibels(double power) {
  return power > 0.0 ? 10.0 * std::log10(power) : -200.0;
}

class Meter {
public:
  // Each sample feeds several sums at once: K-weighted power for the loudness blocks, raw and
  // first-difference energy for brightness, 10 ms envelope power, and the left, right and cross
  // sums for correlation.
  void add(double left, double right) {
    peak_ = std::max({peak_, std::abs(left), std::abs(right)});
    const double l = weightLeft_.process(left), r = weightRight_.process(right);
    block_ += l * l + r * r;
    // The difference is taken against the previous sample, which starts at 0, so the first
    // sample's difference is the sample itself.
    const double dl = left - lastLeft_, dr = right - lastRight_;
    blockEnergy_ += left * left + right * right;
    blockDifference_ += dl * dl + dr * dr;
    envelope_ += left * left + right * right;
    if (++inEnvelope_ == kEnvelopeBlock) {
      envelopeLevels_.push_back(decibels(envelope_ / kEnvelopeBlock));
      envelope_ = 0.0;
      inEnvelope_ = 0;
    }
    // A block is 4800 samples at 48 kHz. A final partial block is never stored, so it counts in
    // neither level nor loudness.
    if (++inBlock_ == kBlock) {
      blocks_.push_back(block_);
      brightness_.push_back(decibels(blockDifference_) - decibels(blockEnergy_));
      block_ = blockEnergy_ = blockDifference_ = 0.0;
      inBlock_ = 0;
    }
    energy_ += left * left + right * right;
    differenceEnergy_ += dl * dl + dr * dr;
    lastLeft_ = left;
    lastRight_ = right;
    crossEnergy_ += left * right;
    leftEnergy_ += left * left;
    rightEnergy_ += right * right;
  }

  Recording recording() const {
    Recording r;
    r.figures = figures();
    // The LUFS offset of -0.691 dB is applied to each block's mean K-weighted power.
    for (double block : blocks_) r.level.push_back(-0.691 + decibels(block / kBlock));
    r.brightness = brightness_;
    return r;
  }

  ChordFigures figures() const {
    ChordFigures f;
    f.peakDb = 20.0 * std::log10(std::max(peak_, 1e-10));
    // Momentary loudness: 400 ms windows, a new one every 100 ms.
    double loudest = 0.0;
    // With fewer than four blocks the window shrinks to the blocks there are. With none, loudest
    // stays 0 and loudness comes out at -200.691.
    const std::size_t window = std::min<std::size_t>(kWindowBlocks, blocks_.size());
    // Windows slide one 100 ms block at a time: 31 blocks give 28 windows.
    for (std::size_t i = 0; window > 0 && i + window <= blocks_.size(); ++i) {
      double sum = 0.0;
      for (std::size_t k = i; k < i + window; ++k) sum += blocks_[k];
      loudest = std::max(loudest, sum / static_cast<double>(window * kBlock));
    }
    f.loudness = -0.691 + decibels(loudest);
    f.brightness = decibels(differenceEnergy_) - decibels(energy_);
    const double both = std::sqrt(leftEnergy_ * rightEnergy_);
    // Silence on either channel gives correlation 1, so the program counts as mono.
    f.correlation = both > 0.0 ? crossEnergy_ / both : 1.0;
    f.riseSeconds = riseSeconds();
    return f;
  }

  // The phrase's loudness: each step's loudest 400 ms, as a chord's, averaged
  // in power over the steps, LUFS.
  double phraseLoudness(std::size_t steps, std::size_t blocksPerStep) const {
    // Windows never cross a step: with 8 blocks per step, step 1 tries windows that start at
    // blocks 8 to 12. A step without one full window adds zero power.
    double sum = 0.0;
    for (std::size_t step = 0; step < steps; ++step) {
      double loudest = 0.0;
      for (std::size_t i = step * blocksPerStep;
           i + kWindowBlocks <= std::min((step + 1) * blocksPerStep, blocks_.size()); ++i) {
        double window = 0.0;
        for (std::size_t k = i; k < i + kWindowBlocks; ++k) window += blocks_[k];
        loudest = std::max(loudest, window / static_cast<double>(kWindowBlocks * kBlock));
      }
      sum += loudest;
    }
    return -0.691 + decibels(steps > 0 ? sum / static_cast<double>(steps) : 0.0);
  }

private:
  // Only envelope steps within kMeasureHoldSeconds count. The result is the end time of the first
  // 10 ms step within 3 dB of their loudest: if step index 4 is the first, rise is 0.05 s.
  double riseSeconds() const {
    const auto held = std::min(envelopeLevels_.size(),
                               static_cast<std::size_t>(kMeasureHoldSeconds / kEnvelopeSeconds));
    if (held == 0) return 0.0;
    const double loudest = *std::max_element(envelopeLevels_.begin(),
                                             envelopeLevels_.begin() + static_cast<long>(held));
    for (std::size_t i = 0; i < held; ++i) {
      if (envelopeLevels_[i] >= loudest - kRiseWithinDb)
        return static_cast<double>(i + 1) * kEnvelopeSeconds;
    }
    return 0.0;
  }

  // 4800 samples per 100 ms block and 480 per 10 ms envelope step at 48 kHz.
  static constexpr int kBlock = static_cast<int>(kRate * kShapeStepSeconds);
  static constexpr std::size_t kWindowBlocks = 4; // 400 ms
  static constexpr double kEnvelopeSeconds = 0.01;
  static constexpr int kEnvelopeBlock = static_cast<int>(kRate * kEnvelopeSeconds);
  static constexpr double kRiseWithinDb = 3.0;
  std::vector<double> envelopeLevels_;
  double envelope_ = 0.0;
  int inEnvelope_ = 0;
  KWeighting weightLeft_, weightRight_;
  std::vector<double> blocks_, brightness_;
  double block_ = 0.0, blockEnergy_ = 0.0, blockDifference_ = 0.0;
  int inBlock_ = 0;
  double peak_ = 0.0;
  double energy_ = 0.0, differenceEnergy_ = 0.0;
  double lastLeft_ = 0.0, lastRight_ = 0.0;
  double crossEnergy_ = 0.0, leftEnergy_ = 0.0, rightEnergy_ = 0.0;
};

} // namespace

namespace {

// The score on a fresh instance set to `program`, every bus measured.
struct Measured {
  Meter total;
  // Linear absolute peaks, one per bus, starting at 0; only bus 0 also goes through the Meter.
  std::array<double, kBuses> busPeak{};
};

// Each call opens its own session, so no state carries over from an earlier measurement. A failure
// to open, to apply the program or to render returns that status.
Result<Measured> play(const std::string& bundlePath, const render::ProgramData& program,
                      const render::Score& score) {
  render::RenderOptions options;
  options.sampleRate = kRate;
  options.tailLimitSeconds = kReleaseSeconds;
  options.allBuses = true;
  auto session = render::Session::open(bundlePath, options);
  if (!session) return session.status();
  if (Status s = (*session)->applyProgram(program); !s) return s;

  Measured measured;
  const render::BlockSink sink = [&](std::size_t bus, const double* frames, std::int64_t count) {
    // Frames are interleaved stereo, so 2 * count values; the peak covers both channels of every
    // bus.
    for (std::int64_t i = 0; i < 2 * count; ++i) {
      measured.busPeak[bus] = std::max(measured.busPeak[bus], std::abs(frames[i]));
    }
    if (bus == 0) {
      for (std::int64_t i = 0; i < count; ++i) measured.total.add(frames[2 * i], frames[2 * i + 1]);
    }
    return Status::ok();
  };
  auto report = (*session)->render(score, sink);
  if (!report) return report.status();
  return measured;
}

// Every note goes down at `at` and comes up at `at + length`. All the note-ons are appended before
// any note-off.
void strike(render::Score& score, double at, double length, const std::vector<int>& notes,
            int velocity) {
  for (int note : notes)
    score.events.push_back(
        {at, render::EventKind::noteOn, note, render::velocityFromMidi(velocity)});
  for (int note : notes)
    score.events.push_back({at + length, render::EventKind::noteOff, note, 0.0});
}

} // namespace

Result<Recording> measureNotes(const std::string& bundlePath, const render::ProgramData& program,
                               const std::vector<int>& notes, int velocity) {
  render::Score score;
  strike(score, 0.0, kMeasureHoldSeconds, notes, velocity);
  auto measured = play(bundlePath, program, score);
  if (!measured) return measured.status();
  Recording recording = measured->total.recording();
  // Linear peaks become dBFS, floored at 1e-10, so a silent bus reads -200.
  for (int b = 0; b < kBuses; ++b) {
    recording.figures.busPeakDb[static_cast<std::size_t>(b)] =
        20.0 * std::log10(std::max(measured->busPeak[static_cast<std::size_t>(b)], 1e-10));
  }
  return recording;
}

Result<double> measurePhrase(const std::string& bundlePath, const render::ProgramData& program) {
  render::Score score;
  const std::vector<int> notes(kMeasureChord.begin(), kMeasureChord.end());
  // Six steps of 0.8 s back to back, 4.8 s in all; each step's note-offs fall at the same time as
  // the next step's note-ons.
  double at = 0.0;
  for (int velocity : kPhraseVelocities) {
    strike(score, at, kPhraseStepSeconds, notes, velocity);
    at += kPhraseStepSeconds;
  }
  // The score ends at the last note-off; the release after it comes from the session's tail limit.
  score.sort();
  score.endSeconds = at;
  auto measured = play(bundlePath, program, score);
  if (!measured) return measured.status();
  // blocksPerStep is 0.8 / 0.1 rounded to 8; rounding keeps a quotient just below 8 from
  // truncating to 7.
  return measured->total.phraseLoudness(
      kPhraseVelocities.size(),
      static_cast<std::size_t>(std::lround(kPhraseStepSeconds / kShapeStepSeconds)));
}

Result<ChordFigures> measureChord(const std::string& bundlePath, const render::ProgramData& program,
                                  int velocity) {
  // The chord is measureNotes on kMeasureChord with only the figures kept, bus peaks included.
  auto recording = measureNotes(
      bundlePath, program, std::vector<int>(kMeasureChord.begin(), kMeasureChord.end()), velocity);
  if (!recording) return recording.status();
  return recording->figures;
}

} // namespace factory
