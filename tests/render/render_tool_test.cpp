// halvora-render as a user runs it: the built program, the built bundle beside
// it, a scratch folder as the working folder, and the audio read back.
#include <signal.h>
#include <sndfile.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/halvora.h"
#include "core/instance_fixture.h"
#include "core/param_ids.h"
#include "render/midi_builder.h"
#include "support/temp_folder.h"

namespace {

using render_test::midiFile;
using render_test::MidiTrack;
using test_support::readText;
using test_support::TempFolder;
using test_support::writeText;

// Also the tool's default rate, as --help shows.
constexpr int kRate = 48000;
// 48 samples, which is 1 ms at 48 kHz. It is used as the tolerance for note onsets.
constexpr int kControlBlock = kRate / 1000;
constexpr double kAudible = 0.01; // -40 dBFS

// exitCode stays -1 when the tool did not exit normally, for example when a signal ended it.
struct ToolRun {
  int exitCode = -1;
  std::string out;
  std::string err;
};

// Wraps arguments in single quotes for the shell and writes each embedded quote as '\'' so that it
// closes, escapes and reopens: it's becomes 'it'\''s'.
std::string quoted(const std::string& arg) {
  std::string q = "'";
  for (char c : arg) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// Runs the tool in `folder`; its output streams go to files outside it, so
// the folder holds only what the tool wrote. The instrument's configuration
// folder is `configHome`, else a scratch folder of the test run's own.
ToolRun runTool(const TempFolder& folder, const std::vector<std::string>& args,
                const std::string& configHome = {}) {
  // These folders last for the whole test run and are shared by every call, so each run overwrites
  // the previous out and err files.
  static TempFolder streams;
  static TempFolder scratchConfig;
  const std::string config = configHome.empty() ? scratchConfig.path() : configHome;
  // The variable prefixes the tool's command only, so the instrument reads its configuration from
  // `config` and not from the user's own.
  std::string command = "cd " + quoted(folder.path()) + " && XDG_CONFIG_HOME=" + quoted(config) +
                        " " + quoted(HALVORA_RENDER_TOOL);
  // Appended piece by piece: GCC 12 misreads `" " + quoted(a)` here as an overlap.
  for (const std::string& a : args) command.append(" ").append(quoted(a));
  command += " >" + quoted(streams / "out") + " 2>" + quoted(streams / "err");
  ToolRun run;
  const int status = std::system(command.c_str());
  // A run ended by a signal reports -1.
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.out = readText(streams / "out");
  run.err = readText(streams / "err");
  return run;
}

// Only the folder's top level is listed, by name.
std::set<std::string> filesIn(const TempFolder& folder) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder.path()))
    names.insert(entry.path().filename().string());
  return names;
}

struct Audio {
  int rate = 0;
  int channels = 0;
  std::vector<double> samples; // interleaved

  // With no channels, as after a failed read, there are zero frames rather than a division by
  // zero.
  std::int64_t frames() const { return channels ? std::int64_t(samples.size()) / channels : 0; }
  double at(std::int64_t frame, int channel) const {
    // Samples are interleaved, so frame 10 of a stereo file on channel 1 is sample 21.
    return samples[std::size_t(frame * channels + channel)];
  }
  // Channel -1 takes the peak over all channels.
  double peak(int channel = -1) const {
    double p = 0.0;
    for (std::size_t i = 0; i < samples.size(); ++i)
      if (channel < 0 || int(i % std::size_t(channels)) == channel)
        p = std::max(p, std::abs(samples[i]));
    return p;
  }
};

Audio readAudio(const std::string& path) {
  Audio audio;
  SF_INFO info{};
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
  // An unreadable file records a failure and returns empty audio, so later checks fail on frames
  // and peaks instead of crashing.
  if (!file) {
    ADD_FAILURE() << "cannot read " << path;
    return audio;
  }
  audio.rate = info.samplerate;
  audio.channels = info.channels;
  audio.samples.resize(std::size_t(info.frames * info.channels));
  sf_readf_double(file, audio.samples.data(), info.frames);
  sf_close(file);
  return audio;
}

// The first frame at or after `from` where either channel exceeds `level`.
std::int64_t firstAbove(const Audio& a, double level, std::int64_t from = 0) {
  // A negative `from` is clamped to frame 0. The result is -1 when no sample exceeds `level`.
  for (std::int64_t f = std::max<std::int64_t>(from, 0); f < a.frames(); ++f)
    for (int c = 0; c < a.channels; ++c)
      if (std::abs(a.at(f, c)) > level) return f;
  return -1;
}

// With several buses, each gets its own file, with the bus name added before the extension:
// demo.wav becomes demo-total.wav and so on.
TEST(RenderTool, DemoSoundsOnTotalAndSynthAndFillsAFilePerBus) {
  TempFolder folder;
  const ToolRun run = runTool(folder, {"--buses", "all", "-o", "demo.wav"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(filesIn(folder), (std::set<std::string>{"demo-total.wav", "demo-synth.wav",
                                                    "demo-brass.wav", "demo-strings.wav"}));

  const Audio total = readAudio(folder / "demo-total.wav");
  const Audio synth = readAudio(folder / "demo-synth.wav");
  EXPECT_EQ(total.rate, kRate);
  EXPECT_EQ(total.channels, 2);
  // That is 384000 frames.
  EXPECT_GT(total.frames(), 8 * kRate) << "the phrase lasts over eight seconds";
  EXPECT_EQ(synth.frames(), total.frames());
  for (const Audio* bus : {&total, &synth}) {
    EXPECT_GT(bus->peak(0), kAudible);
    EXPECT_GT(bus->peak(1), kAudible);
    // Staying under 1.0 means the demo does not reach full scale.
    EXPECT_LT(bus->peak(), 1.0);
  }
  // The summary names the program played, the rate and every bus's levels.
  EXPECT_NE(run.err.find("played program 0 \""), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("real-time factor"), std::string::npos) << run.err;
  for (const char* bus : {"Total", "Synth", "Brass", "Strings"})
    EXPECT_NE(run.err.find(std::string(bus) + " "), std::string::npos) << bus;

  // The same render as one eight-channel file: the buses side by side.
  const ToolRun multi =
      runTool(folder, {"--buses", "all", "--multichannel", "--bits", "24", "-o", "all.wav"});
  ASSERT_EQ(multi.exitCode, 0) << multi.err;
  const Audio all = readAudio(folder / "all.wav");
  ASSERT_EQ(all.channels, 8);
  ASSERT_EQ(all.frames(), total.frames());
  // A sample every 997 frames is checked. Total takes channels 0 and 1 and Synth takes 2 and 3, so
  // channel 3 is the synth's right channel.
  for (std::int64_t f = 0; f < all.frames(); f += 997) {
    ASSERT_EQ(all.at(f, 0), total.at(f, 0)) << f;
    ASSERT_EQ(all.at(f, 3), synth.at(f, 1)) << f;
  }
}

// The current display of one parameter in a --list-params listing.
std::string currentDisplay(const std::string& listing, const std::string& title) {
  // Takes the first line that contains the quoted title and a " current " field, and returns
  // everything after that field (9 characters). "(not listed)" never matches an expected display.
  std::istringstream lines(listing);
  std::string line;
  const std::string quotedTitle = "\"" + title + "\"";
  while (std::getline(lines, line)) {
    const auto at = line.find(" current ");
    if (line.find(quotedTitle) != std::string::npos && at != std::string::npos)
      return line.substr(at + 9);
  }
  return "(not listed)";
}

TEST(RenderTool, ParametersAreSetByTitleWithAPlainValueOrADisplayText) {
  TempFolder folder;
  // Program 0 plays C2 on the Synthe section alone (its range is Lower).
  auto peakOf = [&](const std::vector<std::string>& params) {
    // Every call renders to note.wav, overwriting the last one.
    std::vector<std::string> args = {"--notes", "C2:0.5", "--tail", "0.5", "-o", "note.wav"};
    for (const std::string& p : params) args.insert(args.end(), {"--param", p});
    const ToolRun run = runTool(folder, args);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    return readAudio(folder / "note.wav").peak();
  };
  const double loud = peakOf({"Total Volume=1"});
  ASSERT_GT(loud, kAudible);
  struct Level {
    const char* setting;
    double decibels; // below full volume
  };
  // A plain 0.5 is a linear level, 6.02 dB down (20 log10 2). -20 is read as dB. Spaces around '='
  // and after the value are ignored.
  for (const Level l : {Level{"Total Volume=0.5", 6.02}, Level{"Total Volume=-20", 20.0},
                        Level{"Total Volume = -12.5 ", 12.5}}) {
    EXPECT_NEAR(20.0 * std::log10(loud / peakOf({l.setting})), l.decibels, 0.06) << l.setting;
  }
  // Minus infinity gives exactly zero.
  EXPECT_EQ(peakOf({"Total Volume=-oo"}), 0.0);
  EXPECT_LT(peakOf({"Range Synthe=Upper"}), 1e-4) << "C2 is below the split";
  // Matching ignores case and spaces, so it gives the same render as the first one, within 1e-12.
  EXPECT_NEAR(peakOf({"range synthe = lower", "Total Volume=1"}), loud, 1e-12)
      << "texts are matched without regard to case or spaces";

  // What the host sees afterwards, as --list-params prints it.
  const ToolRun list =
      runTool(folder, {"--param", "Split Key=55", "--param", "VCO 1 Wave=Pulse", "--param",
                       "Total Volume=-12", "--param", "VCO 1 PWM Speed=2 Hz", "--list-params"});
  ASSERT_EQ(list.exitCode, 0) << list.err;
  struct Shown {
    const char* title;
    const char* current;
  };
  // The key 55 displays as G2, given the tool's key range C-2..G8 with 60 as C3.
  for (const Shown s : {Shown{"Split Key", "G2"}, Shown{"VCO 1 Wave", "Pulse"},
                        Shown{"Total Volume", "-12.0 dB"}, Shown{"VCO 1 PWM Speed", "2.00 Hz"},
                        // Untouched, as the start-up program set it.
                        Shown{"Trident Mode", "Off"}}) {
    EXPECT_EQ(currentDisplay(list.out, s.title), s.current);
  }
}

TEST(RenderTool, BanksAndProgramFilesChooseTheSound) {
  TempFolder folder;
  {
    // A program file as the instrument itself saves it.
    test_support::InstanceFixture scratch;
    // The instrument is built inside the fixture's scope and destroyed first, before the fixture.
    Halvora plug;
    for (int i = 0; i < plug.NParams(); ++i) {
      qm::IParam& p = *plug.GetParam(i);
      if (std::string(p.GetName()) == "VCO 1 Wave") p.Set(p.StringToValue("Pulse"));
      if (std::string(p.GetName()) == "Split Key") p.Set(55);
    }
    ASSERT_TRUE(plug.SavePresetAsFXP(folder / "pulse.fxp"));
  }
  const ToolRun preset = runTool(folder, {"--preset", "pulse.fxp", "--list-params"});
  ASSERT_EQ(preset.exitCode, 0) << preset.err;
  EXPECT_EQ(currentDisplay(preset.out, "VCO 1 Wave"), "Pulse");
  EXPECT_EQ(currentDisplay(preset.out, "Split Key"), "G2");

  // A program of a bank, by name and by number.
  for (const std::vector<std::string>& choice : std::vector<std::vector<std::string>>{
           {"--program-name", "Brass Stabs"}, {"--program", "33"}}) {
    std::vector<std::string> args = {"--bank", HALVORA_INIT_BANK, "--list-params"};
    args.insert(args.end(), choice.begin(), choice.end());
    const ToolRun bank = runTool(folder, args);
    ASSERT_EQ(bank.exitCode, 0) << bank.err;
    EXPECT_EQ(currentDisplay(bank.out, "Brass Multi Trigger"), "On") << choice[0];
    EXPECT_EQ(currentDisplay(bank.out, "Output Synthe"), "Off") << choice[0];
  }
  // Listing parameters writes nothing, and the program file is still the only file.
  EXPECT_EQ(filesIn(folder), std::set<std::string>{"pulse.fxp"});
}

TEST(RenderTool, ProgramsAreListedAsTheHostSeesThem) {
  TempFolder folder;
  const ToolRun run = runTool(folder, {"--list-programs"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(run.out.find("\"Factory Presets\""), std::string::npos) << run.out;
  // Program numbers are right-aligned in four columns, followed by two spaces and the name.
  EXPECT_NE(run.out.find("   0  Bass Under Brass & Strings"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("  63  "), std::string::npos) << run.out;
  // The listing stops at 63, so there is no program 64.
  EXPECT_EQ(run.out.find("  64  "), std::string::npos) << run.out;
  EXPECT_TRUE(filesIn(folder).empty());
}

TEST(RenderTool, BadInputIsRefusedInOneLineAndLeavesNoFile) {
  TempFolder folder;
  writeText(folder / "garbage.mid", "this is not a MIDI file at all");
  MidiTrack notes;
  notes.noteOn(0, 60).noteOff(480, 60).end(480);
  render_test::Bytes cut = midiFile(1, 480, {notes});
  // Losing 4 bytes leaves the track shorter than its stated length.
  cut.resize(cut.size() - 4);
  render_test::writeBytes(folder / "cut.mid", cut);
  writeText(folder / "garbage.fxb", "CcnK and then nothing useful");
  MidiTrack nothing;
  nothing.end(0);
  // The file is valid, but it holds only an end-of-track.
  render_test::writeBytes(folder / "empty.mid", midiFile(0, 480, {nothing}));
  // A bundle whose library is not a shared object.
  std::filesystem::create_directories(folder / "Broken.vst3/Contents/x86_64-linux");
  writeText(folder / "Broken.vst3/Contents/x86_64-linux/Broken.so", "not a library");
  // Unless a case gives its own -o, it renders to keep.wav, so a refused run must leave this
  // content in place.
  writeText(folder / "keep.wav", "an earlier render");
  // Inputs a run must never write over: a MIDI file, a program file, a bank,
  // and a MIDI file whose one stray event lies 77 hours out.
  MidiTrack song;
  song.tempo(0, 500000).noteOn(0, 60).noteOff(480, 60).end(480);
  render_test::writeBytes(folder / "song.mid", midiFile(0, 480, {song}));
  // A real program file saved by the tool, which later cases must not overwrite.
  ASSERT_EQ(runTool(folder, {"--save-preset", "mine.fxp"}).exitCode, 0);
  std::filesystem::copy_file(HALVORA_INIT_BANK, folder / "bank.fxb");
  MidiTrack stray;
  // At 480 ticks a quarter and 0.5 s a quarter, 266112000 ticks are 554400 quarters, or 277200 s,
  // which is 77 hours exactly.
  stray.tempo(0, 500000).noteOn(0, 60).noteOff(480, 60).noteOn(266112000, 60).end(266112000);
  render_test::writeBytes(folder / "stray.mid", midiFile(0, 480, {stray}));
  // Names and contents are taken before the cases run, so each case can be compared with them.
  const std::set<std::string> before = filesIn(folder);
  const std::string songBytes = readText(folder / "song.mid");
  const std::string mineBytes = readText(folder / "mine.fxp");

  struct Case {
    const char* name;
    std::vector<std::string> args;
    const char* says;
  };
  const Case cases[] = {
      {"missing MIDI file", {"nowhere.mid"}, "does not exist"},
      {"not a MIDI file", {"garbage.mid"}, "not a MIDI file"},
      {"truncated MIDI file", {"cut.mid"}, "truncated"},
      {"unknown parameter", {"--param", "Cutoff Frequency=3"}, "unknown parameter"},
      {"value out of range", {"--param", "Total Volume=40"}, "out of range"},
      {"unknown display text", {"--param", "Range Synthe=Sideways"}, "has no setting \"Sideways\""},
      {"parameter without value", {"--param", "Total Volume"}, "Name=value"},
      {"missing bundle", {"--plugin", "Nowhere.vst3"}, "does not exist"},
      {"bundle that does not load", {"--plugin", "Broken.vst3"}, "cannot load plug-in"},
      {"program out of range", {"--program", "64"}, "program 64 does not exist"},
      {"unknown program name", {"--program-name", "No Such Sound"}, "no program is named"},
      {"missing bank", {"--bank", "nowhere.fxb"}, "does not exist"},
      {"malformed bank", {"--bank", "garbage.fxb"}, "garbage.fxb"},
      {"bad note", {"--notes", "H4"}, "not a note name"},
      {"note in a far octave", {"--notes", "C888888884"}, "outside the keys C-2..G8"},
      {"32-bit FLAC", {"--format", "flac", "--bits", "32", "-o", "x.flac"}, "FLAC"},
      {"missing output folder", {"-o", "no/such/folder/out.wav"}, "does not exist"},
      {"rate out of range", {"--rate", "100"}, "rate"},
      {"MIDI file without events", {"empty.mid"}, "empty.mid holds nothing to play"},
      {"empty notes", {"--notes", ""}, "no notes given"},
      {"blank notes", {"--notes", "  "}, "no notes given"},
      {"misspelt title", {"--param", "Total Volum=-6"}, "did you mean \"Total Volume\"?"},
      {"part of a title", {"--param", "cutoff=0.5"}, "\"VCF Cutoff\" or \"Brass Cutoff\""},
      {"misspelt word", {"--param", "Range Synthe=Lwer"}, "did you mean \"Lower\"?"},
      {"wrong unit", {"--param", "Total Volume=-6 Hz"}, "\"Total Volume\" is in dB, not Hz"},
      {"unit of a plain number", {"--param", "Pan Synthe=3 dB"}, "is without a unit, not dB"},
      {"wrong unit", {"--param", "VCF Resonance=3 dB"}, "is in %, not dB"},
      {"note name for a level", {"--param", "Total Volume=C3"}, "has no setting \"C3\""},
      {"key beyond MIDI", {"--param", "Split Key=C10"}, "outside the keys C-2..G8"},
      {"--all alone", {"--all"}, "--list-params"},
      {"preset into a missing folder", {"--save-preset", "no/such/folder/x.fxp"}, "does not exist"},
      {"bank into a missing folder", {"--save-bank", "no/such/folder/x.fxb"}, "does not exist"},
      // Nothing is written over an input, no two outputs share a file.
      {"audio over its MIDI file", {"song.mid", "-o", "song.mid"}, "over the MIDI file song.mid"},
      {"program over the MIDI file",
       {"song.mid", "--save-preset", "song.mid"},
       "--save-preset song.mid would write over the MIDI file"},
      {"program over the program played",
       {"--preset", "mine.fxp", "--save-preset", "./mine.fxp"},
       "would write over the program file mine.fxp"},
      {"bank over the bank read",
       {"--bank", "bank.fxb", "--save-bank", "bank.fxb"},
       "would write over the bank bank.fxb"},
      {"audio and program to one file",
       {"--notes", "C3", "-o", "x.wav", "--save-preset", "x.wav"},
       "--save-preset and -o both write x.wav"},
      {"program and bank to one file",
       {"--save-preset", "x.fxp", "--save-bank", "x.fxp"},
       "both write x.fxp"},
      // Bare numbers, words and units.
      {"an index where the panel shows numbers",
       {"--param", "Brass Silent Notes=3"},
       "one of \"2\" \"4\" \"6\" \"8\""},
      {"a word no setting shows",
       {"--param", "VCO 1 Wave=Square"},
       "\"VCO 1 Wave\" has no setting \"Square\"; it takes 0..2 or \"Sawtooth\""},
      {"true for a switch", {"--param", "Trident Mode=true"}, "it takes 0..1 or \"Off\" \"On\""},
      {"an unknown unit", {"--param", "VCF Cutoff=1.2 kHz"}, "does not take \"kHz\""},
      {"a program file as a bank", {"--bank", "mine.fxp"}, "give it with --preset"},
      {"a bank as a program file", {"--preset", "bank.fxb"}, "give it with --bank"},
      {"a program name misspelt",
       {"--program-name", "Brass Stab"},
       "did you mean \"Brass Stabs\"?"},
      // Formats and lengths.
      {"an extension of no format", {"-o", "x.mp3"}, "WAV (.wav) or FLAC (.flac) files, not .mp3"},
      {"a format against the extension",
       {"-o", "x.wav", "--format", "flac"},
       "names a .wav file but --format is flac"},
      {"a stray event 77 hours out", {"stray.mid"}, "would last 77:00:00 or more"},
      // Options another one would ignore.
      {"--preset with --program",
       {"--preset", "mine.fxp", "--program", "3"},
       "--preset plays that program file"},
      {"--velocity with a MIDI file",
       {"song.mid", "--velocity", "30"},
       "--velocity sets the velocity of --notes"},
      {"--note-length without notes", {"--note-length", "2"}, "--note-length needs --notes"},
      {"--save-preset without a file", {"--save-preset", ""}, "--save-preset needs a file"},
      {"--name without saving", {"--name", "Mine"}, "--name names the program"},
      {"--name too long",
       {"--save-preset", "y.fxp", "--name", std::string(25, 'x')},
       "1 to 24 characters"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = c.args;
    // The default output points at keep.wav, so a failing run that wrote its output anyway would
    // change that file.
    if (std::find(args.begin(), args.end(), "-o") == args.end())
      args.insert(args.end(), {"-o", "keep.wav"});
    const ToolRun run = runTool(folder, args);
    EXPECT_NE(run.exitCode, 0) << c.name;
    // rfind from position 0 checks the prefix only: the message must start with the tool's name.
    EXPECT_EQ(run.err.rfind("halvora-render: ", 0), 0u) << c.name << ": " << run.err;
    // The message must be exactly one line.
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << c.name << ": " << run.err;
    EXPECT_NE(run.err.find(c.says), std::string::npos) << c.name << ": " << run.err;
    // A refused run may not add, remove or alter any file.
    EXPECT_EQ(filesIn(folder), before) << c.name;
    EXPECT_EQ(readText(folder / "keep.wav"), "an earlier render") << c.name;
    EXPECT_EQ(readText(folder / "song.mid"), songBytes) << c.name;
    EXPECT_EQ(readText(folder / "mine.fxp"), mineBytes) << c.name;
  }
}

TEST(RenderTool, ParameterValuesTakeUnitsNoteNamesAndWordsInAnyCase) {
  TempFolder folder;
  struct Case {
    const char* param;
    const char* title;
    const char* shown; // as --list-params prints it afterwards
  } cases[] = {
      {"Total Volume=-6 dB", "Total Volume", "-6.0 dB"},
      {"Volume Brass=-12dB", "Volume Brass", "-12.0 dB"},
      {"volume strings = -3.5 DB", "Volume Strings", "-3.5 dB"},
      {"Volume Synthe=0 dB", "Volume Synthe", "0.0 dB"},
      {"VCF Cutoff=880 Hz", "VCF Cutoff", "880 Hz"},
      {"Brass Cutoff=400hz", "Brass Cutoff", "400 Hz"},
      {"VCF EG Intensity=2 oct", "VCF EG Intensity", "2.00 oct"},
      {"Brass EG Intensity=1.5 octaves", "Brass EG Intensity", "1.50 oct"},
      {"Strings EQ High=-6 dB", "Strings EQ High", "-6.00 dB"},
      {"Total Tune=0.5 st", "Total Tune", "0.50 semitones"},
      {"VCO 1 PWM Speed=2 Hz", "VCO 1 PWM Speed", "2.00 Hz"},
      {"Wheel Vib. Speed=7", "Wheel Vib. Speed", "7.00 Hz"},
      {"Split Key=C3", "Split Key", "C3"},
      {"Stereo Flanger=ON", "Stereo Flanger", "On"},
      {"output brass=off", "Output Brass", "Off"},
      {"Range Brass=upper", "Range Brass", "Upper"},
      {"VCO 2 Octave=16'", "VCO 2 Octave", "16'"},
      // A bare number is what the panel shows, where it shows one.
      {"Brass Silent Notes=4", "Brass Silent Notes", "4"},
      {"VCO 1 Octave=4", "VCO 1 Octave", "4'"},
      {"Strings EQ Low=\xE2\x88\x92"
       "3 dB",
       "Strings EQ Low", "-3.00 dB"}, // a typographic minus
  };
  // All cases are set in one run, so they must not interfere with each other.
  std::vector<std::string> args = {"--list-params"};
  for (const Case& c : cases) args.insert(args.end(), {"--param", c.param});
  const ToolRun run = runTool(folder, args);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  for (const Case& c : cases) EXPECT_EQ(currentDisplay(run.out, c.title), c.shown) << c.param;

  // A key by name, sharps and flats as --notes reads them, listed as the
  // panel names it.
  for (const auto& [name, shown] : std::vector<std::pair<std::string, std::string>>{
           {"c#3", "C#3"}, {"Bb1", "A#1"}, {"C-2", "C-2"}, {"G8", "G8"}}) {
    std::string param = "Split Key=";
    param += name;
    const ToolRun key = runTool(folder, {"--list-params", "--param", param});
    ASSERT_EQ(key.exitCode, 0) << key.err;
    EXPECT_EQ(currentDisplay(key.out, "Split Key"), shown) << name;
  }
}

std::size_t lineCount(const std::string& text) {
  return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

TEST(RenderTool, ParameterListShowsTheInstrumentsParametersAndWithAllWhatTheHostSees) {
  TempFolder folder;
  const ToolRun own = runTool(folder, {"--list-params"});
  ASSERT_EQ(own.exitCode, 0) << own.err;
  // One line per parameter: 93 lines, which matches the 744 bytes of 8-byte values in a state.
  EXPECT_EQ(lineCount(own.out), 93u) << own.out;
  EXPECT_NE(own.out.find("\"Trident Mode\""), std::string::npos);
  EXPECT_NE(own.out.find("\"Ens.3 Amount\""), std::string::npos);
  EXPECT_NE(own.out.find("default -6.0 dB"), std::string::npos) << "volumes show their unit";
  EXPECT_EQ(own.out.find("\"Modulation\""), std::string::npos);

  const ToolRun all = runTool(folder, {"--list-params", "--all"});
  ASSERT_EQ(all.exitCode, 0) << all.err;
  // The program parameter and 128 controllers, channel pressure and pitch bend.
  EXPECT_EQ(lineCount(all.out), 93u + 1u + 130u) << all.out;
  EXPECT_NE(all.out.find("\"Modulation\""), std::string::npos);
  EXPECT_NE(all.out.find("current Bass Under Brass & Strings"), std::string::npos);
  EXPECT_TRUE(filesIn(folder).empty());
}

// Frames of a render of `notes` with no tail.
std::int64_t framesOf(const TempFolder& folder, const std::string& notes) {
  // With no -o the tool writes halvora-render.wav. Thirty-two-bit output keeps the frame count
  // free of any clipping warning.
  const ToolRun run = runTool(folder, {"--notes", notes, "--tail", "0", "--bits", "32"});
  EXPECT_EQ(run.exitCode, 0) << notes << ": " << run.err;
  return readAudio(folder / "halvora-render.wav").frames();
}

TEST(RenderTool, ClosingRestLengthensTheRender) {
  TempFolder folder;
  struct Case {
    const char* notes;
    std::int64_t frames;
  } cases[] = {
      {"C4:0.5", kRate / 2 + 1},    // through the note-off's sample
      {"C4:0.5, r:1.5", 2 * kRate}, // the rest is kept as silence
      {"r:1", kRate},               // a rest alone is a silent second
      {"C4:0.5, r:0.5, E4:0.5", 3 * kRate / 2 + 1},
  };
  for (const Case& c : cases) EXPECT_EQ(framesOf(folder, c.notes), c.frames) << c.notes;
}

// The suggested --param of a clipping warning, or "" when there is none.
std::string suggestedParam(const std::string& err) {
  // Returns the text between `--param "` and the next double quote.
  const std::string mark = "--param \"";
  const auto at = err.find(mark);
  if (at == std::string::npos) return {};
  const auto end = err.find('"', at + mark.size());
  return err.substr(at + mark.size(), end - at - mark.size());
}

TEST(RenderTool, FixedPointOutputThatClipsIsWarnedOfWithItsRemedy) {
  TempFolder folder;
  // Every key of the full chord at full velocity and full volume: far above full scale.
  const std::vector<std::string> loud = {
      "--notes", "C1 C2 G2 C3 E3 G3 C4 E4:1", "--velocity", "127", "--param", "Total Volume=0 dB"};
  struct Case {
    std::vector<std::string> format;
    bool warns;
  } cases[] = {
      {{"--bits", "16"}, true},
      {{"--bits", "24", "--format", "flac"}, true},
      {{"--bits", "32"}, false},
  };
  // 16-bit and 24-bit fixed-point output must warn; 32-bit output does not.
  for (const Case& c : cases) {
    std::vector<std::string> args = loud;
    args.insert(args.end(), c.format.begin(), c.format.end());
    const ToolRun run = runTool(folder, args);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // The warning names the output file, which is halvora-render here.
    const bool warned = run.err.find("warning: halvora-render.") != std::string::npos;
    EXPECT_EQ(warned, c.warns) << c.format[1] << ": " << run.err;
    if (!c.warns) continue;
    for (const char* says : {"clips: peak +", "samples at or beyond full scale", "--bits 32",
                             "lower \"Total Volume\" from 0.0 dB to -"})
      EXPECT_NE(run.err.find(says), std::string::npos) << says << "\n" << run.err;

    // Taking the advice silences the warning and the file stays below full scale.
    const std::string advice = suggestedParam(run.err);
    ASSERT_FALSE(advice.empty()) << run.err;
    // Adding the suggested --param last overrides the earlier Total Volume setting.
    args.insert(args.end(), {"--param", advice});
    const ToolRun again = runTool(folder, args);
    ASSERT_EQ(again.exitCode, 0) << again.err;
    EXPECT_EQ(again.err.find("warning"), std::string::npos) << advice << ": " << again.err;
  }
}

TEST(RenderTool, SavedProgramsAndBanksKeepTheSoundAsSetAndOpenInTheInstrument) {
  TempFolder folder;
  // Saving alone renders nothing.
  const ToolRun preset = runTool(folder, {"--program", "16", "--param", "VCF Cutoff=0.4", "--param",
                                          "Total Volume=-20 dB", "--save-preset", "dark.fxp"});
  ASSERT_EQ(preset.exitCode, 0) << preset.err;
  // Only the program file appears; no audio is rendered.
  EXPECT_EQ(filesIn(folder), std::set<std::string>{"dark.fxp"});
  EXPECT_NE(preset.err.find("wrote dark.fxp (\"dark\")"), std::string::npos) << preset.err;

  const ToolRun bank =
      runTool(folder, {"--bank", HALVORA_INIT_BANK, "--program-name", "Brass Stabs", "--param",
                       "Brass Cutoff=0.3", "--save-bank", "mine.fxb", "--notes", "C4:0.2"});
  ASSERT_EQ(bank.exitCode, 0) << bank.err;
  // Adding --notes renders audio as well, under the default output name.
  EXPECT_EQ(filesIn(folder), (std::set<std::string>{"dark.fxp", "mine.fxb", "halvora-render.wav"}))
      << "with notes the sound is also rendered";

  // The instrument opens both as its own files.
  test_support::InstanceFixture scratch;
  Halvora plug;
  ASSERT_TRUE(plug.LoadPresetFromFXP(folder / "dark.fxp"));
  EXPECT_NEAR(plug.GetParam(kVCFCutoff)->Value(), 0.4, 1e-9);
  // -20 dB is 10^(-20/20) = 0.1 in linear level.
  EXPECT_NEAR(plug.GetParam(kTotalVolume)->Value(), 0.1, 1e-3) << "-20 dB";
  EXPECT_EQ(plug.GetParam(kVCO2Octave)->Value(), 2) << "the rest of Bright Saw Lead";

  Halvora factory;
  ASSERT_TRUE(factory.LoadBankFromFXB(HALVORA_INIT_BANK));
  ASSERT_TRUE(plug.LoadBankFromFXB(folder / "mine.fxb"));
  // Every program keeps its name and values, except parameter kBrassCutoff in program 33, the one
  // picked by name.
  for (int i = 0; i < 64; ++i) {
    EXPECT_EQ(plug.GetPresetName(i), factory.GetPresetName(i)) << i;
    ASSERT_TRUE(plug.RestorePreset(i));
    ASSERT_TRUE(factory.RestorePreset(i));
    for (int p = 0; p < kNumParams; ++p) {
      const double expected = i == 33 && p == kBrassCutoff ? 0.3 : factory.GetParam(p)->Value();
      EXPECT_EQ(plug.GetParam(p)->Value(), expected) << "program " << i << ", parameter " << p;
    }
  }

  // And the renderer plays them back as set.
  const ToolRun back = runTool(folder, {"--preset", "dark.fxp", "--list-params"});
  ASSERT_EQ(back.exitCode, 0) << back.err;
  // The 0.4 stored in the file is displayed in the panel's unit.
  EXPECT_EQ(currentDisplay(back.out, "VCF Cutoff"), "184 Hz");
  EXPECT_EQ(currentDisplay(back.out, "Total Volume"), "-20.0 dB");
}

TEST(RenderTool, VersionAndHelpShowTheToolAndItsDefaults) {
  TempFolder folder;
  const ToolRun version = runTool(folder, {"--version"});
  EXPECT_EQ(version.exitCode, 0);
  // The version comes from the build's HALVORA_VERSION, followed by one newline.
  EXPECT_EQ(version.out, "halvora-render " HALVORA_VERSION "\n");

  const ToolRun help = runTool(folder, {"--help"});
  EXPECT_EQ(help.exitCode, 0);
  // Each option's help line shows its range and its default.
  for (const char* shown :
       {"--velocity INT:INT in [1 - 127]=100", "--rate INT:INT in [8000 - 384000]=48000",
        "--tail FLOAT:FLOAT in [0 - 3600]=10", "--bits INT=24"})
    EXPECT_NE(help.out.find(shown), std::string::npos) << shown << "\n" << help.out;
  EXPECT_TRUE(filesIn(folder).empty());
}

// 120 bpm, then 240 bpm from tick 960 (1.0 s), then 60 bpm from tick 1920
// (1.5 s). C2 plays at ticks 480, 1440 and 2400: 0.5 s, 1.25 s and 2.5 s.
TEST(RenderTool, TempoChangesPlaceEveryNoteAtItsSample) {
  TempFolder folder;
  MidiTrack tempo;
  tempo.tempo(0, 500000).tempo(960, 250000).tempo(1920, 1000000).end(1920);
  MidiTrack notes;
  notes.noteOn(480, 36).noteOff(600, 36);
  notes.noteOn(1440, 36).noteOff(1500, 36);
  notes.noteOn(2400, 36).noteOff(2430, 36).end(2430);
  render_test::writeBytes(folder / "tempo.mid", midiFile(1, 480, {tempo, notes}));

  const ToolRun run = runTool(folder, {"tempo.mid", "--bits", "32", "-o", "tempo.wav"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const Audio audio = readAudio(folder / "tempo.wav");
  for (double seconds : {0.5, 1.25, 2.5}) {
    // 0.5, 1.25 and 2.5 s are frames 24000, 60000 and 120000.
    const auto expected = std::int64_t(std::llround(seconds * kRate));
    // Searched from well after the previous note has died away.
    const std::int64_t onset = firstAbove(audio, 1e-4, expected - kRate / 5);
    // An onset may land up to one 48-sample control block away.
    EXPECT_NEAR(double(onset), double(expected), kControlBlock) << seconds << " s";
  }
}

// Every bus of one MIDI file, rendered with a host block size.
Audio renderAt(const TempFolder& folder, const std::string& midi, int block) {
  // Each block size writes its own file, so the renders can be compared.
  const std::string out = "block" + std::to_string(block) + ".wav";
  const ToolRun run = runTool(folder, {midi, "--block", std::to_string(block), "--bits", "32",
                                       "--buses", "all", "--multichannel", "-o", out});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  return readAudio(folder / out);
}

void expectSameAudio(const Audio& a, const Audio& b) {
  ASSERT_EQ(a.channels, b.channels);
  EXPECT_EQ(a.frames(), b.frames());
  // The peak check stops two silent renders from passing as equal.
  ASSERT_GT(a.peak(), kAudible);
  for (std::int64_t f = 0; f < std::min(a.frames(), b.frames()); ++f)
    for (int c = 0; c < a.channels; ++c)
      ASSERT_EQ(a.at(f, c), b.at(f, c)) << "frame " << f << ", channel " << c;
}

TEST(RenderTool, FirstBlockMidiRendersIdenticallyAtAnyBlockSize) {
  TempFolder folder;
  // Everything inside the first 64 samples: one tick is 50 samples here.
  MidiTrack t;
  t.tempo(0, 500000);
  for (int note : {36, 43, 60, 64, 67}) t.noteOn(0, note, 100);
  t.controller(0, 1, 90).pitchBend(1, 12000);
  for (int note : {36, 43, 60, 64, 67}) t.noteOff(1, note);
  t.end(1);
  render_test::writeBytes(folder / "first.mid", midiFile(0, 480, {t}));
  // 511 does not divide by 64, so the two block sizes split the same events differently.
  expectSameAudio(renderAt(folder, "first.mid", 64), renderAt(folder, "first.mid", 511));
}

// A phrase whose messages fall off every grid: each host block size cuts it
// differently, and every one gives the same samples.
TEST(RenderTool, APhraseRendersTheSameSamplesAtEveryHostBlockSize) {
  TempFolder folder;
  MidiTrack t; // 50 samples a tick
  t.tempo(0, 500000);
  // Odd, uneven ticks put each message at a sample that is a multiple of 50, such as 150, 350 and
  // 450, so no two block sizes cut them alike.
  t.noteOn(3, 36, 90).noteOn(7, 48, 40).controller(9, 1, 100).noteOn(13, 55, 127);
  t.pitchBend(17, 10000).controller(23, 64, 127).noteOff(29, 48).noteOn(31, 60, 70);
  t.noteOff(37, 36).pitchBend(41, 8192).controller(43, 64, 0).noteOn(47, 64, 110);
  t.noteOff(53, 55).noteOff(59, 60).noteOff(61, 64).end(61);
  render_test::writeBytes(folder / "phrase.mid", midiFile(0, 480, {t}));
  // One-sample blocks are the reference: every message falls on a block boundary.
  const Audio reference = renderAt(folder, "phrase.mid", 1);
  for (int block : {64, 333, 512, 4096}) {
    SCOPED_TRACE("blocks of " + std::to_string(block));
    expectSameAudio(reference, renderAt(folder, "phrase.mid", block));
  }
}

// The configuration file's MIDI options act on what the renderer plays, as
// they do in a host: a MIDI program change arrives as the program parameter
// inside a block, a controller through the host's MIDI mapping.
TEST(RenderTool, TheConfigurationsMidiOptionsActOnTheRender) {
  TempFolder folder;
  MidiTrack plain, switched, controlled;
  for (MidiTrack* t : {&plain, &switched, &controlled}) t->tempo(0, 500000);
  // A raw program change on channel 0 to program 22.
  switched.raw(0, {0xC0, 22});
  controlled.controller(0, 20, 0);
  for (MidiTrack* t : {&plain, &switched, &controlled}) t->noteOn(5, 48).noteOn(5, 60);
  for (MidiTrack* t : {&plain, &switched, &controlled}) t->noteOff(400, 48).noteOff(400, 60);
  for (MidiTrack* t : {&plain, &switched, &controlled}) t->end(400);
  render_test::writeBytes(folder / "plain.mid", midiFile(0, 480, {plain}));
  render_test::writeBytes(folder / "switched.mid", midiFile(0, 480, {switched}));
  render_test::writeBytes(folder / "controlled.mid", midiFile(0, 480, {controlled}));

  // CC 20 mapped to "Output Synthe": at 0 it mutes program 0's bass.
  const std::string ignoring = "[MIDI Global]\nIgnore Program Change=true\n";
  const std::string obeying = "[MIDI Global]\nIgnore Program Change=false\n";
  // Maps controller 20 to the parameter index kOutputSynthe.
  const std::string mapped = "[MIDI Control]\nCC20=" + std::to_string(kOutputSynthe) + "\n";
  struct Case {
    const char* name;
    std::string config;
    const char* midi;
    bool soundsLikePlain;
  } cases[] = {
      {"program change obeyed", obeying, "switched.mid", false},
      {"program change ignored", ignoring, "switched.mid", true},
      {"program change without a configuration", "", "switched.mid", false},
      {"controller mapped", mapped, "controlled.mid", false},
      {"controller not mapped", obeying, "controlled.mid", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets its own configuration folder. With an empty config it is left without
    // halvora.ini, so defaults apply; the third case shows program changes are obeyed then.
    TempFolder config;
    if (!c.config.empty()) {
      std::filesystem::create_directories(config / "Quillmere");
      writeText(config / "Quillmere/halvora.ini", c.config);
    }
    const auto render = [&](const char* midi, const std::string& out) {
      const ToolRun run =
          runTool(folder, {midi, "--program", "0", "--bits", "32", "-o", out}, config.path());
      EXPECT_EQ(run.exitCode, 0) << run.err;
      return readAudio(folder / out);
    };
    const Audio plainAudio = render("plain.mid", "plain.wav");
    const Audio audio = render(c.midi, "case.wav");
    ASSERT_GT(plainAudio.peak(), kAudible);
    // Samples must match exactly when the MIDI option leaves the sound as it was, and must differ
    // otherwise.
    EXPECT_EQ(audio.samples == plainAudio.samples, c.soundsLikePlain);
  }
}

TEST(RenderTool, SavedProgramsAreNamedByNameOrElseByTheirFile) {
  TempFolder folder;
  struct Case {
    std::vector<std::string> args;
    const char* file;
    const char* name;
  } cases[] = {
      {{"--save-preset", "Night Pad.fxp"}, "Night Pad.fxp", "Night Pad"},
      {{"--save-preset", "a.fxp", "--name", "Warm Thing"}, "a.fxp", "Warm Thing"},
      {{"--program", "5", "--save-bank", "b.fxb", "--name", "Mine"}, "b.fxb", "Mine"},
  };
  // Without --name a program is named after its file's stem, so Night Pad.fxp is named "Night
  // Pad".
  for (const Case& c : cases) {
    ASSERT_EQ(runTool(folder, c.args).exitCode, 0) << c.file;
    // The saved file is played back with the option that matches its type.
    const std::string option = std::string(c.file).ends_with(".fxb") ? "--bank" : "--preset";
    const ToolRun played = runTool(folder, {option, c.file, "--notes", "C3:0.1", "-o", "p.wav"});
    ASSERT_EQ(played.exitCode, 0) << played.err;
    EXPECT_NE(played.err.find(std::string("\"") + c.name + "\""), std::string::npos) << played.err;
  }
}

TEST(RenderTool, ASilentRenderSaysSoAndALevelThatMutesIsWarnedOf) {
  TempFolder folder;
  struct Case {
    const char* setting;
    const char* warning; // empty: none
    bool silent;
  } cases[] = {
      {"Total Volume=-oo", "\"Total Volume\" at -oo dB mutes the instrument", true},
      {"Volume Synthe=-oo", "\"Volume Synthe\" at -oo dB mutes its section's bus", true},
      {"Total Volume=0", "", false}, // 0 dB, as the panel shows it
  };
  for (const Case& c : cases) {
    // C1 sounds on program 0's Synthe section alone.
    const ToolRun run = runTool(folder, {"--notes", "C1:0.2", "--param", c.setting, "-o", "s.wav"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // A case expects a warning exactly when its warning text is non-empty.
    EXPECT_EQ(run.err.find("warning") != std::string::npos, *c.warning != 0) << run.err;
    if (*c.warning) {
      EXPECT_NE(run.err.find(c.warning), std::string::npos) << run.err;
    }
    // A silent render shows "silent" in the Total line of the summary and no dBFS levels.
    EXPECT_EQ(run.err.find("  Total    silent\n") != std::string::npos, c.silent) << run.err;
    EXPECT_EQ(run.err.find("dBFS") == std::string::npos, c.silent) << run.err;
  }
}

// A copy of the program elsewhere finds the bundle installed for the user.
TEST(RenderTool, ACopiedRendererFallsBackToTheInstalledBundleOrNamesPlugin) {
  TempFolder home, work;
  // The copy sits in a folder with no bundle beside it, so the tool must look elsewhere for one.
  const std::filesystem::path tool = std::filesystem::path(home.path()) / "bin/halvora-render";
  std::filesystem::create_directories(tool.parent_path());
  std::filesystem::copy_file(HALVORA_RENDER_TOOL, tool);
  const std::filesystem::path bundle =
      std::filesystem::path(HALVORA_RENDER_TOOL).parent_path() / "Halvora.vst3";
  const auto run = [&] {
    // HOME points at the scratch folder, so the installed-bundle path under ~/.vst3 lies inside
    // it.
    const std::string command = "cd " + quoted(work.path()) + " && HOME=" + quoted(home.path()) +
                                " XDG_CONFIG_HOME=" + quoted(home / "config") + " " +
                                quoted(tool.string()) + " --notes C3:0.1 -o x.wav 2>" +
                                quoted(home / "err");
    const int status = std::system(command.c_str());
    return std::make_pair(WIFEXITED(status) ? WEXITSTATUS(status) : -1, readText(home / "err"));
  };
  // Without a bundle the run fails, and the message points to a .vst3 bundle and to --plugin.
  const auto [missing, says] = run();
  EXPECT_NE(missing, 0);
  EXPECT_NE(says.find(".vst3"), std::string::npos) << says;
  EXPECT_NE(says.find("--plugin"), std::string::npos) << says;

  std::filesystem::create_directories(home / ".vst3");
  // A link to the built bundle under ~/.vst3 counts as the installed bundle.
  std::filesystem::create_directory_symlink(bundle, home / ".vst3/Halvora.vst3");
  const auto [found, report] = run();
  EXPECT_EQ(found, 0) << report;
  EXPECT_GT(readAudio(work / "x.wav").peak(), kAudible);
}

// Ctrl-C or a SIGTERM in the middle of a render: the hidden temporary goes
// with the program, and the signal still ends it.
TEST(RenderTool, AnInterruptedRenderLeavesNoTemporaryFile) {
  for (int signal : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(signal);
    TempFolder folder;
    const std::string config = folder / "config";
    // The child runs the tool with exec and no shell, so the signal is sent to the tool itself.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // Exit code 127 reports a failed chdir or exec, which the parent sees as an exit rather than
      // a signal.
      if (chdir(folder.path().c_str()) != 0) _exit(127);
      mkdir("out", 0755);
      setenv("XDG_CONFIG_HOME", config.c_str(), 1);
      // A 3000-second note lasts long enough to be interrupted; --max-length 4000 lets a render of
      // that length through.
      execl(HALVORA_RENDER_TOOL, HALVORA_RENDER_TOOL, "--notes", "C3:3000", "--max-length", "4000",
            "-o", "out/long.wav", static_cast<char*>(nullptr));
      _exit(127);
    }
    // Waits for the temporary to appear, as the render starts writing.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    bool started = false;
    while (!started && std::chrono::steady_clock::now() < deadline) {
      std::error_code error;
      if (std::filesystem::is_directory(folder / "out", error)) {
        for (const auto& entry : std::filesystem::directory_iterator(folder / "out", error))
          started = started || entry.path().filename().string().front() == '.';
      }
      if (!started) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(started);
    kill(child, signal);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // The tool must end by the signal itself, not by an exit code.
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
    // No temporary and no output may be left in out.
    EXPECT_TRUE(std::filesystem::is_empty(folder / "out"));
  }
}

} // namespace
