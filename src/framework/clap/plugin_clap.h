// The CLAP binding's plug-in instance: one instrument (known only as a
// PluginProcessor) behind the CLAP plug-in struct and the extensions it
// answers: audio and note ports, parameters, state (and state context),
// latency, tail, render, voice info, remote controls, preset load, GUI,
// timer and descriptor support.
//
// Threads, as the format assigns them:
// - the audio thread calls startProcessing, stopProcessing, reset, process
//   and (while active) params flush; it is the only one that changes the
//   sound, touches only buffers sized in activate, atomics and lock-free
//   rings, and never calls the host;
// - everything else comes from the host's main thread. What the editor
//   and the instrument ask of the host (parameter gestures and values, a
//   rescan after a recall, a resize) is held in the outbox of this class
//   and goes out when no host call or lock of ours is in progress; edits
//   reach the host as parameter events in the next process or flush.
#pragma once

#include <atomic>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "framework/clap/clap_abi.h"
#include "framework/clap/clap_main_loop.h"
#include "framework/host_link.h"
#include "framework/plugin_processor.h"
#include "framework/spsc_ring.h"

namespace qm::clap {

// One program of the bank built into the instrument, as the host's
// preset browser lists it.
struct FactoryProgram {
  const char* name;
  const char* group;       // the bank's heading it stands under
  const char* description; // one line
};

// A page of eight controls for a controller surface; -1 leaves a slot empty.
struct RemotePage {
  const char* section;
  const char* name;
  int params[kRemoteControlsCount];
};

// What the product root tells the binding about its one plug-in: what the
// binding cannot learn from a PluginProcessor.
struct PluginClass {
  const PluginDescriptor* descriptor;
  PluginProcessor* (*create)();
  // Voices the instrument plays with now, and the most it ever has.
  uint32_t (*voiceCount)(const PluginProcessor& plug);
  uint32_t voiceCapacity;
  // Seconds a note may go on sounding after its release, effects included.
  double (*tailSeconds)(const PluginProcessor& plug);
  // Recalls program index of the built-in bank; false for an index outside
  // it.
  bool (*loadFactoryProgram)(PluginProcessor& plug, int index);
  // Load a program (.fxp) or bank (.fxb) file; false, with nothing
  // changed, for a file they cannot use.
  bool (*loadProgramFile)(PluginProcessor& plug, const std::string& path);
  bool (*loadBankFile)(PluginProcessor& plug, const std::string& path);
  // The user's folder of program files (the default folder of the file
  // dialogs); empty when none is known.
  std::string (*userProgramFolder)();
  std::span<const FactoryProgram> factoryPrograms;
  std::span<const RemotePage> remotePages;
};

class PluginClap final : public IHostLink {
public:
  // A saved state larger than this is refused.
  static constexpr uint64_t kMaxStateBytes = 64 * 1024 * 1024;
  // Host edits waiting for the next process or flush.
  static constexpr int kEditRingCapacity = 1024;

  // The plug-in struct handed to the host; its plugin_data is the instance.
  // Null for an incompatible host struct.
  static const Plugin* create(const PluginClass& plugin, const Host* host);

  PluginProcessor& processor() { return *plug_; }
  const Plugin* plugin() const { return &plugin_; }

  // --- IHostLink (main thread) ---
  void SetHostParamValue(int, double) override {}
  void BeginInformHostOfParamChange(int paramIdx) override;
  void InformHostOfParamChange(int paramIdx, double normalized) override;
  void EndInformHostOfParamChange(int paramIdx) override;
  void BeginGroupEdit() override {}
  void EndGroupEdit() override {}
  bool ResizeEditor(int width, int height) override;
  void LatencyChanged(int) override {}
  void ParameterValuesChanged() override;
  void HoldHostCalls() override { ++holdDepth_; }
  void ReleaseHostCalls() override;

  // --- What the C callbacks forward to ---
  bool init();
  void destroy();
  bool activate(double sampleRate, uint32_t minFrames, uint32_t maxFrames);
  void deactivate();
  bool startProcessing();
  void stopProcessing();
  void reset();
  int32_t process(const Process& process);
  const void* extension(const char* id) const;
  void onMainThread();

  uint32_t audioPortCount(bool isInput) const;
  bool audioPortInfo(uint32_t index, bool isInput, AudioPortInfo& info) const;
  uint32_t notePortCount(bool isInput) const;
  bool notePortInfo(uint32_t index, bool isInput, NotePortInfo& info) const;

  uint32_t paramCount() const;
  bool paramInfo(uint32_t index, ParamInfo& info) const;
  bool paramValue(Id id, double& value) const;
  bool paramText(Id id, double value, char* buffer, uint32_t capacity) const;
  bool paramFromText(Id id, const char* text, double& value) const;
  void flush(const InputEvents* in, const OutputEvents* out);

  bool saveState(const OStream* stream);
  bool loadState(const IStream* stream);

  uint32_t tailSamples() const;
  bool setRenderMode(int32_t mode);
  bool voiceInfo(VoiceInfo& info) const;
  uint32_t remotePageCount() const;
  bool remotePage(uint32_t index, RemoteControlsPage& page) const;
  bool loadPreset(uint32_t locationKind, const char* location, const char* loadKey);

  bool guiApiSupported(const char* api, bool isFloating) const;
  bool guiCreate(const char* api, bool isFloating);
  void guiDestroy();
  bool guiSetScale(double scale);
  bool guiSize(uint32_t& width, uint32_t& height) const;
  bool guiResizeHints(GuiResizeHints& hints) const;
  bool guiAdjustSize(uint32_t& width, uint32_t& height) const;
  bool guiSetSize(uint32_t width, uint32_t height);
  bool guiSetParent(const Window* window);
  void onTimer(Id timerId);
  void onFd(int fd, uint32_t flags);

  // Registrations the instance holds with the host now (timers and
  // descriptors): the idle tick's, and the open editor's.
  int hostRegistrations() const;

private:
  // An edit of the editor's or a learned controller's on its way to the
  // host.
  struct HostEdit {
    uint16_t type = kEventParamValue; // value, gesture begin or end
    uint32_t flags = 0;
    Id id = 0;
    double value = 0.0;
  };

  // Brackets a main-thread call of the host's: what the instrument asks of
  // the host meanwhile goes out when the outermost one ends. A call from
  // another thread, where the host can tell, is logged.
  class HostCall {
  public:
    explicit HostCall(PluginClap& owner) : owner_(owner) {
      ++owner_.hostCallDepth_;
      owner_.checkMainThread();
    }
    ~HostCall() {
      if (--owner_.hostCallDepth_ == 0) owner_.endOfHostCall();
    }
    HostCall(const HostCall&) = delete;
    HostCall& operator=(const HostCall&) = delete;

  private:
    PluginClap& owner_;
  };

  PluginClap(const PluginClass& plugin, const Host* host, PluginProcessor* plug);
  ~PluginClap() override;

  template <class T>
  const T* hostExtension(const char* id) const {
    return host_->getExtension ? static_cast<const T*>(host_->getExtension(host_, id)) : nullptr;
  }
  void log(int32_t severity, const char* message) const;
  // Logs, once, a main-thread call the host's thread check places
  // elsewhere.
  void checkMainThread();
  // Main thread: the idle tick's work and what waits for the host.
  void serviceMainThread();
  void deliver();
  // The outermost host call ends: without a timer of its own the idle
  // tick's work happens here; then what waits goes out.
  void endOfHostCall();
  void postEdit(const HostEdit& edit);

  // Audio thread (or main thread while inactive).
  void applyEvent(const EventHeader& header, int offset);
  void renderSlice(const Process& process, uint32_t start, uint32_t frames);
  void writeOutputEvents(const OutputEvents* out, uint32_t lastFrame);
  void readTransport(const EventTransport* transport);

  const PluginClass& class_;
  const Host* host_;
  Plugin plugin_;
  std::unique_ptr<PluginProcessor> plug_;

  // The host's extensions, asked for in init.
  const HostLog* hostLog_ = nullptr;
  const HostParams* hostParams_ = nullptr;
  const HostState* hostState_ = nullptr;
  const HostGui* hostGui_ = nullptr;
  const HostTimerSupport* hostTimers_ = nullptr;
  const HostPosixFdSupport* hostFds_ = nullptr;
  const HostThreadCheck* hostThreads_ = nullptr;
  const HostPresetLoad* hostPresetLoad_ = nullptr;

  bool initialized_ = false;
  bool active_ = false;
  std::atomic<bool> processing_{false};
  // Offline rendering, as the render extension set it.
  bool offline_ = false;
  bool wrongThreadLogged_ = false;

  // The main thread's registrations: the idle tick for the instance's life,
  // and the editor's while its window is open.
  std::unique_ptr<HostMainLoop> idleLoop_;
  std::unique_ptr<HostMainLoop> guiLoop_;
  bool guiCreated_ = false;

  // The outbox.
  int hostCallDepth_ = 0;
  int holdDepth_ = 0;
  bool rescanValuesDue_ = false;
  bool flushDue_ = false;
  bool dirtyDue_ = false;
  SpscRing<HostEdit, kEditRingCapacity + 1> edits_;

  // Channel pointers for ProcessBlock, into the scratch buffers.
  std::vector<double*> outputPtrs_;
  std::vector<double*> inputPtrs_;
};

// The entry points of a module that offers one plug-in class: the plug-in
// factory and the preset-discovery factory.
const void* moduleFactory(const PluginClass& plugin, const char* factoryId);

} // namespace qm::clap
