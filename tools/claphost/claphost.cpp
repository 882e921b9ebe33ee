/*
 * Loads CLAP plug-in modules, hosts one plug-in instance and runs preset discovery against a
 * module's factories. Module pairs dlopen with the entry's init and deinit, and scanForModules
 * finds .clap files under the CLAP_PATH folders and $HOME/.clap. Instance fills host callback
 * tables whose hostData points back at itself, creates the plug-in through a factory, queues input
 * events and runs start, stop, process and active flushes on its own AudioThread. The callbacks
 * record what the plug-in asks of the host, including thread violations, in records_. A main-loop
 * pump serves registered timers, file descriptors and callback requests. The preset functions
 * build an indexer and a metadata receiver that fill a PresetIndex.
 */
#include "claphost/claphost.h"

#include <dirent.h>
#include <dlfcn.h>
#include <poll.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace claphost {

// ---------------------------------------------------------------- module

std::unique_ptr<Module> Module::load(const std::string& path, std::string& error) {
  // The Module exists before dlopen, so every early return below hands it to the destructor, which
  // closes any handle already opened.
  std::unique_ptr<Module> module(new Module);
  // RTLD_NOW resolves every symbol here, so a missing dependency fails the load rather than a
  // later call; RTLD_LOCAL keeps this module's symbols from resolving other modules' references.
  module->handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!module->handle_) {
    // dlerror can return null, which is why a fallback text is used.
    const char* why = dlerror();
    error = "cannot load " + path + ": " + (why ? why : "unknown");
    return nullptr;
  }
  // If this lookup fails, the returned nullptr destroys the module: the handle is closed and, with
  // entry_ still null, deinit is skipped.
  module->entry_ = static_cast<const clap::PluginEntry*>(dlsym(module->handle_, "clap_entry"));
  if (!module->entry_) {
    error = path + " has no clap_entry";
    return nullptr;
  }
  if (!clap::versionIsCompatible(module->entry_->clapVersion) || !module->entry_->init ||
      !module->entry_->init(path.c_str())) {
    // Clearing entry_ keeps the destructor from calling deinit on an entry whose init failed or
    // never ran, while the library handle is still closed.
    module->entry_ = nullptr;
    error = path + ": the entry refused to initialise";
    return nullptr;
  }
  return module;
}

// deinit must run before dlclose, because its code lives inside the library being unloaded.
Module::~Module() {
  if (entry_ && entry_->deinit) entry_->deinit();
  if (handle_) dlclose(handle_);
}

// Needs a successfully loaded module, since entry_ is dereferenced unchecked; it passes through
// whatever the entry returns for this factory id.
const clap::PluginFactory* Module::pluginFactory() const {
  return static_cast<const clap::PluginFactory*>(entry_->getFactory(clap::kPluginFactoryId));
}

const clap::PresetDiscoveryFactory* Module::presetFactory() const {
  return static_cast<const clap::PresetDiscoveryFactory*>(
      entry_->getFactory(clap::kPresetDiscoveryFactoryId));
}

namespace {

// stat follows symbolic links, so a linked folder is descended too; the depth cap of eight levels
// bounds the walk when links form a cycle.
void collectModules(const std::string& folder, int depth, std::vector<std::string>& found) {
  if (depth > 8) return;
  DIR* dir = opendir(folder.c_str());
  if (!dir) return;
  while (const dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    const std::string path = folder + "/" + name;
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) continue;
    if (S_ISDIR(info.st_mode))
      collectModules(path, depth + 1, found);
    else if (S_ISREG(info.st_mode) && name.size() > 5 && name.ends_with(".clap"))
      found.push_back(path);
  }
  closedir(dir);
}

} // namespace

// Folders come from CLAP_PATH first, then $HOME/.clap, and the result is sorted and deduplicated
// because overlapping folders can reach the same path; only identical path strings count as
// duplicates.
std::vector<std::string> scanForModules() {
  std::vector<std::string> folders;
  if (const char* paths = std::getenv("CLAP_PATH")) {
    std::string all = paths;
    // Using <= lets the last segment be handled, and min clamps npos to the end. For "a::b:" the
    // segments "a" and "b" are kept, while the empty ones between and after the colons are skipped
    // by the colon > start test.
    for (size_t start = 0; start <= all.size();) {
      const size_t colon = std::min(all.find(':', start), all.size());
      if (colon > start) folders.push_back(all.substr(start, colon - start));
      start = colon + 1;
    }
  }
  if (const char* home = std::getenv("HOME")) folders.push_back(std::string(home) + "/.clap");
  std::vector<std::string> found;
  for (const std::string& folder : folders) collectModules(folder, 0, found);
  std::sort(found.begin(), found.end());
  found.erase(std::unique(found.begin(), found.end()), found.end());
  return found;
}

// ---------------------------------------------------------------- audio thread

AudioThread::AudioThread()
    : thread_([this] {
        // The worker holds the mutex except while waiting, so each job runs with the mutex held,
        // and run's caller sleeps in done_.wait meanwhile.
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
          wake_.wait(lock, [this] { return job_ || quit_; });
          // quit_ is tested before job_, so a job still pending when destruction begins is not
          // run.
          if (quit_) return;
          (*job_)();
          // Clearing job_ is the completion signal run waits for; the pointer names the caller's
          // function object, which is only valid while run is blocked.
          job_ = nullptr;
          done_.notify_all();
        }
      }) {}

// Setting quit_ under the mutex keeps the worker from missing it between its predicate check and
// its wait.
AudioThread::~AudioThread() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    quit_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

// Blocks until the worker has run the job. The job is kept by pointer rather than copied, which is
// why the caller must wait. A job must not call run itself, since the worker already holds the
// mutex.
void AudioThread::run(const std::function<void()>& job) {
  std::unique_lock<std::mutex> lock(mutex_);
  job_ = &job;
  wake_.notify_all();
  done_.wait(lock, [this] { return job_ == nullptr; });
}

// ---------------------------------------------------------------- instance

Instance::Instance(const HostOptions& options)
    : options_(options), mainThread_(std::this_thread::get_id()) {
  // The constructing thread becomes the main thread for every later thread check, and buildHost
  // points the callback tables at this object.
  buildHost();
}

void Instance::buildHost() {
  host_.clapVersion = clap::kVersion;
  host_.hostData = this;
  host_.name = "Halvora test host";
  host_.vendor = "Quillmere";
  host_.url = "";
  host_.version = "1";
  host_.requestRestart = [](const clap::Host*) {};
  host_.requestProcess = [](const clap::Host*) {};
  // request_callback is allowed from any thread except the audio thread during process; the flag
  // it sets is consumed by runMainLoopUntil, which then calls the plug-in's onMainThread.
  host_.requestCallback = [](const clap::Host* h) {
    Instance& host = self(h);
    if (host.inProcess_ && host.onAudioThread()) host.expectMainThread("request_callback");
    host.callbackRequested_ = true;
    std::lock_guard<std::mutex> lock(host.recordsMutex_);
    ++host.records_.callbackRequests;
  };
  // Unknown or null ids return null. The gui, timer, fd and thread-check tables are only offered
  // when the matching option is on, so the plug-in otherwise sees a host without them.
  host_.getExtension = [](const clap::Host* h, const char* id) -> const void* {
    Instance& host = self(h);
    if (!id) return nullptr;
    if (std::strcmp(id, clap::kExtLog) == 0) return &host.log_;
    if (std::strcmp(id, clap::kExtParams) == 0) return &host.params_;
    if (std::strcmp(id, clap::kExtState) == 0) return &host.state_;
    if (std::strcmp(id, clap::kExtLatency) == 0) return &host.latency_;
    if (std::strcmp(id, clap::kExtPresetLoad) == 0) return &host.presetLoad_;
    if (std::strcmp(id, clap::kExtGui) == 0) return host.options_.gui ? &host.gui_ : nullptr;
    if (std::strcmp(id, clap::kExtTimerSupport) == 0)
      return host.options_.timerSupport ? &host.timerSupport_ : nullptr;
    if (std::strcmp(id, clap::kExtPosixFdSupport) == 0)
      return host.options_.fdSupport ? &host.fdSupport_ : nullptr;
    if (std::strcmp(id, clap::kExtThreadCheck) == 0)
      return host.options_.threadCheck ? &host.threadCheck_ : nullptr;
    return nullptr;
  };

  // Logging is accepted from any thread except from inside process; the records are locked because
  // messages can come from the audio thread.
  log_.log = [](const clap::Host* h, int32_t severity, const char* message) {
    Instance& host = self(h);
    if (host.inProcess_ && host.onAudioThread()) host.expectMainThread("log from process");
    std::lock_guard<std::mutex> lock(host.recordsMutex_);
    host.records_.log.emplace_back(severity, message ? message : "");
  };
  // The rescan flags are ignored; only the count of rescans is recorded.
  params_.rescan = [](const clap::Host* h, uint32_t) {
    self(h).expectMainThread("params.rescan");
    ++self(h).records_.paramRescans;
  };
  params_.clear = [](const clap::Host* h, clap::Id, uint32_t) {
    self(h).expectMainThread("params.clear");
  };
  // A flush request may come from any thread but the audio thread.
  params_.requestFlush = [](const clap::Host* h) {
    self(h).expectNotAudioThread("params.request_flush");
    std::lock_guard<std::mutex> lock(self(h).recordsMutex_);
    ++self(h).records_.flushRequests;
  };
  state_.markDirty = [](const clap::Host* h) {
    self(h).expectMainThread("state.mark_dirty");
    ++self(h).records_.dirtyMarks;
  };
  latency_.changed = [](const clap::Host* h) { self(h).expectMainThread("latency.changed"); };
  gui_.resizeHintsChanged = [](const clap::Host* h) {
    self(h).expectMainThread("gui.resize_hints_changed");
  };
  gui_.requestResize = [](const clap::Host* h, uint32_t width, uint32_t height) {
    Instance& host = self(h);
    if (host.inProcess_ && host.onAudioThread()) host.expectMainThread("gui.request_resize");
    std::lock_guard<std::mutex> lock(host.recordsMutex_);
    host.records_.resizeRequests.emplace_back(width, height);
    return true;
  };
  gui_.requestShow = [](const clap::Host*) { return true; };
  gui_.requestHide = [](const clap::Host*) { return true; };
  gui_.closed = [](const clap::Host* h, bool) { self(h).expectMainThread("gui.closed"); };
  // Ids come from an incrementing counter, and a null id pointer or zero period is rejected. A
  // timer first falls due one period after registration: period 20 registered at time t is due at
  // t+20ms.
  timerSupport_.registerTimer = [](const clap::Host* h, uint32_t period, clap::Id* id) {
    Instance& host = self(h);
    host.expectMainThread("timer_support.register_timer");
    if (!id || period == 0) return false;
    *id = host.nextTimer_++;
    host.timers_[*id] = {period,
                         std::chrono::steady_clock::now() + std::chrono::milliseconds(period)};
    return true;
  };
  timerSupport_.unregisterTimer = [](const clap::Host* h, clap::Id id) {
    Instance& host = self(h);
    host.expectMainThread("timer_support.unregister_timer");
    return host.timers_.erase(id) == 1;
  };
  // emplace fails for a descriptor already registered, so registering it twice returns false and
  // keeps the first flags.
  fdSupport_.registerFd = [](const clap::Host* h, int fd, uint32_t flags) {
    Instance& host = self(h);
    host.expectMainThread("posix_fd_support.register_fd");
    return fd >= 0 && host.fds_.emplace(fd, flags).second;
  };
  fdSupport_.modifyFd = [](const clap::Host* h, int fd, uint32_t flags) {
    Instance& host = self(h);
    host.expectMainThread("posix_fd_support.modify_fd");
    const auto found = host.fds_.find(fd);
    if (found == host.fds_.end()) return false;
    found->second = flags;
    return true;
  };
  fdSupport_.unregisterFd = [](const clap::Host* h, int fd) {
    Instance& host = self(h);
    host.expectMainThread("posix_fd_support.unregister_fd");
    return host.fds_.erase(fd) == 1;
  };
  // These answers use the same thread tests the host applies when recording its own violations.
  threadCheck_.isMainThread = [](const clap::Host* h) { return self(h).onMainThread(); };
  threadCheck_.isAudioThread = [](const clap::Host* h) { return self(h).onAudioThread(); };
  // Only the message text is kept; the location kind, location, load key and error code are
  // dropped.
  presetLoad_.onError = [](const clap::Host* h, uint32_t, const char*, const char*, int32_t,
                           const char* message) {
    self(h).expectMainThread("preset_load.on_error");
    self(h).records_.presetErrors.emplace_back(message ? message : "");
  };
  presetLoad_.loaded = [](const clap::Host* h, uint32_t, const char* location,
                          const char* loadKey) {
    self(h).expectMainThread("preset_load.loaded");
    // Recorded as location#loadKey, with null parts empty; a null key on "/p/a" gives "/p/a#".
    self(h).records_.presetsLoaded.emplace_back(std::string(location ? location : "") + "#" +
                                                (loadKey ? loadKey : ""));
  };
}

// Nothing is recorded on the main thread; otherwise the entry says whether the call came from
// inside process on the audio thread.
void Instance::expectMainThread(const char* what) {
  if (onMainThread()) return;
  const bool fromProcess = inProcess_ && onAudioThread();
  std::lock_guard<std::mutex> lock(recordsMutex_);
  records_.threadViolations.push_back(
      std::string(what) + (fromProcess ? " (from process)" : " (not on the main thread)"));
}

void Instance::expectNotAudioThread(const char* what) {
  if (!onAudioThread()) return;
  std::lock_guard<std::mutex> lock(recordsMutex_);
  records_.threadViolations.push_back(std::string(what) + " (on the audio thread)");
}

// The Instance is heap-allocated before createPlugin so that the host_ address handed to the
// plug-in stays fixed for the plug-in's life.
std::unique_ptr<Instance> Instance::create(const clap::PluginFactory* factory, const char* pluginId,
                                           const HostOptions& options, std::string& error) {
  if (!factory) {
    error = "no plug-in factory";
    return nullptr;
  }
  std::unique_ptr<Instance> instance(new Instance(options));
  // If no plug-in is made, plugin_ stays null and the destructor returns early without touching
  // it.
  instance->plugin_ = factory->createPlugin(factory, &instance->host_, pluginId);
  if (!instance->plugin_) {
    error = std::string("the factory made no plug-in ") + (pluginId ? pluginId : "(null)");
    return nullptr;
  }
  if (!instance->plugin_->init(instance->plugin_)) {
    // The refused plug-in is destroyed here and plugin_ cleared, so the destructor does not
    // destroy it a second time.
    instance->plugin_->destroy(instance->plugin_);
    instance->plugin_ = nullptr;
    error = "the plug-in refused to initialise";
    return nullptr;
  }
  return instance;
}

// Teardown keeps the required order: stop processing, then deactivate, then destroy.
Instance::~Instance() {
  if (!plugin_) return;
  if (processing_) stopProcessing();
  if (active_) deactivate();
  plugin_->destroy(plugin_);
}

void Instance::runOnAudioThread(const std::function<void()>& job) {
  audio_.run(job);
}

// Activation asks for 1 to maxFrames frames, then allocates two channels per output port in both
// sample widths, zeroed.
bool Instance::activate(double sampleRate, uint32_t maxFrames) {
  if (!plugin_->activate(plugin_, sampleRate, 1, maxFrames)) return false;
  active_ = true;
  maxFrames_ = maxFrames;
  out32_.assign(kOutputPorts * 2, std::vector<float>(maxFrames, 0.0f));
  out64_.assign(kOutputPorts * 2, std::vector<double>(maxFrames, 0.0));
  return true;
}

void Instance::deactivate() {
  plugin_->deactivate(plugin_);
  active_ = false;
}

bool Instance::startProcessing() {
  bool started = false;
  // Start and stop run on the audio thread so the plug-in sees them on the same thread as process.
  runOnAudioThread([&] { started = plugin_->startProcessing(plugin_); });
  processing_ = started;
  return started;
}

void Instance::stopProcessing() {
  runOnAudioThread([&] { plugin_->stopProcessing(plugin_); });
  processing_ = false;
}

// Each event is copied as its raw bytes into its own vector, so the header at the front can later
// be read back by casting the vector's data.
template <class Event>
void Instance::queue(const Event& event) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(&event);
  events_.emplace_back(bytes, bytes + sizeof event);
}

void Instance::note(uint16_t type, uint32_t time, int key, double velocity, int channel) {
  clap::EventNote event{};
  // The header takes the event size, time, core space, type and zero flags; a note id of -1 leaves
  // the note id unspecified.
  event.header = {sizeof event, time, clap::kCoreEventSpace, type, 0};
  event.noteId = -1;
  event.portIndex = 0;
  event.channel = static_cast<int16_t>(channel);
  event.key = static_cast<int16_t>(key);
  event.velocity = velocity;
  queue(event);
}

void Instance::noteOn(uint32_t time, int key, double velocity, int channel) {
  note(clap::kEventNoteOn, time, key, velocity, channel);
}

void Instance::noteOff(uint32_t time, int key, int channel) {
  // Note-off events always carry a velocity of 0.
  note(clap::kEventNoteOff, time, key, 0.0, channel);
}

void Instance::midi(uint32_t time, uint8_t status, uint8_t data1, uint8_t data2) {
  clap::EventMidi event{};
  event.header = {sizeof event, time, clap::kCoreEventSpace, clap::kEventMidi, 0};
  event.portIndex = 0;
  event.data[0] = status;
  event.data[1] = data1;
  event.data[2] = data2;
  queue(event);
}

void Instance::paramValue(uint32_t time, clap::Id id, double value) {
  clap::EventParamValue event{};
  event.header = {sizeof event, time, clap::kCoreEventSpace, clap::kEventParamValue, 0};
  event.paramId = id;
  event.noteId = -1;
  // Port, channel and key of -1 are CLAP wildcards, so the value is not tied to a single note or
  // port.
  event.portIndex = -1;
  event.channel = -1;
  event.key = -1;
  event.value = value;
  queue(event);
}

namespace {

// The list views the vector through ctx without copying, so the vector must outlive the call and
// stay unchanged while the plug-in reads it; get returns null for an index out of range.
clap::InputEvents makeInput(std::vector<std::vector<uint8_t>>& events) {
  clap::InputEvents in{};
  in.ctx = &events;
  in.size = [](const clap::InputEvents* list) {
    return static_cast<uint32_t>(
        static_cast<std::vector<std::vector<uint8_t>>*>(list->ctx)->size());
  };
  in.get = [](const clap::InputEvents* list, uint32_t index) -> const clap::EventHeader* {
    auto& all = *static_cast<std::vector<std::vector<uint8_t>>*>(list->ctx);
    return index < all.size() ? reinterpret_cast<const clap::EventHeader*>(all[index].data())
                              : nullptr;
  };
  return in;
}

// tryPush accepts every non-null event, keeping the header fields plus, by type, the parameter id
// and value, the gesture's parameter id or the three MIDI bytes.
clap::OutputEvents makeOutput(std::vector<OutEvent>& events) {
  clap::OutputEvents out{};
  out.ctx = &events;
  out.tryPush = [](const clap::OutputEvents* list, const clap::EventHeader* header) {
    if (!header) return false;
    OutEvent event;
    event.type = header->type;
    event.time = header->time;
    event.flags = header->flags;
    if (header->type == clap::kEventParamValue) {
      const auto* value = reinterpret_cast<const clap::EventParamValue*>(header);
      event.paramId = value->paramId;
      event.value = value->value;
    } else if (header->type == clap::kEventParamGestureBegin ||
               header->type == clap::kEventParamGestureEnd) {
      event.paramId = reinterpret_cast<const clap::EventParamGesture*>(header)->paramId;
    } else if (header->type == clap::kEventMidi) {
      std::memcpy(event.midi, reinterpret_cast<const clap::EventMidi*>(header)->data, 3);
    }
    static_cast<std::vector<OutEvent>*>(list->ctx)->push_back(event);
    return true;
  };
  return out;
}

} // namespace

bool Instance::process(uint32_t frames, bool use64) {
  // CLAP requires input events ordered by time; the stable sort keeps events with equal times in
  // the order they were queued.
  std::stable_sort(events_.begin(), events_.end(), [](const auto& a, const auto& b) {
    return reinterpret_cast<const clap::EventHeader*>(a.data())->time <
           reinterpret_cast<const clap::EventHeader*>(b.data())->time;
  });
  const clap::InputEvents in = makeInput(events_);
  outEvents_.clear();
  outEvents_.reserve(4096);
  const clap::OutputEvents out = makeOutput(outEvents_);
  // A host that calls before activating still hands over buffers.
  out32_.resize(kOutputPorts * 2);
  out64_.resize(kOutputPorts * 2);
  std::vector<float*> pointers32;
  std::vector<double*> pointers64;
  for (auto& channel : out32_) {
    // Each channel is zeroed every call and sized to the larger of frames and the activation size,
    // so 1024 frames after activating at 512 still get 1024 samples.
    channel.assign(std::max(frames, maxFrames_), 0.0f);
    pointers32.push_back(channel.data());
  }
  for (auto& channel : out64_) {
    channel.assign(std::max(frames, maxFrames_), 0.0);
    pointers64.push_back(channel.data());
  }
  // Port p uses channels 2p and 2p+1 of the pointer arrays, and only one of data32 or data64 is
  // set, as use64 chooses.
  clap::AudioBuffer buffers[kOutputPorts]{};
  for (int p = 0; p < kOutputPorts; ++p) {
    buffers[p].channelCount = 2;
    if (use64)
      buffers[p].data64 = &pointers64[static_cast<size_t>(p * 2)];
    else
      buffers[p].data32 = &pointers32[static_cast<size_t>(p * 2)];
  }
  clap::Process process{};
  // A steadyTime of -1 tells the plug-in no steady time is available.
  process.steadyTime = -1;
  process.framesCount = frames;
  process.audioOutputs = buffers;
  process.audioOutputsCount = kOutputPorts;
  process.inEvents = &in;
  process.outEvents = &out;
  int32_t status = clap::kProcessError;
  // inProcess_ is true only around the call, which is how the callbacks tell calls made from
  // inside process; probe_ sees the entry and the exit.
  runOnAudioThread([&] {
    inProcess_ = true;
    if (probe_) probe_(true);
    status = plugin_->process(plugin_, &process);
    if (probe_) probe_(false);
    inProcess_ = false;
  });
  // Queued events are cleared after the call, so each reaches one process call only; any status
  // other than kProcessError counts as success.
  events_.clear();
  return status != clap::kProcessError;
}

// Without the params extension this returns before clearing, so queued events stay for the next
// process or flush. While active, flush runs on the audio thread; otherwise it runs on the calling
// thread.
void Instance::flush() {
  const auto* params = extension<clap::PluginParams>(clap::kExtParams);
  if (!params) return;
  const clap::InputEvents in = makeInput(events_);
  outEvents_.clear();
  const clap::OutputEvents out = makeOutput(outEvents_);
  if (active_)
    runOnAudioThread([&] { params->flush(plugin_, &in, &out); });
  else
    params->flush(plugin_, &in, &out);
  events_.clear();
}

uint32_t Instance::paramCount() const {
  const auto* params = extension<clap::PluginParams>(clap::kExtParams);
  // A plug-in without the params extension reports zero parameters, and the getters below return
  // nullopt.
  return params ? params->count(plugin_) : 0;
}

std::optional<clap::ParamInfo> Instance::paramInfo(uint32_t index) const {
  const auto* params = extension<clap::PluginParams>(clap::kExtParams);
  clap::ParamInfo info{};
  if (!params || !params->getInfo(plugin_, index, &info)) return std::nullopt;
  return info;
}

std::optional<double> Instance::paramValue(clap::Id id) const {
  const auto* params = extension<clap::PluginParams>(clap::kExtParams);
  double value = 0.0;
  if (!params || !params->getValue(plugin_, id, &value)) return std::nullopt;
  return value;
}

std::optional<std::string> Instance::valueText(clap::Id id, double value) const {
  const auto* params = extension<clap::PluginParams>(clap::kExtParams);
  char text[256] = {};
  // The plug-in gets a zeroed 256-byte buffer and its full size as capacity.
  if (!params || !params->valueToText(plugin_, id, value, text, sizeof text)) return std::nullopt;
  return std::string(text);
}

std::optional<double> Instance::textValue(clap::Id id, const std::string& text) const {
  const auto* params = extension<clap::PluginParams>(clap::kExtParams);
  double value = 0.0;
  if (!params || !params->textToValue(plugin_, id, text.c_str(), &value)) return std::nullopt;
  return value;
}

std::optional<std::vector<uint8_t>> Instance::saveState() const {
  const auto* state = extension<clap::PluginState>(clap::kExtState);
  if (!state) return std::nullopt;
  std::vector<uint8_t> bytes;
  clap::OStream stream{};
  stream.ctx = &bytes;
  // At most 1000 bytes a call, as hosts writing to a file may take them.
  stream.write = [](const clap::OStream* s, const void* data, uint64_t size) -> int64_t {
    auto& out = *static_cast<std::vector<uint8_t>*>(s->ctx);
    const uint64_t n = std::min<uint64_t>(size, 1000);
    const auto* from = static_cast<const uint8_t*>(data);
    out.insert(out.end(), from, from + n);
    return static_cast<int64_t>(n);
  };
  if (!state->save(plugin_, &stream)) return std::nullopt;
  return bytes;
}

// Each read returns at most readPiece bytes, with zero raised to one, and 0 at the end. For 10
// bytes with a piece of 4 the plug-in reads 4, 4 and 2, then 0.
bool Instance::loadState(const std::vector<uint8_t>& bytes, size_t readPiece) {
  const auto* state = extension<clap::PluginState>(clap::kExtState);
  if (!state) return false;
  struct Reader {
    const std::vector<uint8_t>* bytes;
    size_t position;
    size_t piece;
  } reader{&bytes, 0, std::max<size_t>(readPiece, 1)};
  clap::IStream stream{};
  stream.ctx = &reader;
  stream.read = [](const clap::IStream* s, void* buffer, uint64_t size) -> int64_t {
    auto& r = *static_cast<Reader*>(s->ctx);
    const size_t n =
        std::min<size_t>({static_cast<size_t>(size), r.piece, r.bytes->size() - r.position});
    if (n == 0) return 0;
    std::memcpy(buffer, r.bytes->data() + r.position, n);
    r.position += n;
    return static_cast<int64_t>(n);
  };
  return state->load(plugin_, &stream);
}

void Instance::runMainLoop(int milliseconds) {
  runMainLoopUntil([] { return false; }, milliseconds);
}

// Returns true once done() holds, checked before the time limit, or false when the limit passes.
// Each pass polls the registered descriptors for up to 5ms, which also paces the loop, then fires
// due timers and a pending callback request.
bool Instance::runMainLoopUntil(const std::function<bool()>& done, int limitMilliseconds) {
  const auto* timerExt = extension<clap::PluginTimerSupport>(clap::kExtTimerSupport);
  const auto* fdExt = extension<clap::PluginPosixFdSupport>(clap::kExtPosixFdSupport);
  const auto limit =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMilliseconds);
  for (;;) {
    if (done()) return true;
    const auto now = std::chrono::steady_clock::now();
    if (now >= limit) return false;
    std::vector<pollfd> polled;
    // Only POLLIN is requested, whatever flags the plug-in registered.
    for (const auto& [fd, flags] : fds_) polled.push_back({fd, POLLIN, 0});
    ::poll(polled.data(), polled.size(), 5);
    for (const pollfd& p : polled) {
      // A descriptor is skipped if an earlier onFd in this pass unregistered it.
      if (p.revents == 0 || !fds_.count(p.fd) || !fdExt) continue;
      fdExt->onFd(plugin_, p.fd,
                  (p.revents & POLLIN ? clap::kPosixFdRead : 0u) |
                      (p.revents & (POLLERR | POLLHUP) ? clap::kPosixFdError : 0u));
    }
    // Due timers are collected and rescheduled before any onTimer runs, so the plug-in can
    // register or unregister timers in its callback without disturbing the iteration; the count
    // check skips ids removed meanwhile.
    std::vector<clap::Id> due;
    for (auto& [id, timer] : timers_) {
      if (timer.due > std::chrono::steady_clock::now()) continue;
      timer.due = std::chrono::steady_clock::now() + std::chrono::milliseconds(timer.period);
      due.push_back(id);
    }
    for (clap::Id id : due)
      if (timers_.count(id) && timerExt) timerExt->onTimer(plugin_, id);
    // exchange clears the flag in one step, so a request made during onMainThread causes another
    // call on the next pass.
    if (callbackRequested_.exchange(false)) plugin_->onMainThread(plugin_);
  }
}

// Joins the messages whose severity is at least atLeast, each followed by a newline.
std::string Instance::logText(int32_t atLeast) const {
  std::lock_guard<std::mutex> lock(recordsMutex_);
  std::string text;
  for (const auto& [severity, message] : records_.log)
    if (severity >= atLeast) text += message + "\n";
  return text;
}

// ---------------------------------------------------------------- preset discovery

namespace {

// The indexer records declared file extensions and locations into the given index; soundpacks are
// accepted but not kept, and it offers no extensions.
clap::PresetIndexer makeIndexer(PresetIndex& index) {
  clap::PresetIndexer indexer{};
  indexer.clapVersion = clap::kVersion;
  indexer.name = "Halvora test host";
  indexer.vendor = "Quillmere";
  indexer.url = "";
  indexer.version = "1";
  indexer.indexerData = &index;
  indexer.declareFiletype = [](const clap::PresetIndexer* i, const clap::PresetFiletype* type) {
    if (!type || !type->fileExtension) return false;
    static_cast<PresetIndex*>(i->indexerData)->extensions.push_back(type->fileExtension);
    return true;
  };
  indexer.declareLocation = [](const clap::PresetIndexer* i, const clap::PresetLocation* where) {
    if (!where || !where->name) return false;
    static_cast<PresetIndex*>(i->indexerData)
        ->locations.push_back(
            {where->name, where->kind, where->flags, where->location ? where->location : ""});
    return true;
  };
  indexer.declareSoundpack = [](const clap::PresetIndexer*, const clap::PresetSoundpack*) {
    return true;
  };
  indexer.getExtension = [](const clap::PresetIndexer*, const char*) -> const void* {
    return nullptr;
  };
  return indexer;
}

// Carries the target index plus the location kind and location stamped on each preset begun
// through it.
struct Receiving {
  PresetIndex* index;
  uint32_t kind;
  std::string location;
};

// beginPreset appends a preset, and the later metadata calls attach to the last one; metadata
// arriving before any preset is begun is dropped.
clap::PresetMetadataReceiver makeReceiver(Receiving& receiving) {
  clap::PresetMetadataReceiver r{};
  r.receiverData = &receiving;
  r.onError = [](const clap::PresetMetadataReceiver* receiver, int32_t, const char* message) {
    static_cast<Receiving*>(receiver->receiverData)
        ->index->errors.push_back(message ? message : "");
  };
  r.beginPreset = [](const clap::PresetMetadataReceiver* receiver, const char* name,
                     const char* key) {
    auto& rec = *static_cast<Receiving*>(receiver->receiverData);
    Preset preset;
    preset.name = name ? name : "";
    preset.loadKey = key ? key : "";
    preset.kind = rec.kind;
    preset.location = rec.location;
    rec.index->presets.push_back(preset);
    return true;
  };
  r.addPluginId = [](const clap::PresetMetadataReceiver* receiver,
                     const clap::UniversalPluginId* id) {
    auto& rec = *static_cast<Receiving*>(receiver->receiverData);
    if (id && id->id && !rec.index->presets.empty())
      rec.index->presets.back().pluginIds.push_back(std::string(id->abi) + ":" + id->id);
  };
  r.setSoundpackId = [](const clap::PresetMetadataReceiver*, const char*) {};
  r.setFlags = [](const clap::PresetMetadataReceiver* receiver, uint32_t flags) {
    auto& rec = *static_cast<Receiving*>(receiver->receiverData);
    if (!rec.index->presets.empty()) rec.index->presets.back().flags = flags;
  };
  r.addCreator = [](const clap::PresetMetadataReceiver* receiver, const char* creator) {
    auto& rec = *static_cast<Receiving*>(receiver->receiverData);
    if (creator && !rec.index->presets.empty())
      rec.index->presets.back().creators.push_back(creator);
  };
  r.setDescription = [](const clap::PresetMetadataReceiver* receiver, const char* text) {
    auto& rec = *static_cast<Receiving*>(receiver->receiverData);
    if (text && !rec.index->presets.empty()) rec.index->presets.back().description = text;
  };
  r.setTimestamps = [](const clap::PresetMetadataReceiver*, clap::Timestamp, clap::Timestamp) {};
  r.addFeature = [](const clap::PresetMetadataReceiver* receiver, const char* feature) {
    auto& rec = *static_cast<Receiving*>(receiver->receiverData);
    if (feature && !rec.index->presets.empty())
      rec.index->presets.back().features.push_back(feature);
  };
  r.addExtraInfo = [](const clap::PresetMetadataReceiver*, const char*, const char*) {};
  return r;
}

// Only the first provider descriptor is used, and a factory reporting none yields null.
const clap::PresetProvider* createProvider(const clap::PresetDiscoveryFactory* factory,
                                           const clap::PresetIndexer& indexer) {
  if (!factory || factory->count(factory) == 0) return nullptr;
  const clap::PresetProviderDescriptor* descriptor = factory->getDescriptor(factory, 0);
  if (!descriptor || !descriptor->id) return nullptr;
  return factory->create(factory, &indexer, descriptor->id);
}

// Matches a name ending in a dot plus a declared extension, case-sensitively, with something
// before it: "lead.fxp" matches "fxp", ".fxp" alone does not.
bool hasExtension(const std::string& name, const std::vector<std::string>& extensions) {
  for (const std::string& extension : extensions) {
    const std::string dotted = "." + extension;
    if (name.size() > dotted.size() &&
        name.compare(name.size() - dotted.size(), dotted.size(), dotted) == 0)
      return true;
  }
  return false;
}

} // namespace

// Declarations made while the provider starts go into a separate index, so only preset metadata
// reaches the caller's index; once created, the provider is destroyed on every path.
bool presetMetadata(const clap::PresetDiscoveryFactory* factory, uint32_t kind,
                    const char* location, PresetIndex& index) {
  PresetIndex declared;
  const clap::PresetIndexer indexer = makeIndexer(declared);
  const clap::PresetProvider* provider = createProvider(factory, indexer);
  if (!provider) return false;
  bool ok = provider->init(provider);
  if (ok) {
    Receiving receiving{&index, kind, location ? location : ""};
    const clap::PresetMetadataReceiver receiver = makeReceiver(receiving);
    ok = provider->getMetadata(provider, kind, location, &receiver);
  }
  provider->destroy(provider);
  return ok;
}

bool indexPresets(const clap::PresetDiscoveryFactory* factory, PresetIndex& index,
                  std::string& error) {
  // Here the declarations land in the caller's index, which supplies the locations and extensions
  // walked below.
  const clap::PresetIndexer indexer = makeIndexer(index);
  const clap::PresetProvider* provider = createProvider(factory, indexer);
  if (!provider) {
    error = "the module offers no preset provider";
    return false;
  }
  if (!provider->init(provider)) {
    provider->destroy(provider);
    error = "the preset provider refused to initialise";
    return false;
  }
  // The loop walks a copy, so anything appended to index.locations during metadata calls cannot
  // invalidate it.
  for (const PresetLocationInfo& where : std::vector<PresetLocationInfo>(index.locations)) {
    // A location of the plug-in kind has no file behind it and is queried once with a null
    // location.
    if (where.kind == clap::kPresetLocationPlugin) {
      Receiving receiving{&index, where.kind, ""};
      const clap::PresetMetadataReceiver receiver = makeReceiver(receiving);
      provider->getMetadata(provider, where.kind, nullptr, &receiver);
      continue;
    }
    // Other locations are read as folders, one level deep, with matching files sorted by path; a
    // folder that cannot be opened is skipped.
    DIR* dir = opendir(where.location.c_str());
    if (!dir) continue;
    std::vector<std::string> files;
    while (const dirent* entry = readdir(dir)) {
      const std::string name = entry->d_name;
      if (hasExtension(name, index.extensions)) files.push_back(where.location + "/" + name);
    }
    closedir(dir);
    std::sort(files.begin(), files.end());
    for (const std::string& file : files) {
      Receiving receiving{&index, where.kind, file};
      const clap::PresetMetadataReceiver receiver = makeReceiver(receiving);
      provider->getMetadata(provider, where.kind, file.c_str(), &receiver);
    }
  }
  // Failures from individual getMetadata calls are not reported; success only means the provider
  // started.
  provider->destroy(provider);
  return true;
}

} // namespace claphost
