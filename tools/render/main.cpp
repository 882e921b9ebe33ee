// halvora-render: plays a MIDI file, a --notes line or the built-in demo
// through the Halvora.vst3 bundle, as a host would, and writes the audio.
#include <unistd.h>

#include <CLI/CLI.hpp>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>

#include "render/audio_file.h"
#include "render/demo_phrase.h"
#include "render/midi_file.h"
#include "render/note_list.h"
#include "render/program_file.h"
#include "render/read_file.h"
#include "render/session.h"

namespace {

using vst3host::Result;
using vst3host::Status;

constexpr const char* kNotesHelp =
    "Play a chord or a sequence instead of a MIDI file: notes separated by spaces sound "
    "together (\"C3 E3 G3\", C3 = middle C = 60, as the panel names it; sharps #, flats b, or MIDI "
    "numbers 0-127); "
    "steps separated by commas play one after the other, each for its \":seconds\" or "
    "--note-length (\"C3 E3 G3:1.5, F3 A3 C4:0.5, r:1\"; r is a rest)";

// Longer renders are refused unless --max-length allows them: a stray event
// hours out would otherwise fill a disk.
constexpr double kDefaultMaxLength = 3600.0;
// The longest name a program file keeps.
constexpr std::size_t kProgramNameLength = 24;
// A render whose peak rounds to zero in a 24-bit file is reported as silent.
constexpr double kSilentPeak = 0.5 / 8388608.0;

// Filled by CLI11 in main. The *Given flags are set after parsing from each option's count,
// because a field holding its default cannot show whether the option was typed.
struct Arguments {
  std::string midiFile;
  std::string notes;
  bool notesGiven = false;
  double noteLength = 2.0;
  int velocity = 100;
  std::string plugin;
  std::optional<int> program;
  std::string programName;
  std::string bank;
  std::string preset;
  std::vector<std::string> params;
  int rate = 48000;
  int block = 512;
  int precision = 64;
  double tail = 10.0;
  std::string buses = "total";
  bool multichannel = false;
  std::string format;
  int bits = 24;
  std::string output;
  bool listParams = false;
  bool listAll = false;
  bool listPrograms = false;
  std::string savePreset;
  std::string saveBank;
  std::string name;
  double maxLength = kDefaultMaxLength;
  // Which options the command line gave, for the combinations that ignore one.
  bool velocityGiven = false;
  bool noteLengthGiven = false;
  bool formatGiven = false;
  bool savePresetGiven = false;
  bool saveBankGiven = false;
  bool nameGiven = false;

  // Saving alone writes no audio; a MIDI file, notes or an output ask for it.
  bool rendersAudio() const {
    // Listing never renders, even when a MIDI file or a save option is given as well.
    if (listParams || listPrograms) return false;
    if (savePreset.empty() && saveBank.empty()) return true;
    // With a save option, audio is written only when something also asks for it; --save-preset
    // x.fxp alone writes just x.fxp.
    return !midiFile.empty() || notesGiven || !output.empty();
  }
};

// The bank a program was taken from, when --bank chose it.
struct Chosen {
  // Kept so that --save-bank can write the same bank back, with the program at `index` replaced.
  std::optional<render::BankData> bank;
  int index = 0;
};

// Prefixes the program name and returns 1, which run and main pass straight back as the exit code.
int fail(const std::string& message) {
  std::fprintf(stderr, "halvora-render: %s\n", message.c_str());
  return 1;
}

std::string extensionOf(const std::string& path) {
  std::string ext = std::filesystem::path(path).extension().string();
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // Lowercases the extension and drops its dot: "Out.WAV" gives "wav", and a name without an
  // extension gives "".
  return ext.empty() ? ext : ext.substr(1);
}

// out.wav -> out-synth.wav
std::string withSuffix(const std::string& path, const std::string& suffix) {
  std::filesystem::path p(path);
  // Keeps the directory and the extension as given: "dir/out.flac" with "synth" gives
  // "dir/out-synth.flac".
  const std::string name = p.stem().string() + "-" + suffix + p.extension().string();
  return (p.parent_path() / name).string();
}

std::string dbText(double linear) {
  // A level below half a 24-bit step is shown as "-inf", not as a very negative number.
  if (linear < kSilentPeak) return "-inf";
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", render::Levels::toDb(linear));
  return text;
}

// "1:02:03" for a length in seconds.
std::string clockText(double seconds) {
  // Rounds up, so 3661.2 s reads 1:01:02.
  const auto whole = static_cast<long long>(std::ceil(seconds));
  char text[48];
  std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", whole / 3600, whole / 60 % 60, whole % 60);
  return text;
}

std::string secondsText(double seconds) {
  char text[32];
  // %g drops trailing zeros: 3600 prints "3600" and 0.5 prints "0.5".
  std::snprintf(text, sizeof text, "%g", seconds);
  return text;
}

// Do two paths name one file (the same name, or links to one file)?
bool sameFile(const std::string& a, const std::string& b) {
  namespace fs = std::filesystem;
  std::error_code error;
  // When both paths exist, equivalent compares the files themselves, so a link matches its target.
  // An error makes it return false.
  if (fs::exists(a, error) && fs::exists(b, error)) return fs::equivalent(a, b, error);
  // A path not yet created is compared as an absolute path with its existing part resolved, so
  // "./a.wav" and "a.wav" match.
  const fs::path x = fs::weakly_canonical(fs::absolute(a, error), error);
  const fs::path y = fs::weakly_canonical(fs::absolute(b, error), error);
  return x == y;
}

struct NamedPath {
  std::string role; // "-o", "--save-preset", "the MIDI file"
  std::string path;
};

// Nothing is written over an input, and no two outputs share a file.
Status checkOutputs(const std::vector<NamedPath>& inputs, const std::vector<NamedPath>& outputs) {
  // Each output is checked against every input and then against each earlier output, so the
  // message names the first clash in list order.
  for (std::size_t i = 0; i < outputs.size(); ++i) {
    const NamedPath& out = outputs[i];
    for (const NamedPath& in : inputs) {
      if (sameFile(out.path, in.path)) {
        return Status::fail(out.role + " " + out.path + " would write over " + in.role + " " +
                            in.path + "; choose another file");
      }
    }
    for (std::size_t j = 0; j < i; ++j) {
      if (sameFile(out.path, outputs[j].path)) {
        return Status::fail(outputs[j].role + " and " + out.role + " both write " + out.path +
                            "; give each its own file");
      }
    }
  }
  return Status::ok();
}

// The options the others would ignore, as errors: nothing given is dropped
// without a word.
Status checkCombinations(const Arguments& a) {
  if (a.velocityGiven && !a.notesGiven) {
    return Status::fail(
        "--velocity sets the velocity of --notes; a MIDI file or the demo brings its own");
  }
  if (a.noteLengthGiven && !a.notesGiven) return Status::fail("--note-length needs --notes");
  // chooseSound applies --preset after any program choice, so the two cannot be combined.
  if (!a.preset.empty() && (a.program || !a.programName.empty())) {
    return Status::fail("--preset plays that program file, so --program and --program-name "
                        "have nothing to choose; give one or the other");
  }
  if (a.savePresetGiven && a.savePreset.empty()) return Status::fail("--save-preset needs a file");
  if (a.saveBankGiven && a.saveBank.empty()) return Status::fail("--save-bank needs a file");
  if (a.nameGiven && a.savePreset.empty() && a.saveBank.empty()) {
    return Status::fail("--name names the program --save-preset or --save-bank writes");
  }
  // An empty --name is refused, as is one of 25 characters or more.
  if (a.nameGiven && (a.name.empty() || a.name.size() > kProgramNameLength)) {
    return Status::fail("--name \"" + a.name + "\" must have 1 to " +
                        std::to_string(kProgramNameLength) + " characters");
  }
  return Status::ok();
}

// The audio format: from --format and the output's extension, which must agree.
Result<std::string> outputFormat(const Arguments& a) {
  static const std::vector<std::string> kFormats = {"wav", "flac"};
  // "-o mix.flac" without --format gives flac. No -o and no --format gives wav. "-o mix.aiff" is
  // refused. "-o mix" with --format flac gives flac and keeps the name as given.
  const std::string extension = extensionOf(a.output);
  const bool known = std::find(kFormats.begin(), kFormats.end(), extension) != kFormats.end();
  if (!extension.empty() && !known) {
    return Status::fail("-o " + a.output +
                        ": halvora-render writes WAV (.wav) or FLAC (.flac) "
                        "files, not ." +
                        extension);
  }
  if (a.formatGiven && known && extension != a.format) {
    return Status::fail("-o " + a.output + " names a ." + extension + " file but --format is " +
                        a.format + "; give them the same format");
  }
  if (a.formatGiven) return a.format;
  return known ? extension : std::string("wav");
}

class ProgressBar {
public:
  // started_ is set at construction, so the one-second delay counts from the start of the render.
  explicit ProgressBar(bool enabled) : enabled_(enabled), started_(Clock::now()) {}
  void update(double fraction) {
    if (!enabled_) return;
    const auto now = Clock::now();
    // Only renders that take a while get a bar, redrawn ten times a second.
    if (now - started_ < std::chrono::seconds(1) || now - drawn_ < std::chrono::milliseconds(100)) {
      return;
    }
    // drawn_ starts at the clock's epoch, so the first draw after the first second is not held
    // back by the 100 ms check.
    drawn_ = now;
    shown_ = true;
    const int width = 40;
    // The fraction is truncated: 0.5 fills 20 of the 40 cells and prints 50%.
    const int filled = static_cast<int>(fraction * width);
    std::fprintf(stderr, "\r[%s%s] %3d%%",
                 std::string(static_cast<std::size_t>(filled), '#').c_str(),
                 std::string(static_cast<std::size_t>(width - filled), '.').c_str(),
                 static_cast<int>(fraction * 100));
  }
  void finish() {
    // The bar takes 47 columns, so 60 spaces blank it out. Nothing is printed if no bar was drawn.
    if (shown_) std::fprintf(stderr, "\r%60s\r", "");
  }

private:
  using Clock = std::chrono::steady_clock;
  bool enabled_;
  bool shown_ = false;
  Clock::time_point started_;
  Clock::time_point drawn_{};
};

Result<render::Score> buildScore(const Arguments& a) {
  if (!a.midiFile.empty()) {
    auto score = render::readMidiFile(a.midiFile);
    // A MIDI file that reads but holds no events and no end time is refused here, before any
    // plug-in is opened. A read error passes through with its own message.
    if (score && score->events.empty() && score->endSeconds <= 0.0) {
      return Status::fail(a.midiFile + " holds nothing to play: no notes or other events");
    }
    return score;
  }
  if (a.notesGiven) {
    auto score = render::parseNoteList(a.notes, a.noteLength, a.velocity);
    // Prefixed so the message names the option it came from.
    if (!score) return Status::fail("--notes: " + score.message());
    return score;
  }
  // Neither a MIDI file nor --notes was given, so the demo is played.
  return render::demoPhrase();
}

// The order matters: a program is set first (from --bank, by number or by name), then --preset,
// then each --param in command-line order, so each later setting lands on top of the earlier ones.
Status chooseSound(const Arguments& a, render::Session& session, Chosen& chosen) {
  if (!a.bank.empty()) {
    auto bytes = render::readWholeFile(a.bank, "bank");
    if (!bytes) return bytes.status();
    auto bank = render::parseBankFile(*bytes);
    // A bank that fails to parse is tried as a program file only to give a clearer error.
    if (!bank && render::parseProgramFile(*bytes)) {
      return Status::fail(a.bank + " is a program file, not a bank: give it with --preset");
    }
    if (!bank) return Status::fail(a.bank + ": " + bank.message());
    // Starts at the bank's current program; --program or --program-name replaces it.
    int index = bank->currentProgram;
    if (a.program) index = *a.program;
    if (!a.programName.empty()) {
      index = -1;
      for (std::size_t i = 0; i < bank->programs.size(); ++i) {
        // The loop does not stop at a match, so with duplicate names the last one is chosen.
        if (bank->programs[i].name == a.programName) index = static_cast<int>(i);
      }
      if (index < 0)
        return Status::fail(a.bank + " has no program named \"" + a.programName + "\"");
    }
    // Catches a --program number outside this bank, such as 70 in a 64-program bank, and any
    // current program the file gives outside its range.
    if (index < 0 || index >= static_cast<int>(bank->programs.size())) {
      return Status::fail(a.bank + " has no program " + std::to_string(index));
    }
    const render::ProgramData& program = bank->programs[static_cast<std::size_t>(index)];
    if (Status s = session.applyProgram(program); !s) {
      return Status::fail(a.bank + " program " + std::to_string(index) + ": " + s.message());
    }
    // Moved here so that saveSound can build the bank from it.
    chosen.bank = std::move(*bank);
    chosen.index = index;
  } else if (a.program) {
    if (Status s = session.selectProgram(*a.program); !s) return s;
  } else if (!a.programName.empty()) {
    auto index = session.findProgram(a.programName);
    if (!index) return index.status();
    if (Status s = session.selectProgram(*index); !s) return s;
  }
  if (!a.preset.empty()) {
    auto bytes = render::readWholeFile(a.preset, "program file");
    if (!bytes) return bytes.status();
    auto program = render::parseProgramFile(*bytes);
    if (!program && render::parseBankFile(*bytes)) {
      return Status::fail(a.preset + " is a bank, not a program file: give it with --bank");
    }
    if (!program) return Status::fail(a.preset + ": " + program.message());
    if (Status s = session.applyProgram(*program); !s)
      return Status::fail(a.preset + ": " + s.message());
  }
  for (const std::string& param : a.params) {
    const auto eq = param.find('=');
    // eq == 0 refuses "=5", which has no name. An empty value after '=' is passed on to
    // setParameter.
    if (eq == std::string::npos || eq == 0) {
      return Status::fail("--param \"" + param + "\" is not of the form \"Name=value\"");
    }
    // The split is at the first '=', so a value may itself contain '='.
    if (Status s = session.setParameter(param.substr(0, eq), param.substr(eq + 1)); !s) return s;
  }
  return Status::ok();
}

// Writes the sound as set as a program file and/or into a bank, through the
// plug-in's own state, so the files open in the instrument and in any host.
Status saveSound(const Arguments& a, render::Session& session, const Chosen& chosen) {
  if (!a.savePreset.empty()) {
    // Read from the plug-in's state after chooseSound, so it includes the program, --preset and
    // --param. A name taken from the file's stem is cut to 24 characters.
    auto sound = session.currentSound();
    if (!sound) return sound.status();
    // Named by --name, else after the file.
    render::renameProgram(
        *sound,
        a.nameGiven
            ? a.name
            : std::filesystem::path(a.savePreset).stem().string().substr(0, kProgramNameLength));
    if (Status s = render::writeWholeFile(
            a.savePreset, render::programFile(*sound, session.pluginVersion()), "program file");
        !s) {
      return s;
    }
    std::fprintf(stderr, "wrote %s (\"%s\")\n", a.savePreset.c_str(), sound->name.c_str());
  }
  if (!a.saveBank.empty()) {
    const render::BankData* from = chosen.bank ? &*chosen.bank : nullptr;
    // Without --bank, the plug-in's own programs are the base and its current program is the one
    // replaced; --program 5 replaces program 5.
    auto bank = session.bankWithCurrentSound(from, from ? chosen.index : session.currentProgram());
    if (!bank) return bank.status();
    if (a.nameGiven) {
      // --name renames the program at the returned bank's currentProgram, the same index the
      // message below reports as holding the sound.
      render::renameProgram(bank->programs[static_cast<std::size_t>(bank->currentProgram)], a.name);
    }
    if (Status s = render::writeWholeFile(
            a.saveBank, render::bankFile(*bank, session.pluginVersion()), "bank file");
        !s) {
      return s;
    }
    std::fprintf(stderr, "wrote %s (%zu programs, the sound as set in program %d)\n",
                 a.saveBank.c_str(), bank->programs.size(), bank->currentProgram);
  }
  return Status::ok();
}

// "program 0 "Name"", "program 5 "Name" of my.fxb", ""Name" from my.fxp".
std::string soundDescription(const Arguments& a, render::Session& session, const Chosen& chosen) {
  // "?" is used when the plug-in cannot report its sound, so the summary still prints.
  auto sound = session.currentSound();
  const std::string name = "\"" + (sound ? sound->name : std::string("?")) + "\"";
  if (!a.preset.empty()) return name + " from " + a.preset;
  if (chosen.bank) return "program " + std::to_string(chosen.index) + " " + name + " of " + a.bank;
  return "program " + std::to_string(session.currentProgram()) + " " + name;
}

// The section a bus carries, as its volume parameter names it.
std::string busVolumeName(const std::string& bus) {
  // Only Synth differs from its volume parameter's name, which says "Synthe", as in "Volume
  // Synthe".
  return bus == "Synth" ? "Synthe" : bus;
}

// A fixed-point file cannot hold full scale and beyond: say so, by how much,
// and what to change.
void warnOfClipping(render::Session& session, const std::string& file, const std::string& bus,
                    const render::Levels& levels) {
  // A bus with no clipped samples gets no warning.
  if (levels.clipped() == 0) return;
  const double peakDb = render::Levels::toDb(levels.peak());
  // The Total bus uses "Total Volume"; a section bus uses "Volume <section>".
  const std::string volume = bus == "Total" ? "Total Volume" : "Volume " + busVolumeName(bus);
  std::string lower = "lower \"" + volume + "\"";
  vst3host::Instance& instance = session.instance();
  if (auto p = instance.findParameter(volume)) {
    auto shown = session.display(*p, instance.normalized(p->id));
    char* end = nullptr;
    // The display is read as a number. When it does not start with one, the suggested value is
    // left out.
    const double now = shown ? std::strtod(shown->c_str(), &end) : 0.0;
    if (shown && end != shown->c_str()) {
      // Room for the peak to land at -1 dBFS.
      const double wanted = std::floor((now - peakDb - 1.0) * 10.0) / 10.0;
      char text[160];
      std::snprintf(text, sizeof text, " from %s dB to %.1f dB (--param \"%s=%.1f dB\")",
                    shown->c_str(), wanted, volume.c_str(), wanted);
      lower += text;
    }
  }
  std::fprintf(stderr,
               "halvora-render: warning: %s clips%s: peak %+.1f dBFS, %lld samples at or beyond "
               "full scale\n  to keep them, render 32-bit float (--bits 32), or %s\n",
               file.c_str(), bus == "Total" ? "" : (" on the " + bus + " bus").c_str(), peakDb,
               static_cast<long long>(levels.clipped()), lower.c_str());
}

// The files this run reads, which it must never write.
std::vector<NamedPath> inputsOf(const Arguments& a, const std::string& plugin) {
  // An empty plug-in path, as at run's first check, adds no entry.
  std::vector<NamedPath> inputs;
  if (!a.midiFile.empty()) inputs.push_back({"the MIDI file", a.midiFile});
  if (!a.preset.empty()) inputs.push_back({"the program file", a.preset});
  if (!a.bank.empty()) inputs.push_back({"the bank", a.bank});
  if (!plugin.empty()) inputs.push_back({"the plug-in", plugin});
  return inputs;
}

// Every file this run writes, the audio file included, before the first is
// written.
std::vector<NamedPath> outputsOf(const Arguments& a, const std::string& audio) {
  std::vector<NamedPath> outputs;
  if (!a.savePreset.empty()) outputs.push_back({"--save-preset", a.savePreset});
  if (!a.saveBank.empty()) outputs.push_back({"--save-bank", a.saveBank});
  // The audio path counts only when this run writes audio. At run's first check it may still be
  // empty, before the default name is made.
  if (a.rendersAudio() && !audio.empty()) outputs.push_back({"-o", audio});
  return outputs;
}

// A level set to nothing mutes what it feeds: worth a word before rendering.
void warnOfMutingSettings(const Arguments& a, render::Session& session) {
  vst3host::Instance& instance = session.instance();
  for (const std::string& param : a.params) {
    // chooseSound has already refused any --param without '=', so every entry here has one.
    const auto p = session.instrumentParameter(param.substr(0, param.find('=')));
    // Stepped parameters, and titles the instrument does not know, are skipped.
    if (!p || p->stepCount != 0) continue;
    // The value is read back as the plug-in shows it now, after chooseSound has set it.
    const auto shown = instance.valueToText(p->id, instance.normalized(p->id));
    if (!shown || !shown->starts_with("-oo")) continue; // with or without its unit
    const std::string what =
        p->title == "Total Volume" ? std::string("the instrument") : "its section's bus";
    std::fprintf(stderr, "halvora-render: warning: \"%s\" at -oo dB mutes %s\n", p->title.c_str(),
                 what.c_str());
  }
}

// Everything that can be checked without the plug-in is checked first: the option combinations,
// the outputs against the known inputs, the format, the score and its length. The outputs are
// checked again once the plug-in's path and the default output name are known, and again for the
// per-bus names before any audio file is created.
int run(const Arguments& a) {
  if (Status s = checkCombinations(a); !s) return fail(s.message());
  // The plug-in's path is not known yet, so it is left out of the inputs here.
  if (Status s = checkOutputs(inputsOf(a, {}), outputsOf(a, a.output)); !s) {
    return fail(s.message());
  }
  auto chosenFormat = outputFormat(a);
  if (!chosenFormat) return fail(chosenFormat.message());
  const std::string format = *chosenFormat;
  std::string output = a.output;
  auto audioFormat = render::audioFormatFrom(format, a.bits);
  if (!audioFormat) return fail(audioFormat.message());
  // The default name comes from the MIDI file's stem, without its directory: "music/song.mid" with
  // flac gives "song.flac".
  if (output.empty()) {
    const std::string stem =
        a.midiFile.empty() ? "halvora-render" : std::filesystem::path(a.midiFile).stem().string();
    output = stem + "." + format;
  }

  // Left empty when the run only saves or lists; render is then never reached.
  Result<render::Score> score = render::Score{};
  if (a.rendersAudio()) {
    score = buildScore(a);
    if (!score) return fail(score.message());
    // The length counts the later of the last event and the score's own end.
    const double lastEvent = std::max(score->lastEventSeconds(), score->endSeconds);
    // With --max-length 3600, a last event at 7200.4 s is refused, reported as 2:00:01 and 7201 s.
    if (lastEvent > a.maxLength) {
      return fail(
          "the render would last " + clockText(lastEvent) + " or more (" +
          (a.midiFile.empty() ? std::string("its last note") : a.midiFile + "'s last event") +
          " is " + std::to_string(static_cast<long long>(std::ceil(lastEvent))) +
          " s in), beyond --max-length " + secondsText(a.maxLength) +
          " s; raise --max-length to render it");
    }
  }

  render::RenderOptions options;
  options.sampleRate = a.rate;
  options.blockSize = a.block;
  // Only 32 and 64 pass the option's check, so anything but 64 processes in 32-bit.
  options.doublePrecision = a.precision == 64;
  options.allBuses = a.buses == "all";
  options.tailLimitSeconds = a.tail;
  Result<std::string> plugin = a.plugin;
  // Without --plugin the bundle is looked up, and the run ends if none is found.
  if (a.plugin.empty()) plugin = render::defaultPluginPath();
  if (!plugin) return fail(plugin.message());
  auto session = render::Session::open(*plugin, options);
  if (!session) return fail(session.message());
  Chosen chosen;
  if (Status s = chooseSound(a, **session, chosen); !s) return fail(s.message());
  // Runs after chooseSound, so it sees the values --param set.
  warnOfMutingSettings(a, **session);
  // This check runs before saveSound writes anything.
  if (Status s = checkOutputs(inputsOf(a, *plugin), outputsOf(a, output)); !s) {
    return fail(s.message());
  }
  if (Status s = saveSound(a, **session, chosen); !s) return fail(s.message());

  // Listing comes after chooseSound and saving, so the listings show the sound as set.
  if (!a.rendersAudio()) {
    if (a.listParams) {
      for (const std::string& line : (*session)->parameterListing(a.listAll))
        std::printf("%s\n", line.c_str());
    }
    if (a.listPrograms) {
      for (const std::string& line : (*session)->programListing())
        std::printf("%s\n", line.c_str());
    }
    return 0;
  }

  const std::string playing = soundDescription(a, **session, chosen);
  const std::vector<std::string> busNames = (*session)->busNames();
  std::vector<render::AudioFileSet::File> files;
  // total gives one stereo file at `output`. all with --multichannel gives one file of 2 channels
  // per bus. all without it gives one stereo file per bus, named by the lowercased bus, such as
  // "out-brass.wav".
  if (!options.allBuses) {
    files.push_back({output, 2});
  } else if (a.multichannel) {
    files.push_back({output, static_cast<int>(2 * busNames.size())});
  } else {
    for (const std::string& name : busNames) {
      std::string suffix = name;
      for (char& c : suffix) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      files.push_back({withSuffix(output, suffix), 2});
    }
  }
  std::vector<NamedPath> outputs;
  for (const auto& file : files) outputs.push_back({"-o", file.path});
  // The per-bus names are new paths, so they are checked against the inputs here, before any file
  // is created.
  if (Status s = checkOutputs(inputsOf(a, *plugin), outputs); !s) return fail(s.message());
  // Created before rendering, so a file that cannot be opened ends the run before any audio is
  // computed.
  auto writer = render::AudioFileSet::create(files, a.rate, *audioFormat);
  if (!writer) return fail(writer.message());

  // One file per bus, or every bus interleaved into one file.
  std::vector<std::vector<double>> blockFrames(busNames.size());
  std::vector<double> interleaved;
  // Without --multichannel, the bus index is the file index. With it, each bus's block is held
  // until the last bus arrives, so every earlier bus of the block must come first, each with the
  // same count.
  render::BlockSink sink = [&](std::size_t bus, const double* frames, std::int64_t count) {
    if (!a.multichannel) return (*writer)->write(bus, frames, count);
    // Each bus block holds 2 channels per frame, so 2 * count values.
    blockFrames[bus].assign(frames, frames + 2 * count);
    if (bus + 1 < busNames.size()) return Status::ok();
    interleaved.resize(static_cast<std::size_t>(count) * 2 * busNames.size());
    for (std::int64_t f = 0; f < count; ++f) {
      for (std::size_t b = 0; b < busNames.size(); ++b) {
        for (std::size_t c = 0; c < 2; ++c) {
          // With four buses a frame takes 8 values; bus b's left channel sits at f * 8 + b * 2 and
          // its right one follows.
          interleaved[(static_cast<std::size_t>(f) * busNames.size() + b) * 2 + c] =
              blockFrames[b][static_cast<std::size_t>(f) * 2 + c];
        }
      }
    }
    return (*writer)->write(0, interleaved.data(), count);
  };

  // The bar is drawn only when stderr is a terminal, so redirected logs get no carriage-return
  // lines.
  ProgressBar bar(isatty(STDERR_FILENO) != 0);
  auto report = (*session)->render(*score, sink, [&](double f) { bar.update(f); });
  // Cleared before any message, so an error starts at the beginning of a line.
  bar.finish();
  if (!report) return fail(report.message());
  // Commit happens only after a successful render. On any earlier return, the writer's destructor
  // removes the temporaries.
  if (Status s = (*writer)->commit(); !s) return fail(s.message());

  std::fprintf(stderr, "played %s\n", playing.c_str());
  std::fprintf(stderr, "rendered %.2f s at %d Hz in %.2f s: real-time factor %.1f\n",
               report->audioSeconds, a.rate, report->wallSeconds, report->realTimeFactor());
  for (std::size_t b = 0; b < report->buses.size(); ++b) {
    // The same threshold as dbText, so a bus whose peak would read -inf is reported as silent
    // instead.
    if (report->buses[b].peak() < kSilentPeak) {
      std::fprintf(stderr, "  %-8s silent\n", busNames[b].c_str());
      continue;
    }
    std::fprintf(stderr, "  %-8s peak %6s dBFS   RMS %6s dBFS\n", busNames[b].c_str(),
                 dbText(report->buses[b].peak()).c_str(), dbText(report->buses[b].rms()).c_str());
  }
  if (report->unplayableEvents > 0) {
    std::fprintf(stderr, "  %lld events the plug-in cannot take were left out\n",
                 static_cast<long long>(report->unplayableEvents));
  }
  for (const auto& file : files) std::fprintf(stderr, "wrote %s\n", file.path.c_str());
  // 32-bit float files hold levels beyond full scale, so only the integer formats get the clipping
  // warning.
  if (audioFormat->bits != 32) {
    for (std::size_t b = 0; b < report->buses.size(); ++b) {
      // With --multichannel every bus is in the one file; otherwise the bus index picks its file.
      const std::string& file = files[a.multichannel ? 0 : b].path;
      warnOfClipping(**session, file, busNames[b], report->buses[b]);
    }
  }
  return 0;
}

} // namespace

int main(int argc, char** argv) {
  Arguments a;
  CLI::App app("Renders MIDI through the Halvora VST 3 plug-in into audio files. Without a MIDI "
               "file or --notes it plays the built-in demo phrase.",
               "halvora-render");
  // Makes the help show each option's default value.
  app.option_defaults()->always_capture_default();
  app.set_version_flag("--version", "halvora-render " HALVORA_VERSION);
  app.add_option("midi", a.midiFile, "Standard MIDI File to play (format 0 or 1)");
  // The option pointers are kept so that main can read their counts after parsing.
  auto* notes = app.add_option("--notes", a.notes, kNotesHelp);
  auto* noteLength =
      app.add_option("--note-length", a.noteLength, "Seconds per --notes step without a length")
          ->check(CLI::Range(0.001, 3600.0));
  auto* velocity = app.add_option("--velocity", a.velocity, "Velocity of --notes (1-127)")
                       ->check(CLI::Range(1, 127));
  app.add_option("--plugin", a.plugin,
                 "The plug-in bundle (default: Halvora.vst3 beside this program, else the "
                 "installed one in ~/.vst3, /usr/local/lib/vst3 or /usr/lib/vst3)");
  auto* program = app.add_option("--program", a.program, "Program number to play (0-63)");
  auto* programName = app.add_option("--program-name", a.programName, "Program to play, by name");
  auto* bank = app.add_option("--bank", a.bank,
                              "FXB bank to take the program from (its current one, or --program / "
                              "--program-name)");
  auto* preset = app.add_option("--preset", a.preset, "FXP program file to play");
  app.add_option("--param", a.params,
                 "\"Name=value\": set a parameter by its title (any case) to a plain value or "
                 "what the panel shows, with or without its unit: \"Total Volume=-6 dB\", "
                 "\"VCF Cutoff=880 Hz\", \"Split Key=C3\", \"Range Synthe=lower\", "
                 "\"Stereo Flanger=On\"; repeatable")
      ->default_str("");
  app.add_option("--rate", a.rate, "Sample rate in Hz")->check(CLI::Range(8000, 384000));
  app.add_option("--block", a.block, "Host block size in samples")->check(CLI::Range(1, 8192));
  app.add_option("--precision", a.precision, "Sample size the host processes in: 32 or 64")
      ->check(CLI::IsMember({32, 64}));
  app.add_option("--tail", a.tail,
                 "After the last event, render until the sound dies away below -90 dBFS or for "
                 "at most this many seconds")
      ->check(CLI::Range(0.0, 3600.0));
  app.add_option("--buses", a.buses, "total: the mix only; all: Total, Synth, Brass and Strings")
      ->check(CLI::IsMember({"total", "all"}));
  auto* multichannel = app.add_flag("--multichannel", a.multichannel,
                                    "With --buses all: one 8-channel file instead of four");
  auto* format = app.add_option("--format", a.format,
                                "wav or flac (default: from --output's extension, else wav)")
                     ->check(CLI::IsMember({"wav", "flac"}));
  app.add_option("--max-length", a.maxLength,
                 "Refuse a render whose last event lies further out than this many seconds")
      ->check(CLI::Range(1.0, 1.0e7));
  app.add_option("--bits", a.bits, "Bit depth: 16, 24 or 32 (32-bit float, WAV only)");
  app.add_option("--output,-o", a.output,
                 "Audio file to write (default: the MIDI file's name, or halvora-render.wav); "
                 "with --buses all each bus gets -total, -synth, -brass or -strings");
  auto* listParams = app.add_flag(
      "--list-params", a.listParams,
      "Print the instrument's parameters with their default and current displays and units");
  app.add_flag("--all", a.listAll,
               "With --list-params: also the program parameter and the 130 MIDI-controller "
               "stand-ins the host sees")
      ->needs(listParams);
  app.add_flag("--list-programs", a.listPrograms, "Print the programs as the host sees them");
  auto* name = app.add_option("--name", a.name,
                              "Program name --save-preset or --save-bank gives the sound as set "
                              "(default for --save-preset: the file's name)");
  auto* savePreset = app.add_option(
      "--save-preset", a.savePreset,
      "Write the sound as set (program, --preset, --param...) as an FXP program file "
      "the instrument and hosts open; renders too only with a MIDI file, --notes or "
      "--output");
  auto* saveBank =
      app.add_option("--save-bank", a.saveBank,
                     "Write an FXB bank: the plug-in's programs (or --bank's) with the chosen one "
                     "replaced by the sound as set; renders too only with a MIDI file, --notes or "
                     "--output");
  // "midi" names the positional option by its name.
  notes->excludes("midi");
  program->excludes(programName);
  preset->excludes(bank);
  // This needs only that --buses is given, so "--buses total --multichannel" gets through it; the
  // value is checked after parsing.
  multichannel->needs(app.get_option("--buses"));
  (void)bank;

  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForVersion& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    return fail(e.what());
  }
  // Counts tell a typed option from one left at its default, since the fields alone cannot.
  a.notesGiven = notes->count() > 0;
  a.velocityGiven = velocity->count() > 0;
  a.noteLengthGiven = noteLength->count() > 0;
  a.formatGiven = format->count() > 0;
  a.savePresetGiven = savePreset->count() > 0;
  a.saveBankGiven = saveBank->count() > 0;
  a.nameGiven = name->count() > 0;
  // Catches the case the needs() rule lets through: --buses given with a value other than all.
  if (a.multichannel && a.buses != "all") return fail("--multichannel needs --buses all");
  return run(a);
}
