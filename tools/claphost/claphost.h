// Our own CLAP host, for the tests: loads a built .clap as hosts do
// (dlopen, clap_entry, init, the plug-in factory), creates and runs an
// instance with the main thread as the caller's and an audio thread of its
// own, and offers the plug-in what hosts offer: log, params, state, GUI,
// timer and descriptor support (each may be left out), preset load and a
// thread check. It records what the plug-in asks of it, and every call
// made on a thread the format does not allow for it, or from inside
// process.
//
//   auto module = Module::load(path, error);
//   auto instance = Instance::create(module->pluginFactory(), pluginId, {}, error);
//   instance->activate(48000, 512);
//   instance->noteOn(0, 60, 0.8);
//   instance->process(256);          // on the audio thread
//   instance->output(0, 0);          // Total L
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "framework/clap/clap_abi.h"

namespace claphost {

namespace clap = qm::clap;

// A loaded module: entry initialised on load, deinitialised on unload.
class Module {
public:
  static std::unique_ptr<Module> load(const std::string& path, std::string& error);
  ~Module();
  Module(const Module&) = delete;
  Module& operator=(const Module&) = delete;

  const clap::PluginEntry& entry() const { return *entry_; }
  const clap::PluginFactory* pluginFactory() const;
  const clap::PresetDiscoveryFactory* presetFactory() const;

private:
  Module() = default;
  void* handle_ = nullptr;
  const clap::PluginEntry* entry_ = nullptr;
};

// The .clap files a host finds where the format says to look: every folder
// of CLAP_PATH, then ~/.clap, searched through their subfolders; sorted.
std::vector<std::string> scanForModules();

// One thread that runs what it is handed, one job at a time, and waits for
// it: the host's audio thread.
class AudioThread {
public:
  AudioThread();
  ~AudioThread();
  void run(const std::function<void()>& job);
  std::thread::id id() const { return thread_.get_id(); }

private:
  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable done_;
  const std::function<void()>* job_ = nullptr;
  bool quit_ = false;
  std::thread thread_;
};

struct HostOptions {
  bool timerSupport = true;
  bool fdSupport = true;
  bool threadCheck = true;
  bool gui = true;
};

// An event the plug-in sent the host, copied out of the block.
struct OutEvent {
  uint16_t type = 0;
  uint32_t time = 0;
  uint32_t flags = 0;
  clap::Id paramId = clap::kInvalidId;
  double value = 0.0;
  uint8_t midi[3] = {};
};

class Instance {
public:
  static constexpr int kOutputPorts = 4;

  // Creates the plug-in through the factory and initialises it. Null, with
  // the reason in error, when either fails.
  static std::unique_ptr<Instance> create(const clap::PluginFactory* factory, const char* pluginId,
                                          const HostOptions& options, std::string& error);
  ~Instance();
  Instance(const Instance&) = delete;
  Instance& operator=(const Instance&) = delete;

  const clap::Plugin* plugin() const { return plugin_; }
  template <class T>
  const T* extension(const char* id) const {
    return static_cast<const T*>(plugin_->getExtension(plugin_, id));
  }

  // --- Lifecycle: activation on the main thread, processing on the audio
  // thread ---
  bool activate(double sampleRate, uint32_t maxFrames);
  void deactivate();
  bool startProcessing();
  void stopProcessing();
  bool active() const { return active_; }
  bool processing() const { return processing_; }

  // --- Events for the next process or flush ---
  void noteOn(uint32_t time, int key, double velocity, int channel = 0);
  void noteOff(uint32_t time, int key, int channel = 0);
  void midi(uint32_t time, uint8_t status, uint8_t data1, uint8_t data2 = 0);
  void paramValue(uint32_t time, clap::Id id, double value);

  // One block on the audio thread (64-bit outputs when asked); false when
  // the plug-in reported an error. Outputs and out events are the block's.
  bool process(uint32_t frames, bool use64 = false);
  // params flush with the queued events: on the audio thread while active,
  // on the main thread otherwise.
  void flush();
  const std::vector<float>& output(int port, int channel) const {
    return out32_[static_cast<size_t>(port * 2 + channel)];
  }
  const std::vector<double>& output64(int port, int channel) const {
    return out64_[static_cast<size_t>(port * 2 + channel)];
  }
  const std::vector<OutEvent>& outEvents() const { return outEvents_; }
  // Called on the audio thread right before (true) and after (false) the
  // plug-in's process: a test measures what process does there.
  void setProcessProbe(std::function<void(bool entering)> probe) { probe_ = std::move(probe); }
  void clearOutEvents() { outEvents_.clear(); }

  // --- Parameters ---
  uint32_t paramCount() const;
  std::optional<clap::ParamInfo> paramInfo(uint32_t index) const;
  std::optional<double> paramValue(clap::Id id) const;
  std::optional<std::string> valueText(clap::Id id, double value) const;
  std::optional<double> textValue(clap::Id id, const std::string& text) const;

  // --- State: written whole, read in pieces of at most readPiece bytes ---
  std::optional<std::vector<uint8_t>> saveState() const;
  bool loadState(const std::vector<uint8_t>& bytes, size_t readPiece = 4096);

  // --- Main loop: the timers and descriptors the plug-in registered ---
  int timerCount() const { return static_cast<int>(timers_.size()); }
  int fdCount() const { return static_cast<int>(fds_.size()); }
  // Polls the descriptors and fires due timers (and a requested callback)
  // for about this long.
  void runMainLoop(int milliseconds);
  // Runs it until done() holds (true) or the limit passed (false).
  bool runMainLoopUntil(const std::function<bool()>& done, int limitMilliseconds);

  // --- What the plug-in asked of the host ---
  struct Records {
    std::vector<std::pair<int32_t, std::string>> log;
    // Calls made on a thread the format does not allow, or from process.
    std::vector<std::string> threadViolations;
    int paramRescans = 0;
    int flushRequests = 0;
    int callbackRequests = 0;
    int dirtyMarks = 0;
    std::vector<std::pair<uint32_t, uint32_t>> resizeRequests;
    std::vector<std::string> presetErrors;
    std::vector<std::string> presetsLoaded;
  };
  const Records& records() const { return records_; }
  Records& records() { return records_; }
  // The log's messages at or above a severity, one a line.
  std::string logText(int32_t atLeast = clap::kLogDebug) const;

private:
  struct Timer {
    uint32_t period;
    std::chrono::steady_clock::time_point due;
  };

  explicit Instance(const HostOptions& options);
  static Instance& self(const clap::Host* host) { return *static_cast<Instance*>(host->hostData); }
  void buildHost();
  template <class Event>
  void queue(const Event& event);
  void note(uint16_t type, uint32_t time, int key, double velocity, int channel);
  // Records a violation unless the calling thread is allowed.
  void expectMainThread(const char* what);
  void expectNotAudioThread(const char* what);
  bool onMainThread() const { return std::this_thread::get_id() == mainThread_; }
  bool onAudioThread() const { return std::this_thread::get_id() == audio_.id(); }
  void runOnAudioThread(const std::function<void()>& job);

  HostOptions options_;
  std::thread::id mainThread_;
  AudioThread audio_;
  std::atomic<bool> inProcess_{false};
  clap::Host host_{};
  const clap::Plugin* plugin_ = nullptr;
  bool active_ = false;
  bool processing_ = false;
  uint32_t maxFrames_ = 0;
  std::atomic<bool> callbackRequested_{false};

  // Host extension tables.
  clap::HostLog log_{};
  clap::HostParams params_{};
  clap::HostState state_{};
  clap::HostGui gui_{};
  clap::HostTimerSupport timerSupport_{};
  clap::HostPosixFdSupport fdSupport_{};
  clap::HostThreadCheck threadCheck_{};
  clap::HostPresetLoad presetLoad_{};
  clap::HostLatency latency_{};

  std::map<clap::Id, Timer> timers_;
  std::map<int, uint32_t> fds_;
  clap::Id nextTimer_ = 1;

  // Queued input events, as bytes of whole events in time order.
  std::vector<std::vector<uint8_t>> events_;
  std::vector<OutEvent> outEvents_;
  std::vector<std::vector<float>> out32_;
  std::vector<std::vector<double>> out64_;

  std::function<void(bool)> probe_;
  Records records_;
  mutable std::mutex recordsMutex_; // the audio thread may record too
};

// --- Preset discovery, as a host's browser indexes it ---

struct Preset {
  std::string name;
  std::string loadKey;  // empty when none
  std::string location; // empty for the plug-in's own
  uint32_t kind = clap::kPresetLocationPlugin;
  uint32_t flags = 0;
  std::string description;
  std::vector<std::string> features;
  std::vector<std::string> creators;
  std::vector<std::string> pluginIds;
};

struct PresetLocationInfo {
  std::string name;
  uint32_t kind = 0;
  uint32_t flags = 0;
  std::string location;
};

struct PresetIndex {
  std::vector<std::string> extensions; // declared file types
  std::vector<PresetLocationInfo> locations;
  std::vector<Preset> presets;
  std::vector<std::string> errors;
};

// Creates the module's one provider, declares, and reads the metadata of
// every declared location (files of a declared type in file locations).
// False, with the reason in error, when there is no provider.
bool indexPresets(const clap::PresetDiscoveryFactory* factory, PresetIndex& index,
                  std::string& error);
// The metadata of one location as the provider gives it; false when the
// provider refused it (its errors in index.errors).
bool presetMetadata(const clap::PresetDiscoveryFactory* factory, uint32_t kind,
                    const char* location, PresetIndex& index);

} // namespace claphost
