// One plug-in instance set up for an offline render: loaded through the
// VST 3 ABI, its buses arranged, processing set up, and the programs,
// settings and score played into it block by block.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "host/instance.h"
#include "render/audio_file.h"
#include "render/program_file.h"
#include "render/score.h"

namespace render {

struct RenderOptions {
  double sampleRate = 48000.0;
  std::int32_t blockSize = 512;
  bool doublePrecision = true;
  bool allBuses = false;          // Total only, or Total, Synth, Brass and Strings
  double tailLimitSeconds = 10.0; // after the last event
};

// Kept frames of one block, interleaved left/right, per rendered bus.
using BlockSink =
    std::function<vst3host::Status(std::size_t bus, const double* frames, std::int64_t count)>;
using Progress = std::function<void(double fraction)>;

struct RenderReport {
  std::int64_t frames = 0;
  double audioSeconds = 0.0;
  double wallSeconds = 0.0;
  std::vector<Levels> buses;
  std::int64_t unplayableEvents = 0; // controllers the plug-in maps to nothing
  double realTimeFactor() const { return wallSeconds > 0.0 ? audioSeconds / wallSeconds : 0.0; }
};

// Below this the tail counts as died away: -90 dBFS.
inline constexpr double kSilence = 3.1622776601683795e-5;
// How long the output must stay below it before the render stops.
inline constexpr double kSilenceHoldSeconds = 0.2;

class Session {
public:
  static vst3host::Result<std::unique_ptr<Session>> open(const std::string& pluginPath,
                                                         const RenderOptions& options);

  vst3host::Instance& instance() { return *instance_; }
  const RenderOptions& options() const { return options_; }
  std::vector<std::string> busNames() const;

  // Programs of the plug-in's own list.
  int programCount() const;
  vst3host::Status selectProgram(int index);
  vst3host::Result<int> findProgram(const std::string& name) const;
  // A program from a file: opaque settings through setState, parameter
  // lists as parameter values.
  vst3host::Status applyProgram(const ProgramData& program);

  // A parameter by title, its value a plain value or a display text. Set on
  // the controller at once and handed to the processor with the first block.
  vst3host::Status setParameter(const std::string& title, const std::string& value);
  vst3host::Result<double> normalizedFromText(const vst3host::ParameterDescription& parameter,
                                              const std::string& text) const;

  // The instrument's parameters with their display texts and units; with
  // `all`, the program parameter and the MIDI-controller stand-ins too.
  std::vector<std::string> parameterListing(bool all = false) const;
  std::vector<std::string> programListing() const;

  // The sound as set: the plug-in's own state chunk (its state without the
  // bypass word), the name that chunk carries and the program it came from.
  vst3host::Result<ProgramData> currentSound() const;
  int currentProgram() const;
  // A whole bank with program `current` replaced by the sound as set: the
  // plug-in's own programs, or those of `from` (a bank file) when given.
  // The sound as set is restored afterwards.
  vst3host::Result<BankData> bankWithCurrentSound(const BankData* from, int current);
  // major * 10000 + minor * 100 + patch of the loaded plug-in, as its files carry it.
  std::int32_t pluginVersion() const;

  vst3host::Result<RenderReport> render(const Score& score, const BlockSink& sink,
                                        const Progress& progress = {});

  // One of the instrument's parameters by title (any case).
  vst3host::Result<vst3host::ParameterDescription>
  instrumentParameter(const std::string& title) const;

private:
  Session() = default;
  std::vector<vst3host::ParameterDescription> instrumentParameters() const;
  std::optional<double> searchDisplay(const vst3host::ParameterDescription& parameter,
                                      const std::string& text) const;

  RenderOptions options_;
  std::unique_ptr<vst3host::Instance> instance_;
  std::vector<std::pair<Steinberg::Vst::ParamID, double>> initialChanges_;
};

// Halvora.vst3 beside the running program, else the installed one (in
// ~/.vst3, /usr/local/lib/vst3 or /usr/lib/vst3); a failure names the places
// searched and --plugin.
vst3host::Result<std::string> defaultPluginPath();

} // namespace render
