/*
 * Starts a private jackd on the dummy backend and points JACK_DEFAULT_SERVER at it, then drives it
 * through two probe clients: one writes queued MIDI at chosen server frames, the other copies its
 * audio inputs into buffers from a chosen frame on. The test thread hands event lists to the
 * sender's process callback through an atomic pointer and reads progress from atomic counters that
 * the recorder's callback updates. The recording buffers are sized in the constructor and never
 * resized afterwards. Probe clients only join a server that is already running, so a JackServer
 * has to be up first.
 */
#include "support/jack_session.h"

#include <fcntl.h>
#include <jack/midiport.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

// Passed to posix_spawnp so that jackd inherits the environment, including the JACK_DEFAULT_SERVER
// value set just before the spawn.
extern char** environ;

namespace test_support {

namespace {

using Clock = std::chrono::steady_clock;

// Installed as JACK's error and info handler so that the failed connection attempts made while
// polling print nothing.
void quiet(const char*) {}

// Opens a client on the current server without starting one.
jack_client_t* openClient(const char* name) {
  jack_set_error_function(quiet);
  jack_set_info_function(quiet);
  jack_status_t status{};
  // Fails rather than starting a server when none answers; the returned status is not examined.
  return jack_client_open(name, JackNoStartServer, &status);
}

int nextServerNumber() {
  // Combined with the pid, this keeps names unique: the second server made by process 4321 is
  // "halvora-test-4321-1".
  static std::atomic<int> counter{0};
  return counter++;
}

} // namespace

JackServer::JackServer()
    : name_("halvora-test-" + std::to_string(getpid()) + "-" + std::to_string(nextServerNumber())) {
  if (const char* previous = getenv("JACK_DEFAULT_SERVER")) {
    previous_ = previous;
    hadPrevious_ = true;
  }
  // Set before the spawn, so both jackd and every client this process opens afterwards use the new
  // name.
  setenv("JACK_DEFAULT_SERVER", name_.c_str(), 1);

  const std::string rate = std::to_string(kRate);
  const std::string period = std::to_string(kPeriod);
  std::vector<std::string> args = {"jackd", "-d", "dummy", "-r", rate, "-p", period};
  std::vector<char*> argv;
  // argv points into the strings held by args, so args has to stay alive until posix_spawnp
  // returns.
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  if (posix_spawnp(&pid_, "jackd", &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
  posix_spawn_file_actions_destroy(&actions);
  if (pid_ <= 0) return;

  // Polls every 50 ms for up to ten seconds with a throwaway client. If jackd exits first, it is
  // reaped and pid_ becomes -1. If the time runs out, pid_ stays positive but answering_ stays
  // false, so running() reports false while stop() can still kill the process.
  const auto limit = Clock::now() + std::chrono::seconds(10);
  while (Clock::now() < limit) {
    if (jack_client_t* client = openClient("halvora-test-wait")) {
      jack_client_close(client);
      answering_ = true;
      return;
    }
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

JackServer::~JackServer() {
  // The server is stopped before the variable is restored, so it is gone before the old server
  // name returns.
  stop();
  if (hadPrevious_) {
    setenv("JACK_DEFAULT_SERVER", previous_.c_str(), 1);
  } else {
    unsetenv("JACK_DEFAULT_SERVER");
  }
}

void JackServer::stop() {
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  int status = 0;
  const auto limit = Clock::now() + std::chrono::seconds(10);
  // With WNOHANG, waitpid returns 0 while the child still runs. After ten seconds the child gets
  // SIGKILL and a blocking wait.
  while (waitpid(pid_, &status, WNOHANG) == 0) {
    if (Clock::now() > limit) {
      kill(pid_, SIGKILL);
      waitpid(pid_, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  pid_ = -1;
  answering_ = false;
}

JackProbe::JackProbe(int recordedChannels, double seconds) {
  sender_ = openClient("probe-send");
  recorder_ = openClient("probe-record");
  if (!ok()) return;
  midiOut_ = jack_port_register(sender_, "midi out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
  // For example, 0.5 seconds at 48000 Hz keeps 24000 frames per channel. Allocating here means the
  // record callback never allocates.
  const auto frames = static_cast<size_t>(seconds * jack_get_sample_rate(recorder_));
  for (int c = 0; c < recordedChannels; ++c) {
    const std::string name = "in " + std::to_string(c + 1);
    inputs_.push_back(
        jack_port_register(recorder_, name.c_str(), JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0));
    recorded_.emplace_back(frames, 0.0f);
  }
  // All callbacks are registered before the clients are activated.
  jack_set_process_callback(sender_, &JackProbe::sendCycle, this);
  jack_set_process_callback(recorder_, &JackProbe::recordCycle, this);
  jack_set_xrun_callback(recorder_, &JackProbe::xrun, this);
  jack_activate(sender_);
  jack_activate(recorder_);
}

JackProbe::~JackProbe() {
  for (jack_client_t* client : {sender_, recorder_}) {
    if (!client) continue;
    jack_deactivate(client);
    jack_client_close(client);
  }
}

int64_t JackProbe::now() const {
  return static_cast<int64_t>(jack_frame_time(sender_));
}

bool JackProbe::waitForPort(const std::string& name) const {
  const auto limit = Clock::now() + std::chrono::seconds(10);
  while (Clock::now() < limit) {
    if (jack_port_by_name(sender_, name.c_str())) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

std::vector<std::string> JackProbe::portsOf(const std::string& client) const {
  std::vector<std::string> names;
  const std::string pattern = "^" + client + ":";
  if (const char** ports = jack_get_ports(sender_, pattern.c_str(), nullptr, 0)) {
    for (const char** p = ports; *p; ++p) names.emplace_back(*p);
    jack_free(ports);
  }
  return names;
}

bool JackProbe::connectMidiTo(const std::string& port) {
  return jack_connect(sender_, jack_port_name(midiOut_), port.c_str()) == 0;
}

bool JackProbe::connectRecorderFrom(const std::string& port, int channel) {
  return jack_connect(recorder_, port.c_str(),
                      jack_port_name(inputs_[static_cast<size_t>(channel)])) == 0;
}

void JackProbe::send(const std::vector<MidiEvent>& events) {
  // Each list is kept in lists_, so a pointer the callback still holds stays valid after later
  // sends. The release store pairs with the acquire load in sendCycle, so the callback sees the
  // whole list.
  lists_.push_back(std::make_unique<std::vector<MidiEvent>>(events));
  pending_.store(lists_.back().get(), std::memory_order_release);
}

void JackProbe::startRecording(int64_t frame) {
  recordedFrames_.store(0);
  xruns_.store(0);
  // recordFrom_ is written last because a non-negative value is what lets recordCycle start
  // writing.
  recordFrom_.store(frame);
}

bool JackProbe::waitUntilRecorded(double timeLimitSeconds) const {
  const auto limit = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                        std::chrono::duration<double>(timeLimitSeconds));
  // This is the buffer length; with no recorded channels it is 0, and the wait returns at once.
  const auto wanted = static_cast<int64_t>(recorded_.empty() ? 0 : recorded_[0].size());
  while (Clock::now() < limit) {
    if (recordedFrames_.load() >= wanted) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

int JackProbe::sendCycle(jack_nframes_t n, void* arg) {
  auto* self = static_cast<JackProbe*>(arg);
  void* buffer = jack_port_get_buffer(self->midiOut_, n);
  jack_midi_clear_buffer(buffer);
  const std::vector<MidiEvent>* list = self->pending_.load(std::memory_order_acquire);
  // A newly published list starts again at its first event; the same pointer carries on from
  // nextEvent_.
  if (list != self->current_) {
    self->current_ = list;
    self->nextEvent_ = 0;
  }
  if (!list) return 0;
  const auto start = static_cast<int64_t>(jack_last_frame_time(self->sender_));
  const int64_t end = start + n;
  // Only events before the end of this period are written; later ones wait for a later cycle. With
  // start 10240 and n 256, frame 10300 goes out at offset 60, while a past frame such as 10000 is
  // clamped to offset 0.
  while (self->nextEvent_ < list->size() && (*list)[self->nextEvent_].frame < end) {
    const MidiEvent& event = (*list)[self->nextEvent_++];
    const auto offset = static_cast<jack_nframes_t>(std::max<int64_t>(event.frame - start, 0));
    jack_midi_event_write(buffer, offset, event.bytes, static_cast<size_t>(event.size));
  }
  return 0;
}

int JackProbe::recordCycle(jack_nframes_t n, void* arg) {
  auto* self = static_cast<JackProbe*>(arg);
  const int64_t from = self->recordFrom_.load();
  // A negative from means startRecording has not been called yet.
  if (from < 0 || self->recorded_.empty()) return 0;
  const auto start = static_cast<int64_t>(jack_last_frame_time(self->recorder_));
  const auto length = static_cast<int64_t>(self->recorded_[0].size());
  for (size_t c = 0; c < self->inputs_.size(); ++c) {
    const auto* in = static_cast<const float*>(jack_port_get_buffer(self->inputs_[c], n));
    for (jack_nframes_t i = 0; i < n; ++i) {
      // at is the index in the recording. With from 10000 and start 9984, frames i < 16 are
      // skipped and i = 16 lands at index 0.
      const int64_t at = start + i - from;
      if (at >= 0 && at < length) self->recorded_[c][static_cast<size_t>(at)] = in[i];
    }
  }
  // In that example this stores 240. The clamp keeps the value between 0 and the buffer length,
  // which is what waitUntilRecorded compares against.
  self->recordedFrames_.store(std::clamp<int64_t>(start + n - from, 0, length));
  return 0;
}

int JackProbe::xrun(void* arg) {
  // Counts every xrun the server reports; startRecording resets the count to 0.
  static_cast<JackProbe*>(arg)->xruns_++;
  return 0;
}

} // namespace test_support
