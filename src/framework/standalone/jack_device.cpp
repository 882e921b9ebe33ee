// The JACK client: one audio port per output channel of the instance, named
// after the channel ("Total L" ... "Strings R"), and one MIDI input port,
// all in one process callback so a note's frame inside the period reaches
// the instance as its offset.
#include <jack/jack.h>
#include <jack/midiport.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "framework/standalone/audio_device.h"

namespace qm::standalone {

namespace {

constexpr const char* kMidiPortName = "MIDI In";
// At most 16 output ports are registered, however many outputs the instance has.
constexpr int kMaxOutputs = 16;

// The status bits are checked in a fixed order, and the first one set decides the text.
std::string jackStatusText(jack_status_t status) {
  if (status & JackServerFailed) return "no JACK server is running";
  if (status & JackVersionError) return "the JACK server speaks another protocol version";
  if (status & JackShmFailure) return "JACK's shared memory cannot be reached";
  if (status & JackNameNotUnique) return "the JACK client name is taken";
  return "the JACK server refused the client";
}

// The names of the ports matching the pattern and flags; empty when none.
std::vector<std::string> jackPorts(jack_client_t* client, const char* type, unsigned long flags) {
  std::vector<std::string> names;
  // The list returned by JACK is copied into strings and freed at once.
  const char** ports = jack_get_ports(client, nullptr, type, flags);
  if (!ports) return names;
  for (const char** p = ports; *p; ++p) names.emplace_back(*p);
  jack_free(ports);
  return names;
}

class JackDevice final : public AudioDevice {
public:
  JackDevice(PluginRunner& runner, jack_client_t* client) : runner_(runner), client_(client) {}

  ~JackDevice() override {
    if (client_) {
      // Deactivation is skipped once the shutdown callback has reported that the server is gone;
      // the client is closed either way, and the runner is always stopped.
      if (!serverGone_.load(std::memory_order_acquire)) jack_deactivate(client_);
      jack_client_close(client_);
    }
    runner_.stop();
  }

  bool setUp(const AudioSettings& settings, std::string& error) {
    PluginProcessor& plug = runner_.plug();
    const int nOut = std::min(plug.NChannels(kOutput), kMaxOutputs);
    for (int c = 0; c < nOut; ++c) {
      const IChannelData* channel = plug.GetChannel(kOutput, c);
      std::string name = channel->mLabel.Str();
      // An output with an empty label gets the name "out N", counting from 1.
      if (name.empty()) name = "out " + std::to_string(c + 1);
      jack_port_t* port =
          jack_port_register(client_, name.c_str(), JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
      if (!port) {
        error = "JACK refused the output port \"" + name + "\"";
        return false;
      }
      outputs_.push_back(port);
    }
    // The buffer-pointer array is sized here, so process() only fills it in and never allocates.
    buffers_.assign(outputs_.size(), nullptr);
    midiIn_ =
        jack_port_register(client_, kMidiPortName, JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
    if (!midiIn_) {
      error = "JACK refused the MIDI input port";
      return false;
    }
    // All callbacks are set while the client is still inactive, before jack_activate.
    jack_set_process_callback(client_, &JackDevice::process, this);
    jack_set_xrun_callback(client_, &JackDevice::xrun, this);
    jack_on_info_shutdown(client_, &JackDevice::shutdown, this);
    jack_set_sample_rate_callback(client_, &JackDevice::rateChanged, this);

    rate_ = jack_get_sample_rate(client_);
    // The runner is started at the server's rate before activation, so process() never renders
    // from a runner that has not started.
    if (!runner_.start(rate_)) {
      error = "the instrument cannot run at " + std::to_string(rate_) + " Hz";
      return false;
    }
    // Connections are made only after activation, because JACK connects only active clients'
    // ports.
    if (jack_activate(client_) != 0) {
      error = "the JACK server did not start the client";
      return false;
    }
    connect(settings);
    return true;
  }

  Backend backend() const override { return Backend::Jack; }
  std::string name() const override {
    return std::string("JACK (client \"") + jack_get_client_name(client_) + "\")";
  }
  double sampleRate() const override { return rate_; }
  int bufferSize() const override {
    // Once the server is gone, 0 is returned instead of querying the client.
    return serverGone_.load() ? 0 : static_cast<int>(jack_get_buffer_size(client_));
  }

private:
  void connect(const AudioSettings& settings) {
    const std::string self = jack_get_client_name(client_);
    if (settings.autoConnect) {
      // Only the first two outputs, the total mix, go to the first two physical playback ports;
      // results of jack_connect are ignored.
      const std::vector<std::string> speakers =
          jackPorts(client_, JACK_DEFAULT_AUDIO_TYPE, JackPortIsPhysical | JackPortIsInput);
      // The total mix goes to the first two speakers.
      for (size_t i = 0; i < 2 && i < speakers.size() && i < outputs_.size(); ++i)
        jack_connect(client_, jack_port_name(outputs_[i]), speakers[i].c_str());
    }
    const std::string midiPort = jack_port_name(midiIn_);
    // An empty list connects every physical MIDI output; otherwise the named ports are connected,
    // except those of this client, which are skipped so the client does not feed itself.
    if (settings.midiInputs.empty()) {
      for (const std::string& source :
           jackPorts(client_, JACK_DEFAULT_MIDI_TYPE, JackPortIsPhysical | JackPortIsOutput)) {
        jack_connect(client_, source.c_str(), midiPort.c_str());
      }
    } else {
      for (const std::string& source : settings.midiInputs) {
        if (source.rfind(self + ":", 0) == 0) continue;
        jack_connect(client_, source.c_str(), midiPort.c_str());
      }
    }
  }

  static int process(jack_nframes_t nFrames, void* arg) {
    auto* self = static_cast<JackDevice*>(arg);
    const int n = static_cast<int>(nFrames);
    void* midi = jack_port_get_buffer(self->midiIn_, nFrames);
    // A missing MIDI buffer counts as zero events.
    const jack_nframes_t count = midi ? jack_midi_get_event_count(midi) : 0;
    for (jack_nframes_t i = 0; i < count; ++i) {
      jack_midi_event_t event;
      if (jack_midi_event_get(&event, midi, i) != 0) continue;
      // event.time is the event's frame within this period, so it becomes the offset at which the
      // runner applies the message.
      self->runner_.midiIn(event.buffer, static_cast<int>(event.size),
                           static_cast<int>(event.time));
    }
    // Port buffers are fetched anew on every cycle into the array sized in setUp.
    for (size_t c = 0; c < self->outputs_.size(); ++c)
      self->buffers_[c] = static_cast<float*>(jack_port_get_buffer(self->outputs_[c], nFrames));
    self->runner_.render(self->buffers_.data(), static_cast<int>(self->buffers_.size()), n);
    return 0;
  }

  static int xrun(void* arg) {
    static_cast<JackDevice*>(arg)->runner_.meter().addXrun();
    return 0;
  }

  static void shutdown(jack_status_t, const char* reason, void* arg) {
    auto* self = static_cast<JackDevice*>(arg);
    // serverGone_ is set before fail(), so a destructor that runs after the failure is seen skips
    // jack_deactivate.
    self->serverGone_.store(true, std::memory_order_release);
    std::string text = "the JACK server stopped";
    if (reason && *reason) text += std::string(" (") + reason + ")";
    self->fail(text);
  }

  static int rateChanged(jack_nframes_t rate, void* arg) {
    auto* self = static_cast<JackDevice*>(arg);
    // The instance was prepared for the first rate; a server that changes it
    // under a running client is rare enough to ask for a restart of audio.
    if (self->rate_ != 0 && rate != self->rate_)
      self->fail("the JACK server changed its sample rate to " + std::to_string(rate) + " Hz");
    return 0;
  }

  PluginRunner& runner_;
  jack_client_t* client_;
  jack_port_t* midiIn_ = nullptr;
  std::vector<jack_port_t*> outputs_;
  std::vector<float*> buffers_;
  jack_nframes_t rate_ = 0;
  std::atomic<bool> serverGone_{false};
};

} // namespace

bool jackServerRunning() {
  quietAudioLibraries();
  jack_status_t status{};
  // A probe client that opens without starting a server proves one is running; it is closed again
  // at once.
  jack_client_t* client = jack_client_open("halvora-probe", JackNoStartServer, &status);
  if (!client) return false;
  jack_client_close(client);
  return true;
}

OpenResult openJack(PluginRunner& runner, const AudioSettings& settings,
                    const std::string& clientName) {
  quietAudioLibraries();
  jack_status_t status{};
  jack_client_t* client = jack_client_open(clientName.c_str(), JackNoStartServer, &status);
  // When no client opens, the error comes from the status bits.
  if (!client) return {nullptr, jackStatusText(status)};
  auto device = std::make_unique<JackDevice>(runner, client);
  OpenResult result;
  // On failure the device is destroyed when the function returns, which closes the client and
  // stops the runner.
  if (!device->setUp(settings, result.error)) return result;
  result.device = std::move(device);
  return result;
}

} // namespace qm::standalone
