// The player against what a machine may or may not have: an ALSA device
// that plays (alsa-lib's null device, behind its file plugin so the test
// hears what was played), devices and servers that are missing, and the
// command line a user types wrong. HOME is a scratch folder whose
// .asoundrc defines the devices, so the machine's own sound setup never
// decides a result.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "player/player_process.h"
#include "support/temp_folder.h"

namespace {

using player_test::PlayerProcess;
using test_support::TempFolder;
using test_support::writeText;

// Matches the --rate the first test passes, so captured bytes can be turned back into seconds of
// audio.
constexpr int kRate = 48000;
// Eight bytes a frame: two channels of four-byte floats, so two seconds at kRate is 96000 frames
// or 768000 bytes.
constexpr int kFrameBytes = 2 * sizeof(float); // the total mix, stereo float

// No JACK server answers to this name.
std::string noJackServer() {
  // The process id keeps the name distinct between test processes that run at the same time.
  return "JACK_DEFAULT_SERVER=halvora-absent-" + std::to_string(getpid());
}

// True only when the sequencer device node exists; the first test expects the no-MIDI message only
// when it is absent.
bool haveSequencer() {
  struct stat info {};
  return stat("/dev/snd/seq", &info) == 0;
}

// Each test gets a fresh TempFolder as HOME, so the .asoundrc, capture file and saved state never
// carry over between tests.
class PlayerDevices : public testing::Test {
protected:
  // "default" plays into capture.raw through the null device; "broken"
  // names a card no machine has.
  void SetUp() override {
    // The file plugin writes every frame sent to "default" into capture(), while the null slave
    // discards it without blocking.
    writeText(home_ / ".asoundrc", "pcm.!default { type file slave.pcm \"null\" file \"" +
                                       capture() +
                                       "\" format \"raw\" }\n"
                                       "pcm.broken { type hw card 99 }\n");
  }
  // Overwrites the whole .asoundrc, so "broken" is no longer defined either; it must run before
  // the player starts, since ALSA reads the file when the device is opened.
  void makeDefaultBroken() { writeText(home_ / ".asoundrc", "pcm.!default { type hw card 99 }\n"); }
  std::string capture() const { return home_ / "capture.raw"; }
  // Its presence after a clean exit is what the tests take as the player having saved its state.
  std::string statePath() const { return home_.path() + "/.config/Quillmere/halvora-player.state"; }

  TempFolder home_;
};

TEST_F(PlayerDevices, PlaysThroughAnAlsaDeviceAtTheClockRateAndStops) {
  PlayerProcess player(home_.path(),
                       {"--no-ui", "--backend", "alsa", "--rate", "48000", "--buffer", "256"},
                       {noJackServer()});
  ASSERT_TRUE(player.waitForOutput("playing through ALSA (\"default\"), 48000 Hz, 256 frames"))
      << player.out() << player.err();
  // Timing starts once the player reports it is playing, so audio written before that moment is
  // what the +0.2 s allowance below absorbs.
  const auto started = std::chrono::steady_clock::now();
  if (!haveSequencer()) {
    // The sandbox has no /dev/snd/seq: the audio plays and says why MIDI
    // cannot come in.
    EXPECT_NE(player.out().find("no MIDI input: the ALSA sequencer cannot be opened"),
              std::string::npos)
        << player.out();
  }
  std::this_thread::sleep_for(std::chrono::seconds(2));
  EXPECT_TRUE(player.running());
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  const auto bytes = static_cast<double>(std::filesystem::file_size(capture()));
  // About 768000 bytes after two seconds gives 768000 / 8 / 48000 = 2.0 s played.
  const double playedSeconds = bytes / kFrameBytes / kRate;
  // A device that never blocks is still fed at the clock's pace, not flat
  // out: at most a buffer ahead, and not falling behind.
  EXPECT_GT(playedSeconds, seconds * 0.6);
  // With about 2 s elapsed, anything between 1.2 s and 2.2 s passes.
  EXPECT_LT(playedSeconds, seconds + 0.2);
  EXPECT_EQ(player.stop(), 0) << player.err();
  // Checked only after stop() returned 0, so the file is the one written on that exit.
  EXPECT_TRUE(std::filesystem::exists(statePath()));
}

// what names the generated test, args follow --no-ui, defaultWorks false swaps in the broken
// .asoundrc, and reported is the stdout text that must appear.
struct MissingDeviceCase {
  const char* what;
  std::vector<std::string> args;
  bool defaultWorks;
  const char* reported;
};

class MissingDevices : public PlayerDevices,
                       public testing::WithParamInterface<MissingDeviceCase> {};

TEST_P(MissingDevices, StartStayUpReportWhyAndQuitCleanly) {
  const MissingDeviceCase& c = GetParam();
  // Runs before the player is spawned so the player's ALSA reads the broken configuration.
  if (!c.defaultWorks) makeDefaultBroken();
  std::vector<std::string> args = {"--no-ui"};
  args.insert(args.end(), c.args.begin(), c.args.end());
  PlayerProcess player(home_.path(), args, {noJackServer()});
  ASSERT_TRUE(player.waitForOutput(c.reported)) << player.out() << player.err();
  // The pause lets a player that exits after reporting the problem be caught by running().
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_TRUE(player.running());
  // SIGINT here, where the other tests stop with the default SIGTERM; both must lead to exit
  // status 0 and the "state saved" line.
  EXPECT_EQ(player.stop(SIGINT), 0) << player.err();
  EXPECT_NE(player.out().find("state saved"), std::string::npos) << player.out();
}

INSTANTIATE_TEST_SUITE_P(
    Player, MissingDevices,
    testing::Values(
        MissingDeviceCase{"NoServerNoDevice",
                          {},
                          false,
                          "no audio: no JACK server is running, and the ALSA device \"default\" "
                          "cannot be opened"},
        MissingDeviceCase{"JackWithoutServer",
                          {"--backend", "jack"},
                          true,
                          "no audio: no JACK server is running; silent until it can play"},
        MissingDeviceCase{"BrokenDeviceFallsBackToDefault",
                          {"--device", "broken"},
                          true,
                          "the ALSA device \"broken\" cannot be opened"},
        MissingDeviceCase{
            "AudioSwitchedOff", {"--backend", "none"}, true, "audio is switched off"}),
    [](const testing::TestParamInfo<MissingDeviceCase>& info) { return info.param.what; });

// The first wait also matches the plain "playing through ALSA" line; only the second requires the
// "instead" wording of a fallback.
TEST_F(PlayerDevices, ABrokenDeviceFallsBackToTheDefaultAndPlays) {
  PlayerProcess player(home_.path(), {"--no-ui", "--device", "broken"}, {noJackServer()});
  ASSERT_TRUE(player.waitForOutput("playing through ALSA (\"default\")")) << player.out();
  EXPECT_TRUE(player.waitForOutput("playing through ALSA (\"default\") instead")) << player.out();
  EXPECT_EQ(player.stop(), 0);
}

struct BadArguments {
  const char* what;
  std::vector<std::string> args;
  const char* message;
};

class PlayerCommandLine : public PlayerDevices, public testing::WithParamInterface<BadArguments> {};

TEST_P(PlayerCommandLine, RefusesWithOneLineAndAFailingStatus) {
  const BadArguments& c = GetParam();
  // A file whose contents are not a program, written into this test's folder for the cases that
  // name NOT_A_PROGRAM.
  writeText(home_ / "not-a-program.fxp", "hello");
  // Refused before any audio starts.
  std::vector<std::string> args = {"--no-ui"};
  for (const std::string& a : c.args)
    args.push_back(a == "NOT_A_PROGRAM" ? home_ / "not-a-program.fxp" : a);
  PlayerProcess player(home_.path(), args, {noJackServer()});
  // Status 2 must come from the player itself; wait() returns -1 if it has not exited within ten
  // seconds.
  EXPECT_EQ(player.wait(), 2);
  const std::string err = player.err();
  // rfind from position 0 returning 0 means stderr begins with the prefix.
  EXPECT_EQ(err.rfind("halvora: ", 0), 0u) << err;
  EXPECT_NE(err.find(c.message), std::string::npos) << err;
  // Exactly one newline: the refusal is a single line.
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  // No state file means the player quit before saving anything.
  EXPECT_FALSE(std::filesystem::exists(statePath()));
}

INSTANTIATE_TEST_SUITE_P(
    Player, PlayerCommandLine,
    testing::Values(
        BadArguments{"UnknownOption", {"--loud"}, "--loud"},
        BadArguments{"ProgramOutsideTheBank", {"--program", "64"}, "--program"},
        BadArguments{"RateOutOfRange", {"--rate", "1000"}, "--rate"},
        BadArguments{"BufferNotANumber", {"--buffer", "many"}, "--buffer"},
        BadArguments{"UnknownBackend", {"--backend", "pulse"}, "auto, jack, alsa or none"},
        BadArguments{"ChannelSeventeen", {"--midi-channel", "17"}, "omni or 1 to 16"},
        BadArguments{"MissingPresetFile", {"--preset", "/nowhere/x.fxp"}, "--preset"},
        BadArguments{
            "PresetThatIsNoProgram", {"--preset", "NOT_A_PROGRAM"}, "is not a program file"},
        BadArguments{
            "ProgramAndPreset", {"--program", "1", "--preset", "NOT_A_PROGRAM"}, "--preset"}),
    [](const testing::TestParamInfo<BadArguments>& info) { return info.param.what; });

// Each listed option and default must appear somewhere in the help text; order and layout are not
// checked.
TEST_F(PlayerDevices, HelpShowsTheDefaultsAndVersionTheRelease) {
  PlayerProcess help(home_.path(), {"--help"});
  EXPECT_EQ(help.wait(), 0);
  for (const char* shown : {"--no-ui", "--backend", "auto", "--device", "default", "--rate",
                            "48000", "--buffer", "256", "--midi-in", "--midi-channel", "omni",
                            "--program", "--preset", "--list-devices", "--meters"})
    EXPECT_NE(help.out().find(shown), std::string::npos) << shown;
  PlayerProcess version(home_.path(), {"--version"});
  EXPECT_EQ(version.wait(), 0);
  // Exact match, so the version line carries nothing beyond the name, the HALVORA_VERSION string
  // and a newline.
  EXPECT_EQ(version.out(), "halvora " HALVORA_VERSION "\n");
}

TEST_F(PlayerDevices, ListsTheDevicesItCouldPlayThrough) {
  PlayerProcess list(home_.path(), {"--list-devices"}, {noJackServer()});
  EXPECT_EQ(list.wait(), 0);
  EXPECT_NE(list.out().find("JACK: no server is running"), std::string::npos) << list.out();
  // The listing must name the null device and report that no JACK server is running.
  EXPECT_NE(list.out().find("null"), std::string::npos) << list.out();
}

// All three runs use --backend none, so no audio device affects the saved state.
TEST_F(PlayerDevices, StartsOnTheChosenProgramAndKeepsItForTheNextStart) {
  PlayerProcess player(home_.path(), {"--no-ui", "--backend", "none", "--program", "7"});
  ASSERT_TRUE(player.waitForOutput("audio is switched off")) << player.out();
  EXPECT_EQ(player.stop(), 0);
  const std::string first = test_support::readText(statePath());
  ASSERT_FALSE(first.empty());
  PlayerProcess again(home_.path(), {"--no-ui", "--backend", "none"});
  ASSERT_TRUE(again.waitForOutput("audio is switched off")) << again.out();
  EXPECT_EQ(again.stop(), 0);
  // A start without --program leaves the saved state byte for byte the same as after the run with
  // program 7.
  EXPECT_EQ(test_support::readText(statePath()), first);
  PlayerProcess other(home_.path(), {"--no-ui", "--backend", "none", "--program", "8"});
  ASSERT_TRUE(other.waitForOutput("audio is switched off")) << other.out();
  EXPECT_EQ(other.stop(), 0);
  // Choosing program 8 must change the saved bytes, which shows the program is part of the state.
  EXPECT_NE(test_support::readText(statePath()), first);
}

} // namespace
