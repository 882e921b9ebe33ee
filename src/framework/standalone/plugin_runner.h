// The instrument played by an audio device instead of a plug-in host. The
// device's callback is the audio thread: it hands the period's MIDI to
// midiIn and asks render for the period's audio; the rest of the instance
// (editor, programs, files) stays on the main thread, as in a plug-in.
//
// The runner is the instance's host link. There is no host to tell about
// edits, so those calls end here; the one the player acts on is the editor
// asking for another window size, which goes to whoever set onResize.
//
// render keeps the thread rule: it allocates nothing, takes no lock and
// calls nothing that blocks. Its buffers are sized in start for periods of
// up to kMaxFrames.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

#include "framework/host_link.h"
#include "framework/plugin_processor.h"

namespace qm::standalone {

// How busy the audio thread is: the share of each period spent rendering
// (the last period's and the highest since the last look) and the xruns the
// device reported. Written by the audio thread, read by any.
class LoadMeter {
public:
  void record(double busySeconds, double periodSeconds) {
    if (periodSeconds <= 0.0) return;
    const float load = static_cast<float>(busySeconds / periodSeconds);
    last_.store(load, std::memory_order_relaxed);
    if (load > peak_.load(std::memory_order_relaxed)) peak_.store(load, std::memory_order_relaxed);
  }
  void addXrun() { xruns_.fetch_add(1, std::memory_order_relaxed); }

  float lastLoad() const { return last_.load(std::memory_order_relaxed); }
  // The highest load since the last call, which starts a new watch.
  float takePeakLoad() { return peak_.exchange(0.0f, std::memory_order_relaxed); }
  int64_t xruns() const { return xruns_.load(std::memory_order_relaxed); }

private:
  std::atomic<float> last_{0.0f};
  std::atomic<float> peak_{0.0f};
  std::atomic<int64_t> xruns_{0};
};

class PluginRunner final : public IHostLink {
public:
  static constexpr int kMaxFrames = 4096;

  // The instance stays the caller's and must outlive the runner.
  explicit PluginRunner(PluginProcessor& plug);
  ~PluginRunner() override;
  PluginRunner(const PluginRunner&) = delete;
  PluginRunner& operator=(const PluginRunner&) = delete;

  PluginProcessor& plug() { return plug_; }

  // Main thread, while no device calls render: prepares the instance for
  // a device at this rate and switches it on (every value applied). False
  // for a rate the instance refuses.
  bool start(double sampleRate);
  // Main thread, after the device stopped calling render.
  void stop();
  bool started() const { return started_; }

  // 0 for every channel, 1..16 for one; any thread.
  void setMidiChannel(int channel) { midiChannel_.store(channel, std::memory_order_relaxed); }
  int midiChannel() const { return midiChannel_.load(std::memory_order_relaxed); }

  // --- Audio thread ---
  // One complete MIDI message at a frame of the coming period. Messages of
  // other channels, running status fragments and SysEx too long for the
  // instance's rings are dropped.
  void midiIn(const uint8_t* bytes, int size, int frame);
  // Renders the period into the device's buffers; a buffer may be null (a
  // port nobody listens to) and nOutputs may be fewer than the instance's
  // channels. Periods longer than kMaxFrames play silence.
  void render(float* const* outputs, int nOutputs, int nFrames);
  // For a device that writes interleaved frames: channels nChannels wide,
  // the instance's first nChannels outputs.
  void renderInterleaved(float* frames, int nChannels, int nFrames);

  LoadMeter& meter() { return meter_; }
  const LoadMeter& meter() const { return meter_; }

  // --- IHostLink: there is no host beyond this point ---
  void SetHostParamValue(int, double) override {}
  void BeginInformHostOfParamChange(int) override {}
  void InformHostOfParamChange(int, double) override {}
  void EndInformHostOfParamChange(int) override {}
  void BeginGroupEdit() override {}
  void EndGroupEdit() override {}
  bool ResizeEditor(int width, int height) override {
    return onResize ? onResize(width, height) : true;
  }
  void LatencyChanged(int) override {}
  void ParameterValuesChanged() override {}
  void HoldHostCalls() override {}
  void ReleaseHostCalls() override {}

  // The editor asks for a new size (main thread); true when granted.
  std::function<bool(int width, int height)> onResize;

private:
  void renderChannels(int nFrames);
  // Renders when the period fits, lets copy(fits) fill the device's
  // buffers, and records the time it all took.
  template <class Copy>
  void renderTimed(int nFrames, Copy copy);

  PluginProcessor& plug_;
  bool started_ = false;
  std::atomic<int> midiChannel_{0};
  std::vector<double*> inputs_;
  std::vector<double*> channels_;
  LoadMeter meter_;
};

} // namespace qm::standalone
