// A real JACK server for one test, and a client that plays notes into other
// clients and records what they send back.
//
// JackServer starts `jackd -d dummy` under a server name of its own, so
// tests running side by side (and other people's) never meet on one server;
// the environment's JACK_DEFAULT_SERVER points at it while it lives, so the
// programs a test starts find it. It stops the server by its process id.
//
// JackProbe is two clients: one sends MIDI from an output port at frames
// the test chose, one records audio input ports. Two, because a client
// that both fed and listened to the client under test would close a loop
// in the graph, and JACK would delay one direction by a period. Frames are
// the server's frame clock, so what was sent and what came back line up.
#pragma once

#include <jack/jack.h>
#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace test_support {

class JackServer {
public:
  static constexpr int kRate = 48000;
  static constexpr int kPeriod = 256;

  // Starts the server and waits (a few seconds at most) until it answers.
  JackServer();
  ~JackServer();
  JackServer(const JackServer&) = delete;
  JackServer& operator=(const JackServer&) = delete;

  bool running() const { return pid_ > 0 && answering_; }
  const std::string& name() const { return name_; }
  // Stops it now (SIGTERM, then waits for it).
  void stop();

private:
  std::string name_;
  std::string previous_;
  bool hadPrevious_ = false;
  pid_t pid_ = -1;
  bool answering_ = false;
};

class JackProbe {
public:
  struct MidiEvent {
    int64_t frame = 0; // server frame clock
    uint8_t bytes[3] = {};
    int size = 3;
  };

  // Opens both clients; `recorded` audio inputs ("in 1", "in 2", ...).
  // seconds: how much audio the recorder keeps from startRecording on.
  JackProbe(int recordedChannels, double seconds);
  ~JackProbe();
  JackProbe(const JackProbe&) = delete;
  JackProbe& operator=(const JackProbe&) = delete;

  bool ok() const { return sender_ && recorder_; }
  jack_client_t* client() const { return sender_; }

  // The server's frame clock now.
  int64_t now() const;
  // Waits until a port of this full name exists (ten seconds at most).
  bool waitForPort(const std::string& name) const;
  // Every port's full name whose client is `client`.
  std::vector<std::string> portsOf(const std::string& client) const;

  bool connectMidiTo(const std::string& port);
  bool connectRecorderFrom(const std::string& port, int channel);

  // Events to send, in frame order, replacing those not sent yet; an event
  // whose frame has passed goes out at the start of the next period.
  void send(const std::vector<MidiEvent>& events);
  // Records from this frame on.
  void startRecording(int64_t frame);
  // Waits until the recording is full (with a time limit) and returns it.
  bool waitUntilRecorded(double timeLimitSeconds) const;
  const std::vector<float>& recorded(int channel) const { return recorded_[channel]; }
  // The server's xruns since startRecording.
  int xruns() const { return xruns_.load(); }

private:
  static int sendCycle(jack_nframes_t n, void* arg);
  static int recordCycle(jack_nframes_t n, void* arg);
  static int xrun(void* arg);

  jack_client_t* sender_ = nullptr;
  jack_client_t* recorder_ = nullptr;
  jack_port_t* midiOut_ = nullptr;
  std::vector<jack_port_t*> inputs_;
  std::vector<std::vector<float>> recorded_;

  // Every list sent stays alive until the end; the cycle follows the last.
  std::vector<std::unique_ptr<std::vector<MidiEvent>>> lists_;
  std::atomic<const std::vector<MidiEvent>*> pending_{nullptr};
  const std::vector<MidiEvent>* current_ = nullptr;
  size_t nextEvent_ = 0;
  std::atomic<int64_t> recordFrom_{-1};
  std::atomic<int64_t> recordedFrames_{0};
  std::atomic<int> xruns_{0};
};

} // namespace test_support
