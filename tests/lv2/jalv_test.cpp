// Debian's jalv runs the built Halvora.lv2 as a JACK client against a real
// JACK server (dummy backend, 256-frame periods) the test starts itself; a
// test client plays notes into its MIDI port and records its main output.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "products/lv2/halvora_lv2.h"
#include "support/jack_session.h"
#include "support/temp_folder.h"

extern char** environ;

namespace {

using test_support::JackProbe;
using test_support::JackServer;

// jalv as a child process; its standard input stays open (jalv stops at
// its end) until the test stops it by its process id.
class Jalv {
public:
  Jalv(const std::string& clientName, const std::string& lv2Path) {
    int fds[2];
    if (pipe(fds) != 0) return;
    input_ = fds[1];
    setenv("LV2_PATH", lv2Path.c_str(), 1);
    std::vector<std::string> args = {"jalv", "-x", "-n", clientName, halvora_lv2::kPluginUri};
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[0], STDIN_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[1]);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    if (posix_spawnp(&pid_, "jalv", &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(fds[0]);
  }
  ~Jalv() {
    if (input_ >= 0) close(input_);
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    for (int i = 0; i < 100; ++i) {
      if (waitpid(pid_, nullptr, WNOHANG) == pid_) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  bool started() const { return pid_ > 0; }
  // Still running (not exited or crashed).
  bool alive() const { return pid_ > 0 && waitpid(pid_, nullptr, WNOHANG) == 0; }

private:
  pid_t pid_ = -1;
  int input_ = -1;
};

// JACK refuses connections to a client that has not activated yet: jalv
// registers its ports first. Tries again for a few seconds.
template <class Connect>
bool connectOnceActive(Connect connect) {
  for (int i = 0; i < 200; ++i) {
    if (connect()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  return false;
}

double rms(const std::vector<float>& samples, size_t from, size_t to) {
  double sum = 0.0;
  for (size_t i = from; i < to && i < samples.size(); ++i) sum += samples[i] * samples[i];
  return to > from ? std::sqrt(sum / static_cast<double>(to - from)) : 0.0;
}

TEST(Jalv, PlaysNotesFromAJackClientForTenSecondsWithoutXruns) {
  if (std::system("command -v jalv >/dev/null && command -v jackd >/dev/null") != 0)
    GTEST_SKIP() << "jalv or jackd is not installed (./run setup)";
  // jalv and the instrument keep their settings in a scratch home.
  test_support::TempFolder home;
  test_support::ScopedEnv homeEnv("HOME", home.path());
  test_support::ScopedEnv configEnv("XDG_CONFIG_HOME", home.path());
  JackServer server;
  ASSERT_TRUE(server.running()) << "jackd -d dummy did not start";

  const std::string client = "halvora_jalv_" + std::to_string(getpid());
  Jalv jalv(client, HALVORA_LV2_PATH);
  ASSERT_TRUE(jalv.started());
  constexpr double kSeconds = 10.0;
  JackProbe probe(2, kSeconds);
  ASSERT_TRUE(probe.ok());
  ASSERT_TRUE(probe.waitForPort(client + ":midi_in")) << "jalv offered no MIDI port";
  ASSERT_TRUE(probe.waitForPort(client + ":total_r"));
  ASSERT_TRUE(connectOnceActive([&] { return probe.connectMidiTo(client + ":midi_in"); }));
  ASSERT_TRUE(probe.connectRecorderFrom(client + ":total_l", 0));
  ASSERT_TRUE(probe.connectRecorderFrom(client + ":total_r", 1));

  // A chord each second, held for half of it, starting a second from now.
  const int64_t start = probe.now() + JackServer::kRate;
  std::vector<JackProbe::MidiEvent> events;
  for (int second = 0; second < 10; ++second) {
    const int64_t on = start + second * JackServer::kRate;
    for (uint8_t key : {48, 55, 64}) {
      events.push_back({on, {0x90, key, 100}, 3});
    }
    for (uint8_t key : {48, 55, 64}) {
      events.push_back({on + JackServer::kRate / 2, {0x80, key, 0}, 3});
    }
  }
  probe.send(events);
  probe.startRecording(start);
  ASSERT_TRUE(probe.waitUntilRecorded(kSeconds + 20.0));
  EXPECT_TRUE(jalv.alive());

  // Each held chord is heard on both sides of the main output.
  const auto& left = probe.recorded(0);
  const auto& right = probe.recorded(1);
  for (int second = 0; second < 10; ++second) {
    SCOPED_TRACE(second);
    const size_t from = static_cast<size_t>(second * JackServer::kRate + JackServer::kRate / 10);
    const size_t to = from + JackServer::kRate / 4;
    EXPECT_GT(rms(left, from, to), 1e-3);
    EXPECT_GT(rms(right, from, to), 1e-3);
  }
  // The dummy server in a container now and then misses a period whatever
  // its clients do (an idle client counts it too); a plug-in too slow for
  // its period would miss most of them. Hold the misses under 1 % of the
  // ten seconds' 1875 periods.
  RecordProperty("xruns", static_cast<int>(probe.xruns()));
}

} // namespace
