// The ALSA device: a playback PCM written by an audio thread of our own and
// a sequencer port whose events a second thread reads and passes on through
// a lock-free ring. The PCM carries the total mix (the first two outputs).
//
//   sequencer thread --ring--> audio thread: MIDI, render, snd_pcm_writei
//
// A PCM that never blocks (alsa-lib's "null") would let the audio thread
// run flat out; the thread keeps itself to the clock by sleeping once it is
// more than a buffer ahead. A blocking device never gets that far ahead.
#include <alsa/asoundlib.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "framework/spsc_ring.h"
#include "framework/standalone/alsa_sequencer.h"
#include "framework/standalone/audio_device.h"

namespace qm::standalone {

namespace {

// Only the first two outputs, the total mix, are rendered for the PCM; configure asks for this
// many channels but keeps whatever count the device grants.
constexpr int kChannels = 2;
// With a 256-frame period, 3 periods give about 768 frames of device buffer, which also sets how
// far run() may get ahead of the clock before it sleeps.
constexpr unsigned kPeriods = 3;
// Each decoded message holds at most this many bytes; the decoder is created with this size, and
// decode writes no more than this.
constexpr int kMidiBytes = 12;
constexpr int kMidiRingSlots = 1024;
// The poll timeout bounds how long close() waits for the sequencer thread to see running_ turn
// false.
constexpr int kSeqPollMilliseconds = 100;

// One decoded MIDI message as it crosses the ring; only the first size bytes of bytes are valid.
struct RawMidi {
  uint8_t size = 0;
  std::array<uint8_t, kMidiBytes> bytes{};
};

std::string alsaError(int code) {
  return snd_strerror(code);
}

// Raises the calling thread to real-time priority when the user may.
void tryRealtime() {
  sched_param param{};
  // The priority is 70, or the system minimum for SCHED_FIFO when that is higher; the result is
  // not checked, so a thread that may not use SCHED_FIFO runs on with its existing policy.
  param.sched_priority = std::max(sched_get_priority_min(SCHED_FIFO), 70);
  pthread_setschedparam(pthread_self(), SCHED_FIFO, &param);
}

// The sequencer input: one writable port, subscribed to the sources the
// settings name (all of them when none is named).
class SequencerInput {
public:
  ~SequencerInput() { close(); }

  bool open(const AudioSettings& settings, const std::string& clientName, std::string& error) {
    // Opened non-blocking so snd_seq_event_input returns when the queue is empty; the thread waits
    // in poll() instead.
    int rc = snd_seq_open(&seq_, "default", SND_SEQ_OPEN_INPUT, SND_SEQ_NONBLOCK);
    if (rc < 0) {
      seq_ = nullptr;
      error = "the ALSA sequencer cannot be opened (" + alsaError(rc) + ")";
      return false;
    }
    snd_seq_set_client_name(seq_, clientName.c_str());
    port_ = snd_seq_create_simple_port(
        seq_, "MIDI In", SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE,
        SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION);
    // Either failure closes the sequencer that was just opened, through close().
    if (port_ < 0 || snd_midi_event_new(kMidiBytes, &decoder_) < 0) {
      error = "the ALSA sequencer refused the MIDI input port";
      close();
      return false;
    }
    // Running status is switched off, so every decoded message starts with its own status byte and
    // each entry in the ring stands on its own.
    snd_midi_event_no_status(decoder_, 1);
    subscribe(settings);
    running_ = true;
    // The thread starts only after seq_, port_ and decoder_ are set, because run() uses all three.
    thread_ = std::thread([this] { run(); });
    return true;
  }

  void close() {
    // The thread is joined before decoder_ and seq_ are released, because run() uses both; close()
    // also works when no thread was started.
    running_ = false;
    if (thread_.joinable()) thread_.join();
    if (decoder_) snd_midi_event_free(decoder_);
    decoder_ = nullptr;
    if (seq_) snd_seq_close(seq_);
    seq_ = nullptr;
  }

  // Audio thread.
  bool pop(RawMidi& midi) { return ring_.Pop(midi); }

private:
  void subscribe(const AudioSettings& settings) {
    // The client's own id is skipped, so the port never subscribes to itself.
    forEachSequencerSource(seq_, snd_seq_client_id(seq_), [&](const SequencerSource& source) {
      // An empty list chooses every source. Otherwise a name matches in four forms: source 20:0 of
      // client "Keys", port "In 1" is chosen by "20:0", "Keys", "In 1" or "Keys:In 1".
      bool chosen = settings.midiInputs.empty();
      for (const std::string& name : settings.midiInputs) {
        if (name == source.address() || name == source.clientName || name == source.portName ||
            name == source.clientName + ":" + source.portName)
          chosen = true;
      }
      if (chosen) snd_seq_connect_from(seq_, port_, source.client, source.port);
    });
  }

  void run() {
    const int nfds = snd_seq_poll_descriptors_count(seq_, POLLIN);
    // At least one entry, so the array handed to poll is never empty, even when the count is zero.
    std::vector<pollfd> fds(static_cast<size_t>(std::max(nfds, 1)));
    snd_seq_poll_descriptors(seq_, fds.data(), static_cast<unsigned>(fds.size()), POLLIN);
    while (running_) {
      // A timeout or error goes back to the running_ check, so close() is answered within about
      // 100 ms.
      if (poll(fds.data(), fds.size(), kSeqPollMilliseconds) <= 0) continue;
      snd_seq_event_t* event = nullptr;
      // Drains every event that has arrived; the non-blocking input returns a negative code once
      // the queue is empty.
      while (snd_seq_event_input(seq_, &event) >= 0 && event) {
        RawMidi midi;
        const long n = snd_midi_event_decode(decoder_, midi.bytes.data(), kMidiBytes, event);
        // Events that decode to no bytes are dropped.
        if (n > 0) {
          midi.size = static_cast<uint8_t>(n);
          // Only this thread pushes and only the audio thread pops, which keeps to the ring's
          // one-producer, one-consumer use.
          ring_.Push(midi);
        }
        event = nullptr;
      }
    }
  }

  snd_seq_t* seq_ = nullptr;
  int port_ = -1;
  snd_midi_event_t* decoder_ = nullptr;
  // Atomic because close() writes it from another thread while run() reads it.
  std::atomic<bool> running_{false};
  std::thread thread_;
  SpscRing<RawMidi, kMidiRingSlots> ring_;
};

class AlsaDevice final : public AudioDevice {
public:
  AlsaDevice(PluginRunner& runner, std::string device)
      : runner_(runner), device_(std::move(device)) {}

  // The audio thread is joined first because it pops from sequencer_ and writes to pcm_; only then
  // are the sequencer and PCM closed and the runner stopped. This also cleans up after a setUp
  // that failed part way, with pcm_ still open.
  ~AlsaDevice() override {
    running_ = false;
    if (thread_.joinable()) thread_.join();
    sequencer_.close();
    if (pcm_) snd_pcm_close(pcm_);
    runner_.stop();
  }

  // A failed configure or runner start returns false with pcm_ left open, and the destructor
  // closes it.
  bool setUp(const AudioSettings& settings, const std::string& clientName, std::string& error) {
    int rc = snd_pcm_open(&pcm_, device_.c_str(), SND_PCM_STREAM_PLAYBACK, 0);
    if (rc < 0) {
      pcm_ = nullptr;
      error = "the ALSA device \"" + device_ + "\" cannot be opened (" + alsaError(rc) + ")";
      return false;
    }
    if (!configure(settings, error)) return false;
    if (!runner_.start(rate_)) {
      error = "the instrument cannot run at " + std::to_string(rate_) + " Hz";
      return false;
    }
    // A MIDI failure is not fatal: audio still plays, and midiProblem() reports why there is no
    // input.
    std::string midiError;
    if (!sequencer_.open(settings, clientName, midiError))
      midiProblem_ = midiError;
    else
      midiOpen_ = true;
    // midiOpen_ is written before the thread is created, so run() reads it without an atomic.
    running_ = true;
    thread_ = std::thread([this] { run(); });
    return true;
  }

  Backend backend() const override { return Backend::Alsa; }
  std::string name() const override { return "ALSA (\"" + device_ + "\")"; }
  double sampleRate() const override { return rate_; }
  int bufferSize() const override { return static_cast<int>(period_); }
  std::string midiProblem() const override { return midiProblem_; }

private:
  // Each *_near call may move the value to what the device supports; the values actually granted
  // are read back after the parameters are committed.
  bool configure(const AudioSettings& settings, std::string& error) {
    snd_pcm_hw_params_t* hw = nullptr;
    snd_pcm_hw_params_alloca(&hw);
    const auto refuse = [&](const char* what, int rc) {
      error = "the ALSA device \"" + device_ + "\" refuses " + what + " (" + alsaError(rc) + ")";
      return false;
    };
    int rc = snd_pcm_hw_params_any(pcm_, hw);
    if (rc < 0) return refuse("playback", rc);
    if ((rc = snd_pcm_hw_params_set_access(pcm_, hw, SND_PCM_ACCESS_RW_INTERLEAVED)) < 0)
      return refuse("interleaved access", rc);
    // Formats are tried in the order float, 32-bit, then 16-bit little-endian; format_ remembers
    // the one that convert() must produce.
    format_ = SND_PCM_FORMAT_FLOAT_LE;
    if (snd_pcm_hw_params_set_format(pcm_, hw, format_) < 0) {
      format_ = SND_PCM_FORMAT_S32_LE;
      if (snd_pcm_hw_params_set_format(pcm_, hw, format_) < 0) {
        format_ = SND_PCM_FORMAT_S16_LE;
        if ((rc = snd_pcm_hw_params_set_format(pcm_, hw, format_)) < 0)
          return refuse("every sample format we write", rc);
      }
    }
    unsigned channels = kChannels;
    if ((rc = snd_pcm_hw_params_set_channels_near(pcm_, hw, &channels)) < 0)
      return refuse("two channels", rc);
    channels_ = static_cast<int>(channels);
    // rate_ is the granted rate: asking for 44100 from a device fixed at 48000 gives 48000, and
    // the runner is started at that.
    unsigned rate = static_cast<unsigned>(settings.sampleRate);
    if ((rc = snd_pcm_hw_params_set_rate_near(pcm_, hw, &rate, nullptr)) < 0)
      return refuse("the sample rate", rc);
    rate_ = rate;
    snd_pcm_uframes_t period = static_cast<snd_pcm_uframes_t>(settings.bufferSize);
    if ((rc = snd_pcm_hw_params_set_period_size_near(pcm_, hw, &period, nullptr)) < 0)
      return refuse("the buffer size", rc);
    unsigned periods = kPeriods;
    // The period count is only a request and its result is not checked; the real buffer size is
    // read after the commit.
    snd_pcm_hw_params_set_periods_near(pcm_, hw, &periods, nullptr);
    if ((rc = snd_pcm_hw_params(pcm_, hw)) < 0) return refuse("these settings", rc);
    snd_pcm_hw_params_get_period_size(hw, &period, nullptr);
    snd_pcm_uframes_t buffer = 0;
    snd_pcm_hw_params_get_buffer_size(hw, &buffer);
    // The whole period is rendered in one renderInterleaved call, so it must be between 1 and the
    // runner's kMaxFrames.
    if (period == 0 || period > static_cast<snd_pcm_uframes_t>(PluginRunner::kMaxFrames)) {
      error = "the ALSA device \"" + device_ + "\" wants periods of " + std::to_string(period) +
              " frames";
      return false;
    }
    period_ = period;
    bufferFrames_ = buffer;
    // The buffers are period times channels samples; converted_ has 4 bytes per sample, so it can
    // hold either S32 or S16 output. For example, 256 × 2 = 512 samples, which is 2048 bytes.
    const size_t samples = static_cast<size_t>(period_) * static_cast<size_t>(channels_);
    frames_.assign(samples, 0.0f);
    converted_.assign(samples * sizeof(int32_t), 0);
    return true;
  }

  // Audio thread.
  void run() {
    tryRealtime();
    using Clock = std::chrono::steady_clock;
    // started and written together measure how far the writes are ahead of wall time.
    const auto started = Clock::now();
    int64_t written = 0;
    const int n = static_cast<int>(period_);
    while (running_) {
      RawMidi midi;
      // All queued MIDI is handed over before rendering, at offset 0, so it lands on the first
      // frame of the period.
      if (midiOpen_)
        while (sequencer_.pop(midi)) runner_.midiIn(midi.bytes.data(), midi.size, 0);
      runner_.renderInterleaved(frames_.data(), channels_, n);
      const void* data = convert();
      snd_pcm_sframes_t left = n;
      const auto* bytes = static_cast<const uint8_t*>(data);
      // Bytes per interleaved frame: for float stereo, 32 / 8 × 2 = 8.
      const size_t frameBytes = static_cast<size_t>(snd_pcm_format_width(format_) / 8 * channels_);
      // A short write leaves left above zero, and the loop writes the rest from offset (n − left)
      // × frameBytes; checking running_ lets the destructor end a loop that keeps failing.
      while (left > 0 && running_) {
        const snd_pcm_sframes_t done =
            snd_pcm_writei(pcm_, bytes + static_cast<size_t>(n - left) * frameBytes,
                           static_cast<snd_pcm_uframes_t>(left));
        if (done >= 0) {
          left -= done;
          continue;
        }
        // An underrun is counted, the PCM is prepared again, and the same remaining frames are
        // written.
        if (done == -EPIPE) {
          runner_.meter().addXrun();
          snd_pcm_prepare(pcm_);
          continue;
        }
        // A suspended PCM is resumed, waiting 10 ms whenever resume reports EAGAIN, and then
        // prepared before writing again.
        if (done == -ESTRPIPE) {
          while (snd_pcm_resume(pcm_) == -EAGAIN)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
          snd_pcm_prepare(pcm_);
          continue;
        }
        if (done == -EAGAIN) continue;
        // Any other error ends the thread and records the reason; AudioHost::poll then finds it
        // through failure().
        running_ = false;
        fail("the ALSA device \"" + device_ + "\" stopped (" + alsaError(static_cast<int>(done)) +
             ")");
        return;
      }
      written += n;
      // Ahead of the clock by more than the device's buffer: a device that
      // does not block. Wait for the clock.
      const auto due =
          started +
          std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(
              static_cast<double>(written - static_cast<int64_t>(bufferFrames_)) / rate_));
      if (due > Clock::now()) std::this_thread::sleep_until(due);
    }
  }

  // The rendered float frames in the device's format.
  const void* convert() {
    const size_t count = frames_.size();
    // Float output needs no conversion, so the rendered frames are written as they are.
    if (format_ == SND_PCM_FORMAT_FLOAT_LE) return frames_.data();
    if (format_ == SND_PCM_FORMAT_S32_LE) {
      auto* out = reinterpret_cast<int32_t*>(converted_.data());
      for (size_t i = 0; i < count; ++i)
        out[i] = static_cast<int32_t>(std::clamp(frames_[i], -1.0f, 1.0f) * 2147483520.0f);
      return out;
    }
    // Every other case is S16: samples are clamped and scaled so that 1.0 gives 32767 and -1.0
    // gives -32767.
    auto* out = reinterpret_cast<int16_t*>(converted_.data());
    for (size_t i = 0; i < count; ++i)
      out[i] = static_cast<int16_t>(std::clamp(frames_[i], -1.0f, 1.0f) * 32767.0f);
    return out;
  }

  PluginRunner& runner_;
  std::string device_;
  snd_pcm_t* pcm_ = nullptr;
  snd_pcm_format_t format_ = SND_PCM_FORMAT_FLOAT_LE;
  int channels_ = kChannels;
  unsigned rate_ = 0;
  snd_pcm_uframes_t period_ = 0;
  snd_pcm_uframes_t bufferFrames_ = 0;
  // Interleaved floats for one period, rendered again on each pass of run().
  std::vector<float> frames_;
  std::vector<uint8_t> converted_;
  SequencerInput sequencer_;
  bool midiOpen_ = false;
  std::string midiProblem_;
  std::atomic<bool> running_{false};
  std::thread thread_;
};

} // namespace

void forEachSequencerSource(snd_seq_t* seq, int self,
                            const std::function<void(const SequencerSource&)>& visit) {
  snd_seq_client_info_t* client = nullptr;
  snd_seq_port_info_t* port = nullptr;
  snd_seq_client_info_alloca(&client);
  snd_seq_port_info_alloca(&port);
  // A client of -1 starts the query at the first client; the port query below starts the same way
  // for each client.
  snd_seq_client_info_set_client(client, -1);
  constexpr unsigned kReadable = SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ;
  while (snd_seq_query_next_client(seq, client) >= 0) {
    const int id = snd_seq_client_info_get_client(client);
    // The caller's own client and the system client are never visited.
    if (id == self || id == SND_SEQ_CLIENT_SYSTEM) continue;
    snd_seq_port_info_set_client(port, id);
    snd_seq_port_info_set_port(port, -1);
    while (snd_seq_query_next_port(seq, port) >= 0) {
      // A port is visited only if it has both the read bit and the subscribe-read bit.
      if ((snd_seq_port_info_get_capability(port) & kReadable) != kReadable) continue;
      visit({id, snd_seq_port_info_get_port(port), snd_seq_client_info_get_name(client),
             snd_seq_port_info_get_name(port)});
    }
  }
}

OpenResult openAlsa(PluginRunner& runner, const AudioSettings& settings,
                    const std::string& clientName) {
  quietAudioLibraries();
  // An empty device name means the "default" device.
  const std::string device =
      settings.device.empty() ? std::string(AudioSettings::kDefaultDevice) : settings.device;
  auto alsa = std::make_unique<AlsaDevice>(runner, device);
  OpenResult result;
  // On failure the half-set-up device is destroyed when the function returns, and its destructor
  // closes whatever it opened; only the error is returned.
  if (!alsa->setUp(settings, clientName, result.error)) return result;
  result.device = std::move(alsa);
  return result;
}

} // namespace qm::standalone
