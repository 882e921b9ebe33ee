// The binding's main-thread side: the plug-in struct and its lifecycle,
// ports, parameters, state, the small extensions and the outbox.
#include "framework/clap/plugin_clap.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "framework/byte_chunk.h"
#include "framework/host_param_text.h"

namespace qm::clap {

namespace {

// Recovers the instance from pluginData, which the constructor sets to this; every extension table
// entry and every plugin_ callback reaches the instance through here.
PluginClap& self(const Plugin* plugin) {
  return *static_cast<PluginClap*>(plugin->pluginData);
}

// snprintf truncates and always ends the text with a NUL when capacity is above zero, so capacity
// 4 and "Total" give "Tot". A null text writes an empty string, and zero capacity writes nothing.
void copyText(char* out, size_t capacity, const char* text) {
  if (capacity == 0) return;
  std::snprintf(out, capacity, "%s", text ? text : "");
}

// --- The extensions' tables: each entry forwards to the instance ---

const PluginAudioPorts kAudioPorts = {
    [](const Plugin* p, bool isInput) { return self(p).audioPortCount(isInput); },
    [](const Plugin* p, uint32_t index, bool isInput, AudioPortInfo* info) {
      // A null out-pointer answers false before the instance is touched; otherwise the instance
      // fills the struct by reference.
      return info && self(p).audioPortInfo(index, isInput, *info);
    },
};

// Works like the audio-port table: a null info pointer is refused here, and the count and range
// checks happen in the instance.
const PluginNotePorts kNotePorts = {
    [](const Plugin* p, bool isInput) { return self(p).notePortCount(isInput); },
    [](const Plugin* p, uint32_t index, bool isInput, NotePortInfo* info) {
      return info && self(p).notePortInfo(index, isInput, *info);
    },
};

// Each entry rejects null out-pointers before forwarding, so the instance methods can write
// through references without checking.
const PluginParams kParams = {
    [](const Plugin* p) { return self(p).paramCount(); },
    [](const Plugin* p, uint32_t index, ParamInfo* info) {
      return info && self(p).paramInfo(index, *info);
    },
    [](const Plugin* p, Id id, double* value) { return value && self(p).paramValue(id, *value); },
    [](const Plugin* p, Id id, double value, char* buffer, uint32_t capacity) {
      // The capacity test here keeps paramText from formatting text that copyText would then throw
      // away.
      return buffer && capacity > 0 && self(p).paramText(id, value, buffer, capacity);
    },
    [](const Plugin* p, Id id, const char* text, double* value) {
      return text && value && self(p).paramFromText(id, text, *value);
    },
    [](const Plugin* p, const InputEvents* in, const OutputEvents* out) { self(p).flush(in, out); },
};

// The host's save and load reach saveState and loadState directly, with no per-context handling.
const PluginState kState = {
    [](const Plugin* p, const OStream* stream) { return self(p).saveState(stream); },
    [](const Plugin* p, const IStream* stream) { return self(p).loadState(stream); },
};

// Every context saves and loads the same: a preset, a duplicate and a
// project all carry the whole sound.
const PluginStateContext kStateContext = {
    [](const Plugin* p, const OStream* stream, uint32_t) { return self(p).saveState(stream); },
    [](const Plugin* p, const IStream* stream, uint32_t) { return self(p).loadState(stream); },
};

// A negative latency from the processor is clamped to 0 before the cast to the unsigned host
// value, so -5 reports 0 rather than a huge count.
const PluginLatency kLatency = {
    [](const Plugin* p) {
      return static_cast<uint32_t>(std::max(self(p).processor().GetLatency(), 0));
    },
};

// Forwards to tailSamples, which turns the class's tail in seconds into a sample count at the
// current rate.
const PluginTail kTail = {
    [](const Plugin* p) { return self(p).tailSamples(); },
};

// The first entry answers false for every instance; the second passes the mode to setRenderMode,
// which accepts only realtime and offline.
const PluginRender kRender = {
    [](const Plugin*) { return false; },
    [](const Plugin* p, int32_t mode) { return self(p).setRenderMode(mode); },
};

// A null info pointer answers false; voiceInfo also answers false when the class supplies no
// voiceCount callback.
const PluginVoiceInfo kVoiceInfo = {
    [](const Plugin* p, VoiceInfo* info) { return info && self(p).voiceInfo(*info); },
};

// This one table serves both the standard and the compat remote-controls ids (see extension).
const PluginRemoteControls kRemoteControls = {
    [](const Plugin* p) { return self(p).remotePageCount(); },
    [](const Plugin* p, uint32_t index, RemoteControlsPage* page) {
      return page && self(p).remotePage(index, *page);
    },
};

// Forwards the kind, location and key unchanged to loadPreset.
const PluginPresetLoad kPresetLoad = {
    [](const Plugin* p, uint32_t kind, const char* location, const char* key) {
      return self(p).loadPreset(kind, location, key);
    },
};

// The GUI table is handed out only when the processor has a UI (see extension); its entries
// forward to the methods in plugin_clap.gui.cpp.
const PluginGui kGui = {
    [](const Plugin* p, const char* api, bool floating) {
      return self(p).guiApiSupported(api, floating);
    },
    [](const Plugin*, const char** api, bool* floating) {
      // The preferred-API entry always names X11, embedded, after rejecting null out-pointers.
      if (!api || !floating) return false;
      *api = kWindowApiX11;
      *floating = false;
      return true;
    },
    [](const Plugin* p, const char* api, bool floating) {
      return self(p).guiCreate(api, floating);
    },
    [](const Plugin* p) { self(p).guiDestroy(); },
    [](const Plugin* p, double scale) { return self(p).guiSetScale(scale); },
    [](const Plugin* p, uint32_t* width, uint32_t* height) {
      // Null size pointers answer false; guiSize also fails when the editor reports a non-positive
      // size.
      return width && height && self(p).guiSize(*width, *height);
    },
    [](const Plugin*) { return true; },
    [](const Plugin* p, GuiResizeHints* hints) { return hints && self(p).guiResizeHints(*hints); },
    [](const Plugin* p, uint32_t* width, uint32_t* height) {
      // The host's proposed size is rewritten in place to the nearest size the editor accepts.
      return width && height && self(p).guiAdjustSize(*width, *height);
    },
    [](const Plugin* p, uint32_t width, uint32_t height) {
      // Applies a size only once the editor has been created; guiSetSize refuses zero sizes.
      return self(p).guiSetSize(width, height);
    },
    [](const Plugin* p, const Window* window) { return self(p).guiSetParent(window); },
    // Embedded only: no floating window to be transient for, no title.
    [](const Plugin*, const Window*) { return false; },
    [](const Plugin*, const char*) {},
    // The embedded window shows and hides with its parent.
    [](const Plugin*) { return true; },
    [](const Plugin*) { return true; },
};

// Timer ids go to onTimer, which offers them to the editor's loop first and then to the idle loop.
const PluginTimerSupport kTimerSupport = {
    [](const Plugin* p, Id timerId) { self(p).onTimer(timerId); },
};

// Descriptor events go to onFd, which hands them only to the editor's loop.
const PluginPosixFdSupport kFdSupport = {
    [](const Plugin* p, int fd, uint32_t flags) { self(p).onFd(fd, flags); },
};

} // namespace

// ---------------------------------------------------------------- creation

const Plugin* PluginClap::create(const PluginClass& plugin, const Host* host) {
  // Refuses with a null result when the host is missing, its version does not match, or the class
  // has no factory, so the host sees a failed creation.
  if (!host || !versionIsCompatible(host->clapVersion) || !plugin.create) return nullptr;
  // The processor comes from the class's factory; a null result fails creation before any instance
  // exists.
  PluginProcessor* plug = plugin.create();
  if (!plug) return nullptr;
  // The instance is heap-allocated and owns itself until destroy runs delete this.
  auto* instance = new PluginClap(plugin, host, plug);
  return instance->plugin();
}

// Fills the plugin_ struct the host calls through; each lambda routes through self, which relies
// on pluginData being set to this.
PluginClap::PluginClap(const PluginClass& plugin, const Host* host, PluginProcessor* plug)
    : class_(plugin), host_(host), plug_(plug) {
  plugin_.desc = plugin.descriptor;
  plugin_.pluginData = this;
  plugin_.init = [](const Plugin* p) { return self(p).init(); };
  plugin_.destroy = [](const Plugin* p) { self(p).destroy(); };
  plugin_.activate = [](const Plugin* p, double rate, uint32_t minFrames, uint32_t maxFrames) {
    return self(p).activate(rate, minFrames, maxFrames);
  };
  plugin_.deactivate = [](const Plugin* p) { self(p).deactivate(); };
  plugin_.startProcessing = [](const Plugin* p) { return self(p).startProcessing(); };
  plugin_.stopProcessing = [](const Plugin* p) { self(p).stopProcessing(); };
  plugin_.reset = [](const Plugin* p) { self(p).reset(); };
  plugin_.process = [](const Plugin* p, const Process* process) {
    // A null process pointer returns an error status without reaching the instance.
    return process ? self(p).process(*process) : int32_t{kProcessError};
  };
  plugin_.getExtension = [](const Plugin* p, const char* id) { return self(p).extension(id); };
  plugin_.onMainThread = [](const Plugin* p) { self(p).onMainThread(); };
  // Links the processor back to this instance so it can post edits and resize requests; the
  // destructor clears the link again.
  plug_->SetHostLink(this);
}

// Clearing the link keeps the processor from calling into a freed instance.
PluginClap::~PluginClap() {
  plug_->SetHostLink(nullptr);
}

bool PluginClap::init() {
  // A second init only logs and reports success; it does not query the host's extensions again.
  if (initialized_) {
    log(kLogHostMisbehaving, "Halvora: init was called twice");
    return true;
  }
  HostCall call(*this);
  hostLog_ = hostExtension<HostLog>(kExtLog);
  hostParams_ = hostExtension<HostParams>(kExtParams);
  hostState_ = hostExtension<HostState>(kExtState);
  hostGui_ = hostExtension<HostGui>(kExtGui);
  hostTimers_ = hostExtension<HostTimerSupport>(kExtTimerSupport);
  hostFds_ = hostExtension<HostPosixFdSupport>(kExtPosixFdSupport);
  hostThreads_ = hostExtension<HostThreadCheck>(kExtThreadCheck);
  hostPresetLoad_ = hostExtension<HostPresetLoad>(kExtPresetLoad);
  // When the standard preset-load id is missing, the compat id is tried.
  if (!hostPresetLoad_) hostPresetLoad_ = hostExtension<HostPresetLoad>(kExtPresetLoadCompat);

  // One output slot per processor output channel, at least one, so a processor with zero channels
  // still gets a valid array; inputs always get a single slot.
  outputPtrs_.assign(static_cast<size_t>(std::max(plug_->NChannels(kOutput), 1)), nullptr);
  inputPtrs_.assign(1, nullptr);
  plug_->SetChannelsConnected(kOutput, true);
  // A host with no name is passed as an empty string.
  plug_->SetHost(host_->name ? host_->name : "", 0);
  plug_->OnParamReset(kReset);

  // The idle tick: MIDI and recalls for the editor, and what waits for the
  // host. Hosts without timers get it at their main-thread calls.
  idleLoop_ = std::make_unique<HostMainLoop>(host_, hostTimers_, hostFds_);
  // Every kIdleTickMilliseconds the loop runs serviceMainThread, which ticks the processor and
  // delivers pending edits.
  idleLoop_->AddTimer(PluginAPIBase::kIdleTickMilliseconds, [this] { serviceMainThread(); });
  // This is set last: deliver and serviceMainThread do nothing until init completes, but their due
  // flags stay set, so edits posted earlier go out later.
  initialized_ = true;
  return true;
}

// The order matters: the editor closes first, processing stops, and the idle loop's registrations
// are undone, all before delete this; after that line no member may be touched.
void PluginClap::destroy() {
  guiDestroy();
  if (active_) deactivate();
  idleLoop_.reset();
  delete this;
}

bool PluginClap::activate(double sampleRate, uint32_t minFrames, uint32_t maxFrames) {
  HostCall call(*this);
  // Refuses both activation before init and a second activation, and logs which case occurred.
  if (!initialized_ || active_) {
    log(kLogHostMisbehaving,
        initialized_ ? "Halvora: activate while already active" : "Halvora: activate before init");
    return false;
  }
  (void)minFrames;
  // Block sizes of 0, or above INT32_MAX, are refused because maxFrames is cast to int for
  // SetupProcessing; a failed setup also refuses activation.
  if (maxFrames == 0 || maxFrames > static_cast<uint32_t>(INT32_MAX) ||
      !plug_->SetupProcessing(64, sampleRate, static_cast<int>(maxFrames))) {
    log(kLogError, "Halvora: cannot run at this sample rate or block size");
    return false;
  }
  // A render mode set before activation is applied here.
  plug_->SetRenderingOffline(offline_);
  plug_->SetActive(true);
  active_ = true;
  return true;
}

void PluginClap::deactivate() {
  HostCall call(*this);
  // Repeated deactivation does nothing; processing stops in the processor before it is marked
  // inactive.
  if (!active_) return;
  plug_->SetProcessing(false);
  plug_->SetActive(false);
  active_ = false;
}

bool PluginClap::startProcessing() {
  // Processing can start only while active.
  if (!active_) return false;
  // This release store pairs with the acquire load in deliver, which checks whether the audio
  // thread will carry the edits.
  processing_.store(true, std::memory_order_release);
  return true;
}

void PluginClap::stopProcessing() {
  processing_.store(false, std::memory_order_release);
}

void PluginClap::reset() {
  // Does nothing while inactive.
  if (active_) plug_->SetProcessing(false);
}

const void* PluginClap::extension(const char* id) const {
  // A null id, or any id missing from the table, gives null.
  if (!id) return nullptr;
  struct Entry {
    const char* id;
    const void* table;
  };
  // The GUI entry is null when the processor has no UI, so a host asking for that id gets nothing;
  // both compat ids map to the same tables as their standard ids.
  const Entry entries[] = {
      {kExtAudioPorts, &kAudioPorts},
      {kExtNotePorts, &kNotePorts},
      {kExtParams, &kParams},
      {kExtState, &kState},
      {kExtStateContext, &kStateContext},
      {kExtLatency, &kLatency},
      {kExtTail, &kTail},
      {kExtRender, &kRender},
      {kExtVoiceInfo, &kVoiceInfo},
      {kExtRemoteControls, &kRemoteControls},
      {kExtRemoteControlsCompat, &kRemoteControls},
      {kExtPresetLoad, &kPresetLoad},
      {kExtPresetLoadCompat, &kPresetLoad},
      {kExtGui, plug_->HasUI() ? &kGui : nullptr},
      {kExtTimerSupport, &kTimerSupport},
      {kExtPosixFdSupport, &kFdSupport},
  };
  // The scan is linear by strcmp, and the first match wins.
  for (const Entry& entry : entries)
    if (std::strcmp(entry.id, id) == 0) return entry.table;
  return nullptr;
}

void PluginClap::onMainThread() {
  HostCall call(*this);
  serviceMainThread();
}

void PluginClap::log(int32_t severity, const char* message) const {
  // Messages are dropped when the host offers no log extension.
  if (hostLog_ && hostLog_->log) hostLog_->log(host_, severity, message);
}

void PluginClap::checkMainThread() {
  // The problem is reported at most once per instance, and never when the host offers no thread
  // check.
  if (wrongThreadLogged_ || !hostThreads_ || !hostThreads_->isMainThread) return;
  if (hostThreads_->isMainThread(host_)) return;
  wrongThreadLogged_ = true;
  log(kLogHostMisbehaving, "Halvora: the host made a main-thread call from another thread");
}

// ---------------------------------------------------------------- ports

uint32_t PluginClap::audioPortCount(bool isInput) const {
  // There are no inputs; outputs are stereo pairs, so the count is channels divided by two with an
  // odd last channel dropped (5 channels give 2 ports).
  return isInput ? 0u : static_cast<uint32_t>(plug_->NChannels(kOutput) / 2);
}

bool PluginClap::audioPortInfo(uint32_t index, bool isInput, AudioPortInfo& info) const {
  // Any input, or any index past the output count, is refused; the port id equals its index.
  if (isInput || index >= audioPortCount(false)) return false;
  info = {};
  info.id = index;
  // "Total L" names the pair "Total".
  std::string name = plug_->GetChannel(kOutput, static_cast<int>(index * 2))->mLabel.Str();
  // The length test leaves a label of exactly " L" as it is rather than emptying it.
  if (name.size() > 2 && name.ends_with(" L")) name.resize(name.size() - 2);
  copyText(info.name, sizeof info.name, name.c_str());
  // Every port claims 64-bit support, and only port 0 is marked main.
  info.flags = kAudioPortSupports64Bits | (index == 0 ? kAudioPortIsMain : 0u);
  info.channelCount = 2;
  info.portType = kPortStereo;
  info.inPlacePair = kInvalidId;
  return true;
}

uint32_t PluginClap::notePortCount(bool isInput) const {
  // At most one port in each direction, depending on the processor's MIDI input and output flags.
  return isInput ? (plug_->DoesMIDIIn() ? 1u : 0u) : (plug_->DoesMIDIOut() ? 1u : 0u);
}

bool PluginClap::notePortInfo(uint32_t index, bool isInput, NotePortInfo& info) const {
  // This range check also covers a direction with no port, where the count is zero.
  if (index >= notePortCount(isInput)) return false;
  info = {};
  info.id = 0;
  if (isInput) {
    // The input accepts both dialects and prefers CLAP; the output speaks MIDI only.
    info.supportedDialects = kNoteDialectClap | kNoteDialectMidi;
    info.preferredDialect = kNoteDialectClap;
    copyText(info.name, sizeof info.name, "MIDI Input");
  } else {
    info.supportedDialects = kNoteDialectMidi;
    info.preferredDialect = kNoteDialectMidi;
    copyText(info.name, sizeof info.name, "MIDI Thru");
  }
  return true;
}

// ---------------------------------------------------------------- parameters

uint32_t PluginClap::paramCount() const {
  return static_cast<uint32_t>(plug_->NParams());
}

bool PluginClap::paramInfo(uint32_t index, ParamInfo& info) const {
  const IParam* param = plug_->GetParam(static_cast<int>(index));
  // Both tests must pass; a parameter's id is its index.
  if (!param || index >= paramCount()) return false;
  info = {};
  info.id = index;
  if (param->GetCanAutomate()) info.flags |= kParamIsAutomatable;
  // Any non-double type is stepped, and enums are also marked enum; an int parameter is stepped
  // but not an enum.
  if (param->Type() != IParam::kTypeDouble) info.flags |= kParamIsStepped;
  if (param->Type() == IParam::kTypeEnum) info.flags |= kParamIsEnum;
  info.cookie = nullptr;
  copyText(info.name, sizeof info.name, param->GetName());
  copyText(info.module, sizeof info.module, param->GetGroup());
  info.minValue = param->GetMin();
  info.maxValue = param->GetMax();
  info.defaultValue = param->GetDefault();
  return true;
}

bool PluginClap::paramValue(Id id, double& value) const {
  const IParam* param = plug_->GetParam(static_cast<int>(id));
  if (!param || id >= paramCount()) return false;
  // This is the plain value, not the normalized one.
  value = param->Value();
  return true;
}

bool PluginClap::paramText(Id id, double value, char* buffer, uint32_t capacity) const {
  const IParam* param = plug_->GetParam(static_cast<int>(id));
  // NaN and infinite values are refused before formatting.
  if (!param || id >= paramCount() || !std::isfinite(value)) return false;
  BoundedString text;
  // The formatter takes a normalized value, so the plain value goes through Constrain and
  // ToNormalized first.
  hostParamText(*param, param->ToNormalized(param->Constrain(value)), text);
  copyText(buffer, capacity, text.Get());
  return true;
}

bool PluginClap::paramFromText(Id id, const char* text, double& value) const {
  const IParam* param = plug_->GetParam(static_cast<int>(id));
  if (!param || id >= paramCount()) return false;
  double normalized = 0.0;
  // On a parse failure the caller's value is left untouched.
  if (!hostParamFromText(*param, text, normalized)) return false;
  // The parsed normalized value is converted back to the plain range the host works in.
  value = param->FromNormalized(normalized);
  return true;
}

// ---------------------------------------------------------------- state

namespace {

bool writeAll(const OStream* stream, const uint8_t* data, uint64_t size) {
  // Partial writes are retried: 10000 bytes written as 4096 then 5904 succeed, while a write of
  // zero, a negative result, or more than was asked fails the save.
  while (size > 0) {
    const int64_t written = stream->write(stream, data, size);
    if (written <= 0 || static_cast<uint64_t>(written) > size) return false;
    data += written;
    size -= static_cast<uint64_t>(written);
  }
  return true;
}

} // namespace

bool PluginClap::saveState(const OStream* stream) {
  HostCall call(*this);
  if (!stream || !stream->write) return false;
  IByteChunk chunk;
  // The bypass flag is serialized with the processor's state.
  if (!SerializeHostState(*plug_, plug_->GetBypassed(), chunk)) {
    log(kLogError, "Halvora: the settings could not be saved");
    return false;
  }
  return writeAll(stream, chunk.GetData(), static_cast<uint64_t>(chunk.Size()));
}

bool PluginClap::loadState(const IStream* stream) {
  HostCall call(*this);
  if (!stream || !stream->read) return false;
  std::vector<uint8_t> bytes;
  uint8_t buffer[4096];
  // The state is read in 4096-byte pieces until read returns 0; nothing is restored until the
  // whole stream has been read within kMaxStateBytes.
  for (;;) {
    const int64_t read = stream->read(stream, buffer, sizeof buffer);
    if (read == 0) break;
    if (read < 0 || static_cast<uint64_t>(read) > sizeof buffer ||
        bytes.size() + static_cast<uint64_t>(read) > kMaxStateBytes) {
      log(kLogError, "Halvora: the saved settings could not be read; keeping the current sound");
      return false;
    }
    bytes.insert(bytes.end(), buffer, buffer + read);
  }
  // An empty stream counts as damaged and is refused.
  if (bytes.empty() || !RestoreHostState(*plug_, bytes.data(), bytes.size())) {
    log(kLogError, "Halvora: the saved settings are damaged or cut short; keeping the current "
                   "sound");
    return false;
  }
  return true;
}

// ---------------------------------------------------------------- small extensions

uint32_t PluginClap::tailSamples() const {
  // Without a class tail callback the tail is 0.
  if (!class_.tailSeconds) return 0;
  const double samples = class_.tailSeconds(*plug_) * plug_->GetSampleRate();
  if (!std::isfinite(samples) || samples <= 0.0) return 0;
  // The result is rounded up and capped: 1.5 s at 48000 Hz gives 72000, and 0.00001 s at 44100 Hz
  // gives 1.
  return static_cast<uint32_t>(std::min(std::ceil(samples), double{INT32_MAX}));
}

bool PluginClap::setRenderMode(int32_t mode) {
  HostCall call(*this);
  // An unknown mode is refused and leaves offline_ unchanged.
  if (mode != kRenderRealtime && mode != kRenderOffline) return false;
  // The mode is stored so that activate applies it again.
  offline_ = mode == kRenderOffline;
  plug_->SetRenderingOffline(offline_);
  return true;
}

bool PluginClap::voiceInfo(VoiceInfo& info) const {
  if (!class_.voiceCount) return false;
  info.voiceCount = class_.voiceCount(*plug_);
  // The capacity is never below the current count: a capacity of 8 with 12 voices reports 12.
  info.voiceCapacity = std::max(class_.voiceCapacity, info.voiceCount);
  info.flags = kVoiceInfoSupportsOverlappingNotes;
  return true;
}

uint32_t PluginClap::remotePageCount() const {
  return static_cast<uint32_t>(class_.remotePages.size());
}

bool PluginClap::remotePage(uint32_t index, RemoteControlsPage& page) const {
  // The page id is the index into the class's page list.
  if (index >= remotePageCount()) return false;
  const RemotePage& source = class_.remotePages[index];
  page = {};
  copyText(page.sectionName, sizeof page.sectionName, source.section);
  page.pageId = index;
  copyText(page.pageName, sizeof page.pageName, source.name);
  for (uint32_t i = 0; i < kRemoteControlsCount; ++i) {
    const int param = source.params[i];
    // Slots outside 0 to NParams-1 become kInvalidId.
    page.paramIds[i] = param >= 0 && param < plug_->NParams() ? static_cast<Id>(param) : kInvalidId;
  }
  page.isForPreset = false;
  return true;
}

// ---------------------------------------------------------------- outbox

void PluginClap::postEdit(const HostEdit& edit) {
  // When Push refuses, the edit is only logged, but the flags are still set so the host is
  // prompted.
  if (!edits_.Push(edit)) log(kLogWarning, "Halvora: too many edits wait for the host");
  flushDue_ = true;
  dirtyDue_ = true;
  deliver();
}

void PluginClap::BeginInformHostOfParamChange(int paramIdx) {
  // Indices out of range are ignored without queuing anything.
  if (paramIdx < 0 || paramIdx >= plug_->NParams()) return;
  postEdit({kEventParamGestureBegin, 0, static_cast<Id>(paramIdx), 0.0});
}

void PluginClap::InformHostOfParamChange(int paramIdx, double normalized) {
  const IParam* param = plug_->GetParam(paramIdx);
  // The range check here rests on GetParam returning null; the host receives a plain value, not a
  // normalized one.
  if (!param) return;
  postEdit({kEventParamValue, 0, static_cast<Id>(paramIdx), param->FromNormalized(normalized)});
}

void PluginClap::EndInformHostOfParamChange(int paramIdx) {
  if (paramIdx < 0 || paramIdx >= plug_->NParams()) return;
  postEdit({kEventParamGestureEnd, 0, static_cast<Id>(paramIdx), 0.0});
}

void PluginClap::ParameterValuesChanged() {
  // Asks the host to re-read all values and mark the project changed.
  rescanValuesDue_ = true;
  dirtyDue_ = true;
  deliver();
}

void PluginClap::ReleaseHostCalls() {
  // The depth never goes below zero; whatever was held back is delivered now.
  if (holdDepth_ > 0) --holdDepth_;
  deliver();
}

// What waits goes out, unless a host call or a lock of ours is in progress.
void PluginClap::deliver() {
  // Each due flag stays set while delivery is deferred, so nothing is lost, and each is cleared
  // before its host call.
  if (hostCallDepth_ > 0 || holdDepth_ > 0 || !initialized_) return;
  if (rescanValuesDue_) {
    rescanValuesDue_ = false;
    if (hostParams_ && hostParams_->rescan) hostParams_->rescan(host_, kParamRescanValues);
  }
  if (flushDue_) {
    // The flag is cleared even while processing, because the next block carries the edits instead
    // of a flush request.
    flushDue_ = false;
    // While processing, the next block carries the edits.
    if (!processing_.load(std::memory_order_acquire) && hostParams_ && hostParams_->requestFlush)
      hostParams_->requestFlush(host_);
  }
  if (dirtyDue_) {
    dirtyDue_ = false;
    if (hostState_ && hostState_->markDirty) hostState_->markDirty(host_);
  }
}

void PluginClap::endOfHostCall() {
  // The processor is ticked here only when the idle loop has no timer registered, so hosts without
  // timers still get the tick at their calls.
  if (initialized_ && (!idleLoop_ || idleLoop_->size() == 0)) plug_->OnIdleTick();
  deliver();
}

void PluginClap::serviceMainThread() {
  // Does nothing before init completes.
  if (!initialized_) return;
  plug_->OnIdleTick();
  deliver();
}

int PluginClap::hostRegistrations() const {
  // Counts the registrations held by the idle loop and the editor's loop together.
  return (idleLoop_ ? idleLoop_->size() : 0) + (guiLoop_ ? guiLoop_->size() : 0);
}

void PluginClap::onTimer(Id timerId) {
  HostCall call(*this);
  // The editor's loop gets first claim on a timer id; the idle loop sees only the ids it leaves.
  if (guiLoop_ && guiLoop_->dispatchTimer(timerId)) return;
  if (idleLoop_) idleLoop_->dispatchTimer(timerId);
}

void PluginClap::onFd(int fd, uint32_t) {
  HostCall call(*this);
  // The event flags are ignored, and descriptors go only to the editor's loop.
  if (guiLoop_) guiLoop_->dispatchFd(fd);
}

} // namespace qm::clap
