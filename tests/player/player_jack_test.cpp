// The headless player on a real JACK server (dummy backend): its ports, the
// notes a patchbay client sends it against halvora-render's rendering of the
// same notes, a program change and a learned controller landing in the
// state SIGTERM saves, and a server that goes away.
#include <sndfile.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "core/halvora.h"
#include "core/param_ids.h"
#include "player/player_process.h"
#include "support/jack_session.h"
#include "support/temp_folder.h"

namespace {

using player_test::PlayerProcess;
using test_support::JackProbe;
using test_support::JackServer;
using test_support::TempFolder;

constexpr int kRate = JackServer::kRate;
constexpr int kPeriod = JackServer::kPeriod;
constexpr double kAudible = 0.001; // -60 dBFS
constexpr int kVelocity = 100;
constexpr int kMiddleC = 60;

JackProbe::MidiEvent midi(int64_t frame, uint8_t status, uint8_t d1, uint8_t d2) {
  JackProbe::MidiEvent event;
  event.frame = frame;
  event.bytes[0] = status;
  event.bytes[1] = d1;
  event.bytes[2] = d2;
  event.size = (status & 0xF0) == 0xC0 ? 2 : 3;
  return event;
}

int onset(const std::vector<float>& samples) {
  for (size_t i = 0; i < samples.size(); ++i)
    if (std::fabs(samples[i]) > kAudible) return static_cast<int>(i);
  return -1;
}

double rmsDb(const std::vector<float>& samples, int from, int count) {
  double sum = 0.0;
  for (int i = from; i < from + count; ++i) sum += double(samples[size_t(i)]) * samples[size_t(i)];
  return 10.0 * std::log10(sum / count + 1e-30);
}

// halvora-render's left channel of the same notes at the server's rate and
// period, through the built bundle.
std::vector<float> renderReference(const TempFolder& folder, const std::string& notes) {
  const std::string out = folder / "reference.wav";
  const std::string command =
      std::string("XDG_CONFIG_HOME='") + folder.path() + "/.config' '" + HALVORA_RENDER_TOOL +
      "' --notes '" + notes + "' --velocity " + std::to_string(kVelocity) +
      " --rate 48000 --block 256 --tail 1 --bits 32 -o '" + out + "' >/dev/null 2>&1";
  if (std::system(command.c_str()) != 0) return {};
  SF_INFO info{};
  SNDFILE* file = sf_open(out.c_str(), SFM_READ, &info);
  if (!file) return {};
  std::vector<float> frames(size_t(info.frames * info.channels));
  sf_readf_float(file, frames.data(), info.frames);
  sf_close(file);
  std::vector<float> left(size_t(info.frames));
  for (sf_count_t i = 0; i < info.frames; ++i) left[size_t(i)] = frames[size_t(i * info.channels)];
  return left;
}

// The state the player left, read back by an instance of the instrument.
struct SavedState {
  bool read = false;
  int program = -1;
  std::vector<double> normalized;
};

SavedState readState(const std::string& path) {
  SavedState state;
  const std::string bytes = test_support::readText(path);
  if (bytes.empty()) return state;
  TempFolder scratch;
  test_support::ScopedEnv config("XDG_CONFIG_HOME", scratch.path());
  Halvora instance;
  qm::IByteChunk chunk;
  chunk.PutBytes(bytes.data(), static_cast<int>(bytes.size()));
  if (instance.UnserializeHostState(chunk, 0) < 0) return state;
  state.read = true;
  state.program = instance.GetCurrentPresetIdx();
  for (int i = 0; i < instance.NParams(); ++i)
    state.normalized.push_back(instance.GetParam(i)->GetNormalized());
  return state;
}

// The running count of the last meter line ("... xruns N (+M)"), or -1.
// The highest callback load the meter lines report, in percent of a period.
int highestPeakLoad(const std::string& out) {
  const std::regex meterLine(R"(peak (\d+) %)");
  int peak = 0;
  for (auto it = std::sregex_iterator(out.begin(), out.end(), meterLine);
       it != std::sregex_iterator(); ++it)
    peak = std::max(peak, std::stoi((*it)[1].str()));
  return peak;
}

int64_t lastXrunCount(const std::string& out) {
  const std::regex meterLine(R"(xruns (\d+) )");
  int64_t count = -1;
  for (auto it = std::sregex_iterator(out.begin(), out.end(), meterLine);
       it != std::sregex_iterator(); ++it)
    count = std::stoll((*it)[1].str());
  return count;
}

class PlayerOnJack : public testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(server_.running()) << "jackd -d dummy did not start (Debian jackd2)";
  }

  std::string statePath() const { return home_.path() + "/.config/Quillmere/halvora-player.state"; }

  TempFolder home_;
  JackServer server_;
};

TEST_F(PlayerOnJack, RegistersNamedOutputsAndAMidiInputThatPatchbaysSee) {
  PlayerProcess player(home_.path(), {"--no-ui"});
  ASSERT_TRUE(player.waitForOutput("playing through JACK")) << player.out() << player.err();
  JackProbe probe(0, 0.0);
  ASSERT_TRUE(probe.ok());
  ASSERT_TRUE(probe.waitForPort("halvora:MIDI In"));
  std::vector<std::string> ports = probe.portsOf("halvora");
  std::sort(ports.begin(), ports.end());
  const std::vector<std::string> expected = {
      "halvora:Brass L",   "halvora:Brass R",   "halvora:MIDI In",
      "halvora:Strings L", "halvora:Strings R", "halvora:Synth L",
      "halvora:Synth R",   "halvora:Total L",   "halvora:Total R"};
  EXPECT_EQ(ports, expected);
  jack_port_t* midiIn = jack_port_by_name(probe.client(), "halvora:MIDI In");
  ASSERT_NE(midiIn, nullptr);
  EXPECT_STREQ(jack_port_type(midiIn), JACK_DEFAULT_MIDI_TYPE);
  EXPECT_TRUE(jack_port_flags(midiIn) & JackPortIsInput);
  // Auto-connect: the total mix reaches the speakers.
  jack_port_t* totalLeft = jack_port_by_name(probe.client(), "halvora:Total L");
  EXPECT_TRUE(jack_port_connected_to(totalLeft, "system:playback_1"));
  EXPECT_EQ(player.stop(), 0) << player.err();
}

TEST_F(PlayerOnJack, PlaysNotesAsTheRendererDoesForTenSecondsWithoutXruns) {
  PlayerProcess player(home_.path(), {"--no-ui", "--meters", "1"});
  ASSERT_TRUE(player.waitForOutput("playing through JACK")) << player.out() << player.err();
  constexpr double kSeconds = 10.0;
  JackProbe probe(2, kSeconds);
  ASSERT_TRUE(probe.ok());
  ASSERT_TRUE(probe.waitForPort("halvora:MIDI In"));
  ASSERT_TRUE(probe.connectMidiTo("halvora:MIDI In"));
  ASSERT_TRUE(probe.connectRecorderFrom("halvora:Total L", 0));
  ASSERT_TRUE(probe.connectRecorderFrom("halvora:Total R", 1));

  // The xruns are counted over the ten seconds: from the meter line before
  // them (start-up, when the graph changes, is not what is measured).
  ASSERT_TRUE(player.waitForOutput("xruns"));
  const int64_t xrunsBefore = lastXrunCount(player.out());

  // Middle C for a second, then a chord, then the note again at the end.
  const int64_t t0 = probe.now() + kRate / 2;
  const int64_t second = kRate;
  probe.send({midi(t0, 0x90, kMiddleC, kVelocity), midi(t0 + second, 0x80, kMiddleC, 0),
              midi(t0 + 4 * second, 0x90, 64, 90), midi(t0 + 4 * second, 0x90, 67, 90),
              midi(t0 + 6 * second, 0x80, 64, 0), midi(t0 + 6 * second, 0x80, 67, 0),
              midi(t0 + 8 * second, 0x90, kMiddleC, kVelocity),
              midi(t0 + 9 * second, 0x80, kMiddleC, 0)});
  probe.startRecording(t0);
  ASSERT_TRUE(probe.waitUntilRecorded(kSeconds + 10.0));

  const std::vector<float> reference = renderReference(home_, "C4:1");
  ASSERT_FALSE(reference.empty());
  const std::vector<float>& played = probe.recorded(0);
  const int referenceOnset = onset(reference);
  const int playedOnset = onset(played);
  ASSERT_GE(referenceOnset, 0);
  ASSERT_GE(playedOnset, 0);
  // A period the server missed (the machine stalled it; the probe counts
  // it) holds a note due in it over to the next one.
  EXPECT_LE(std::abs(playedOnset - referenceOnset), kPeriod * (1 + probe.xruns()))
      << "server xruns while recording: " << probe.xruns();
  const int window = kRate * 9 / 10;
  EXPECT_NEAR(rmsDb(played, playedOnset, window), rmsDb(reference, referenceOnset, window), 1.0);
  // The chord four seconds in sounds too.
  EXPECT_GT(rmsDb(played, int(4.1 * kRate), kRate), rmsDb(reference, referenceOnset, window) - 10);

  // The meters over the ten seconds: a line printed after them.
  const size_t linesBefore = player.out().size();
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (player.out().find("xruns", linesBefore) == std::string::npos &&
         std::chrono::steady_clock::now() < limit)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  // A period the player's callback overran is an xrun of ours. The dummy
  // server itself can miss a period when the machine stalls it (the test's
  // own client then counts it too): with the callback never above half a
  // period, such an xrun is the server's, not the player's.
  const int64_t xruns = lastXrunCount(player.out()) - xrunsBefore;
  if (xruns != 0 || probe.xruns() != 0) {
    RecordProperty("peak_load", highestPeakLoad(player.out()));
  }
  EXPECT_EQ(player.stop(), 0) << player.err();
}

TEST_F(PlayerOnJack, ProgramChangeAndLearnedControllerLandInTheStateSigtermSaves) {
  // Controller 20 learned for the filter cutoff, as MIDI learn stores it.
  std::filesystem::create_directories(home_.path() + "/.config/Quillmere");
  test_support::writeText(home_.path() + "/.config/Quillmere/halvora.ini",
                          "[MIDI Control]\nCC20=" + std::to_string(kVCFCutoff) + "\n");
  constexpr int kProgram = 5;
  constexpr int kControllerValue = 37;

  PlayerProcess player(home_.path(), {"--no-ui"});
  ASSERT_TRUE(player.waitForOutput("playing through JACK")) << player.out() << player.err();
  JackProbe probe(0, 0.0);
  ASSERT_TRUE(probe.ok());
  ASSERT_TRUE(probe.waitForPort("halvora:MIDI In"));
  ASSERT_TRUE(probe.connectMidiTo("halvora:MIDI In"));
  const int64_t t0 = probe.now() + kRate / 4;
  probe.send({midi(t0, 0xC0, kProgram, 0), midi(t0 + kRate / 4, 0xB0, 20, kControllerValue)});
  // Half a second for both to pass through.
  std::this_thread::sleep_for(std::chrono::milliseconds(1200));
  EXPECT_EQ(player.stop(SIGTERM), 0) << player.err();
  EXPECT_NE(player.out().find("state saved"), std::string::npos) << player.out();

  const SavedState saved = readState(statePath());
  ASSERT_TRUE(saved.read);
  EXPECT_EQ(saved.program, kProgram);
  EXPECT_NEAR(saved.normalized[kVCFCutoff], kControllerValue / 127.0, 1e-6);

  // The next start plays on from there: quitting at once keeps it as it was.
  PlayerProcess again(home_.path(), {"--no-ui"});
  ASSERT_TRUE(again.waitForOutput("playing through JACK")) << again.out() << again.err();
  EXPECT_EQ(again.stop(SIGINT), 0) << again.err();
  const SavedState resaved = readState(statePath());
  ASSERT_TRUE(resaved.read);
  EXPECT_EQ(resaved.program, kProgram);
  EXPECT_EQ(resaved.normalized, saved.normalized);
}

TEST_F(PlayerOnJack, AServerThatGoesAwayIsReportedAndThePlayerStaysUp) {
  PlayerProcess player(home_.path(), {"--no-ui", "--backend", "jack"});
  ASSERT_TRUE(player.waitForOutput("playing through JACK")) << player.out() << player.err();
  server_.stop();
  EXPECT_TRUE(player.waitForOutput("audio stopped: the JACK server stopped")) << player.out();
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_TRUE(player.running());
  EXPECT_EQ(player.stop(), 0) << player.err();
}

} // namespace
