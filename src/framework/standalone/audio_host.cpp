/*
 * Keeps at most one open device for the player and a notice that says why nothing plays or why it
 * plays through something other than what was asked. open() stores the settings and calls
 * tryOpen(), which destroys any old device, tries the backends the settings name, and builds the
 * notice from the errors it collected. poll() runs on the main thread: it drops a device whose
 * failure() is set and, while none plays, calls tryOpen() again once kRetryInterval has passed.
 * listDevices() separately probes JACK, the ALSA PCM hints and the sequencer's readable ports.
 */
#include "framework/standalone/audio_host.h"

#include "framework/standalone/alsa_sequencer.h"

#include <alsa/asoundlib.h>
#include <jack/jack.h>

namespace qm::standalone {

AudioHost::AudioHost(PluginRunner& runner, std::string clientName)
    : runner_(runner), clientName_(std::move(clientName)) {}

AudioHost::~AudioHost() {
  close();
}

void AudioHost::open(const AudioSettings& settings) {
  // The old device is destroyed first, and its destructor stops the runner, before the new
  // settings are stored and a new device starts the same runner.
  close();
  settings_ = settings;
  opened_ = true;
  runner_.setMidiChannel(settings.midiChannel);
  tryOpen();
}

void AudioHost::close() {
  device_.reset();
  // With opened_ false, poll() returns false at once, so nothing is retried until the next open().
  opened_ = false;
  notice_.clear();
}

void AudioHost::tryOpen() {
  lastTry_ = std::chrono::steady_clock::now();
  // Any previous device is released before a new one is opened, because both would drive the same
  // runner.
  device_.reset();
  std::vector<std::string> errors;
  const auto attempt = [&](OpenResult result) {
    if (result.device) {
      device_ = std::move(result.device);
      return true;
    }
    errors.push_back(std::move(result.error));
    return false;
  };
  // A second try with "default" happens only when the asked device is something else: a failing
  // "hw:1" is retried as "default", while a failing "default" is tried once.
  const auto alsaWithFallback = [&] {
    if (attempt(openAlsa(runner_, settings_, clientName_))) return true;
    if (settings_.device == AudioSettings::kDefaultDevice) return false;
    AudioSettings fallback = settings_;
    fallback.device = std::string(AudioSettings::kDefaultDevice);
    return attempt(openAlsa(runner_, fallback, clientName_));
  };

  switch (settings_.backend) {
  case Backend::None:
    // Returns before the notice is cleared below, so this notice is kept.
    notice_ = "audio is switched off";
    return;
  case Backend::Jack:
    attempt(openJack(runner_, settings_, clientName_));
    break;
  case Backend::Alsa:
    alsaWithFallback();
    break;
  case Backend::Auto:
    // ALSA is tried only when JACK fails, and JACK's error stays in errors, so a later success can
    // still report it.
    if (!attempt(openJack(runner_, settings_, clientName_))) alsaWithFallback();
    break;
  }

  notice_.clear();
  // For example, in Auto, if JACK fails with "no JACK server is running" and ALSA "default" opens,
  // the notice becomes that text followed by "; playing through ALSA ("default") instead".
  if (device_ && !errors.empty()) {
    notice_ = errors.back() + "; playing through " + device_->name() + " instead";
  } else if (!device_) {
    notice_ = "no audio: ";
    // Every error collected is joined with ", and ", in the order the backends were tried.
    for (size_t i = 0; i < errors.size(); ++i) notice_ += (i ? ", and " : "") + errors[i];
  }
  // A MIDI problem does not stop audio, so it is appended to whatever notice is already there.
  if (device_ && !device_->midiProblem().empty()) {
    if (!notice_.empty()) notice_ += "; ";
    notice_ += "no MIDI input: " + device_->midiProblem();
  }
}

bool AudioHost::poll() {
  if (!opened_ || settings_.backend == Backend::None) return false;
  if (device_) {
    const std::string failure = device_->failure();
    if (failure.empty()) return false;
    // The failed device is destroyed here on the main thread, since fail() only records the
    // reason.
    device_.reset();
    notice_ = "audio stopped: " + failure;
    // Setting lastTry_ here makes the first retry wait a full interval after the failure.
    lastTry_ = std::chrono::steady_clock::now();
    return true;
  }
  if (std::chrono::steady_clock::now() - lastTry_ < kRetryInterval) return false;
  const std::string before = notice_;
  tryOpen();
  // A retry that fails with the same text as before reports no change, so the caller is not woken
  // every three seconds.
  return device_ != nullptr || notice_ != before;
}

std::string AudioHost::status() const {
  if (!device_) return "no audio";
  // The rate is cut to an integer for display.
  return device_->name() + ", " + std::to_string(static_cast<int>(device_->sampleRate())) +
         " Hz, " + std::to_string(device_->bufferSize()) + " frames";
}

namespace {
void quietJack(const char*) {}
void quietAlsa(const char*, int, const char*, int, const char*, ...) {}
} // namespace

// JACK and alsa-lib print their own complaints; the player says what went
// wrong itself.
void quietAudioLibraries() {
  // The handlers installed here discard every message, so only the player's own errors reach the
  // user.
  jack_set_error_function(quietJack);
  jack_set_info_function(quietJack);
  snd_lib_error_set_handler(quietAlsa);
}

namespace {

void listJack(DeviceList& list) {
  jack_status_t status{};
  // The client is opened with JackNoStartServer, so no server is started; the client opening is
  // what shows that a server is running.
  jack_client_t* client = jack_client_open("halvora-list", JackNoStartServer, &status);
  if (!client) return;
  list.jackRunning = true;
  if (const char** ports =
          jack_get_ports(client, nullptr, JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput)) {
    for (const char** p = ports; *p; ++p) list.jackMidiSources.emplace_back(*p);
    jack_free(ports);
  }
  jack_client_close(client);
}

void listAlsaPcms(DeviceList& list) {
  void** hints = nullptr;
  // A card of -1 asks for hints from every card.
  if (snd_device_name_hint(-1, "pcm", &hints) < 0 || !hints) return;
  for (void** h = hints; *h; ++h) {
    char* name = snd_device_name_get_hint(*h, "NAME");
    char* description = snd_device_name_get_hint(*h, "DESC");
    char* direction = snd_device_name_get_hint(*h, "IOID");
    // No IOID: both directions.
    if (name && (!direction || std::string(direction) == "Output")) {
      list.alsaDevices.emplace_back(name);
      std::string text = description ? description : "";
      // Newlines in a description become spaces, so each description fits on one line of a
      // listing.
      for (char& c : text)
        if (c == '\n') c = ' ';
      list.alsaDescriptions.push_back(text);
    }
    // The hint strings are allocated for the caller and freed here on every pass, including when
    // the entry was skipped.
    free(name);
    free(description);
    free(direction);
  }
  snd_device_name_free_hint(hints);
}

void listSequencer(DeviceList& list) {
  snd_seq_t* seq = nullptr;
  const int rc = snd_seq_open(&seq, "default", SND_SEQ_OPEN_INPUT, SND_SEQ_NONBLOCK);
  if (rc < 0) {
    list.sequencerProblem =
        std::string("the ALSA sequencer cannot be opened (") + snd_strerror(rc) + ")";
    return;
  }
  // A self of -1 skips no client.
  forEachSequencerSource(seq, -1, [&](const SequencerSource& source) {
    list.sequencerSources.push_back(source.address() + " " + source.clientName + ":" +
                                    source.portName);
  });
  snd_seq_close(seq);
}
} // namespace

DeviceList listDevices() {
  quietAudioLibraries();
  DeviceList list;
  listJack(list);
  listAlsaPcms(list);
  listSequencer(list);
  return list;
}

} // namespace qm::standalone
