/*
 * Implements the set-up and tear-down, buses and host state of the binding's component side.
 * initialize builds the audio and event buses and the parameters, sizes the channel pointer
 * arrays, identifies the host and starts an idle timer on the context's run loop if it offers one;
 * terminate undoes these steps and closes any open editor first. serviceMainThread is the
 * main-thread tick. It runs from the idle timer or from host calls, and it passes on the
 * processor's idle work, a due values announcement, the outbox and the view's pending resize. Host
 * state is the processor's chunk followed by a bypass word.
 */
#include "framework/vst3/plugin_vst3.h"

#include <cstdio>

#include "framework/vst3/plugin_view.h"
#include "framework/vst3/utf16.h"
#include "framework/vst3/vst3_midi.h"
#include "framework/vst3/vst3_streams.h"
#include "pluginterfaces/base/ibstream.h"
#include "pluginterfaces/vst/ivsthostapplication.h"
#include "pluginterfaces/vst/vstspeaker.h"

namespace qm {

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

// String128 holds 128 UTF-16 units; the UTF-8 buffer gives each unit up to 4 bytes.
constexpr int kHostNameUnits = 128;

SpeakerArrangement arrangementFor(int channels) {
  switch (channels) {
  case 1:
    return SpeakerArr::kMono;
  case 2:
  case IOConfig::kWildcard:
    return SpeakerArr::kStereo;
  default:
    // Other counts become a mask of the lowest speaker bits, e.g. 3 channels give (1 << 3) - 1 =
    // 7. Counts of zero or less, or 64 and above, give the empty arrangement.
    return channels > 0 && channels < 64 ? (SpeakerArrangement{1} << channels) - 1 : 0;
  }
}

// "Input"/"Output" for a single bus, "Main"/"Aux" for two inputs, otherwise
// numbered from 0.
std::string busName(ERoute dir, int idx, int nBuses) {
  const char* side = dir == kInput ? "Input" : "Output";
  if (nBuses == 1) return side;
  if (dir == kInput && nBuses == 2) return idx == 0 ? "Main" : "Aux";
  char name[32];
  // Three output buses give "Output 0", "Output 1" and "Output 2".
  std::snprintf(name, sizeof name, "%s %i", side, idx);
  return name;
}

} // namespace

PluginVST3::PluginVST3(PluginProcessor* plug) : plug_(plug) {
  // The processor reaches the binding's IHostLink methods through this link.
  plug_->SetHostLink(this);
}

PluginVST3::~PluginVST3() {
  // terminate tolerates a second call, because each step checks or clears what it releases; this
  // call covers hosts that never call terminate themselves.
  terminate();
  plug_->SetHostLink(nullptr);
}

// ---------------------------------------------------------------- FUnknown

bool PluginVST3::answerBase(const TUID iid, void** obj) {
  // IComponent and IEditController both derive from IPluginBase, so the pointer is taken through
  // IComponent to make it unambiguous.
  if (!FUnknownPrivate::iidEqual(iid, IPluginBase::iid)) return false;
  *obj = static_cast<IComponent*>(this);
  return true;
}

// ---------------------------------------------------------------- set-up

tresult PLUGIN_API PluginVST3::initialize(FUnknown* context) {
  // Component and controller are one object: the second call (hosts make
  // it on the controller interface) finds everything in place.
  if (hostContext_) return context == hostContext_ ? kResultOk : kResultFalse;
  if (!context) return kInvalidArgument;
  hostContext_ = context;
  hostContext_->addRef();

  int configIdx = -1;
  // configIdx receives the config MaxNBuses picks for outputs. If GetIOConfig then gives null, no
  // audio buses are built.
  plug_->MaxNBuses(kOutput, &configIdx);
  buildAudioBuses(configIdx);
  buildEventBuses();
  buildUnitsAndParameters();

  const int nIn = plug_->NChannels(kInput);
  const int nOut = plug_->NChannels(kOutput);
  // Each array keeps at least one entry, even for a processor with no channels on that side.
  inputPtrs_.assign(static_cast<size_t>(std::max(nIn, 1)), nullptr);
  outputPtrs_.assign(static_cast<size_t>(std::max(nOut, 1)), nullptr);
  outputs32_.assign(static_cast<size_t>(std::max(nOut, 1)), nullptr);

  // Only an unknown host is asked for its name; a known one goes straight to OnHostIdentified.
  if (plug_->GetHost() == kHostUninit) {
    identifyHost(context);
  } else {
    plug_->OnHostIdentified();
  }
  plug_->OnParamReset(kReset);
  // The host-side copies start from the values the start-up program set,
  // not from the defaults.
  plug_->OnRestoreState();

  // Linux hosts may offer their run loop on the context as well as on the
  // view's frame; with it, the main-thread work need not wait for a call.
  if (context->queryInterface(Linux::IRunLoop::iid, reinterpret_cast<void**>(&contextRunLoop_)) !=
      kResultOk) {
    // A failed query may leave the out-pointer unset, so it is cleared.
    contextRunLoop_ = nullptr;
  }
  if (contextRunLoop_) startIdleTimer(contextRunLoop_);
  return kResultOk;
}

tresult PLUGIN_API PluginVST3::terminate() {
  // A host that terminates with the editor still open: it closes first.
  if (plugView_) plugView_->detachFromBinding();
  // The last chance to tell the host what it has not heard yet.
  if (hostContext_) serviceMainThread();
  // The timer stops only after the final service, so that service still reaches the host.
  stopIdleTimer();
  if (contextRunLoop_) {
    contextRunLoop_->release();
    contextRunLoop_ = nullptr;
  }
  audioInputs_.clear();
  audioOutputs_.clear();
  eventInputs_.clear();
  eventOutputs_.clear();
  units_.clear();
  params_.clear();
  // Releases both component handlers and cancels any pending values announcement.
  setComponentHandler(nullptr);
  if (hostContext_) {
    hostContext_->release();
    hostContext_ = nullptr;
  }
  return kResultOk;
}

void PluginVST3::identifyHost(FUnknown* context) {
  IHostApplication* app = nullptr;
  char name[kHostNameUnits * 4] = {};
  if (context->queryInterface(IHostApplication::iid, reinterpret_cast<void**>(&app)) == kResultOk &&
      app) {
    String128 text{};
    if (app->getName(text) == kResultOk) {
      // Forces termination in case the host filled all 128 units.
      text[kHostNameUnits - 1] = 0;
      vst3::copyToUtf8(text, kHostNameUnits, name, sizeof name);
    }
    app->release();
  }
  // Without a host application interface, or if getName fails, the host is set with an empty name.
  plug_->SetHost(name, 0);
}

void PluginVST3::startIdleTimer(Linux::IRunLoop* runLoop) {
  // Any earlier timer is dropped first, so at most one idle tick is ever registered.
  stopIdleTimer();
  if (!runLoop) return;
  idleLoop_ = std::make_unique<vst3::HostMainLoop>(runLoop);
  if (idleLoop_->AddTimer(PluginAPIBase::kIdleTickMilliseconds, [this] { serviceMainThread(); }) ==
      0) {
    // A zero id means the timer was not added; no tick runs until another run loop is offered.
    idleLoop_.reset();
  }
}

void PluginVST3::stopIdleTimer() {
  idleLoop_.reset();
}

void PluginVST3::useRunLoop(Linux::IRunLoop* runLoop) {
  // The editor's loop is used while it is open, and the context's loop after it closes. If neither
  // exists, no timer runs.
  startIdleTimer(runLoop ? runLoop : contextRunLoop_);
}

void PluginVST3::serviceMainThread() {
  // servicing_ stops reentry when idle work or a flush calls the host and the host calls back into
  // a method that services. mayCallHost keeps the tick out of calls the host is still inside.
  if (servicing_ || !outbox_.mayCallHost()) return;
  servicing_ = true;
  plug_->OnIdleTick();
  // Set to due by setComponentHandler or by the last getParameterInfo, and sent only once.
  if (valuesAnnouncement_ == ValuesAnnouncement::due) {
    valuesAnnouncement_ = ValuesAnnouncement::none;
    outbox_.postRestart(kParamValuesChanged);
  }
  outbox_.flush();
  // The resize goes last, so the host sees the flushed edits before the frame is asked.
  if (plugView_) plugView_->deliverResize();
  servicing_ = false;
}

void PluginVST3::viewOpened(vst3::PlugView* view) {
  // ResizeEditor and serviceMainThread consult plugView_, which is null while no editor is open.
  plugView_ = view;
  SetEditorView(view);
}

void PluginVST3::buildAudioBuses(int configIdx) {
  audioInputs_.clear();
  audioOutputs_.clear();
  const IOConfig* config = plug_->GetIOConfig(configIdx);
  if (!config) return;
  for (ERoute dir : {kInput, kOutput}) {
    std::vector<Bus>& list = dir == kInput ? audioInputs_ : audioOutputs_;
    const int nBuses = config->NBuses(dir);
    for (int i = 0; i < nBuses; ++i) {
      const int channels = config->buses[dir][static_cast<size_t>(i)];
      Bus bus;
      bus.name = busName(dir, i, nBuses);
      // Only the first bus in each direction is main and active by default.
      bus.type = i == 0 ? kMain : kAux;
      bus.arrangement = arrangementFor(channels);
      // The count comes from the arrangement, so a bus of 64 or more channels reports 0.
      bus.channels = SpeakerArr::getChannelCount(bus.arrangement);
      bus.defaultActive = i == 0;
      bus.active = bus.defaultActive;
      list.push_back(bus);
    }
  }
}

void PluginVST3::buildEventBuses() {
  eventInputs_.clear();
  eventOutputs_.clear();
  auto eventBus = [](const char* name) {
    Bus bus;
    bus.name = name;
    bus.type = kMain;
    bus.channels = 1;
    bus.defaultActive = true;
    bus.active = true;
    return bus;
  };
  if (plug_->DoesMIDIIn()) eventInputs_.push_back(eventBus("MIDI Input"));
  if (plug_->DoesMIDIOut()) eventOutputs_.push_back(eventBus("MIDI Output"));
}

// ---------------------------------------------------------------- IComponent

tresult PLUGIN_API PluginVST3::getControllerClassId(TUID) {
  return kNotImplemented;
}

tresult PLUGIN_API PluginVST3::setIoMode(IoMode) {
  return kNotImplemented;
}

// Other media types have no list, so getBusCount gives 0 and the bus calls give kInvalidArgument.
std::vector<PluginVST3::Bus>* PluginVST3::busList(MediaType type, BusDirection dir) {
  if (type == kAudio) return dir == Vst::kInput ? &audioInputs_ : &audioOutputs_;
  if (type == kEvent) return dir == Vst::kInput ? &eventInputs_ : &eventOutputs_;
  return nullptr;
}

int32 PLUGIN_API PluginVST3::getBusCount(MediaType type, BusDirection dir) {
  const std::vector<Bus>* list = busList(type, dir);
  return list ? static_cast<int32>(list->size()) : 0;
}

tresult PLUGIN_API PluginVST3::getBusInfo(MediaType type, BusDirection dir, int32 index,
                                          BusInfo& info) {
  const std::vector<Bus>* list = busList(type, dir);
  if (!list || index < 0 || index >= static_cast<int32>(list->size())) return kInvalidArgument;
  const Bus& bus = (*list)[static_cast<size_t>(index)];
  info.mediaType = type;
  info.direction = dir;
  info.channelCount = bus.channels;
  vst3::copyToUtf16(bus.name.c_str(), info.name, 128);
  info.busType = bus.type;
  info.flags = bus.defaultActive ? BusInfo::kDefaultActive : 0;
  return kResultOk;
}

tresult PLUGIN_API PluginVST3::getRoutingInfo(RoutingInfo&, RoutingInfo&) {
  return kNotImplemented;
}

tresult PLUGIN_API PluginVST3::activateBus(MediaType type, BusDirection dir, int32 index,
                                           TBool state) {
  std::vector<Bus>* list = busList(type, dir);
  if (!list || index < 0 || index >= static_cast<int32>(list->size())) return kInvalidArgument;
  (*list)[static_cast<size_t>(index)].active = state != 0;
  return kResultOk;
}

tresult PLUGIN_API PluginVST3::setActive(TBool state) {
  // Brackets the call, so anything the processor asks of the host meanwhile waits.
  HostCall call(*this);
  plug_->SetActive(state != 0);
  return kResultOk;
}

// ---------------------------------------------------------------- state

tresult PluginVST3::getComponentStateForHost(IBStream* stream) {
  // Edits still waiting reach the host before it takes the state.
  serviceMainThread();
  if (!stream) return kInvalidArgument;
  IByteChunk chunk;
  if (!SerializeHostState(*plug_, plug_->GetBypassed(), chunk)) return kResultFalse;
  return vst3::writeAll(stream, chunk.GetData(), chunk.Size()) ? kResultOk : kResultFalse;
}

tresult PluginVST3::setComponentStateFromHost(IBStream* stream) {
  HostCall call(*this);
  if (!stream) return kInvalidArgument;
  int64 start = 0;
  // The start position lets readBypassWord seek back. A failed tell, or a negative position,
  // counts as 0.
  if (stream->tell(&start) != kResultOk || start < 0) start = 0;

  IByteChunk chunk;
  // For this host, readAll is asked to keep reading after a failed read.
  const bool keepReadingOnFailure = plug_->GetHost() == kHostWaveLab;
  if (!vst3::readAll(stream, chunk, keepReadingOnFailure, kMaxStateBytes)) return kResultFalse;

  // pos is the chunk offset just past the processor's own state; a negative value means the state
  // could not be read.
  const int pos = plug_->UnserializeHostState(chunk, 0);
  int32 bypass = 0;
  // The parameters already applied stay; the host-side copies and the
  // editor are only refreshed for a complete state.
  if (pos < 0 || !readBypassWord(stream, start, pos, chunk, bypass)) return kResultFalse;

  if (vst3::HostParameter* param = params_.find(vst3::kBypassParamID)) {
    param->setNormalized(bypass != 0 ? 1.0 : 0.0);
  }
  // The instrument parameters' host-side copies and the editor.
  plug_->OnRestoreState();
  return kResultOk;
}

bool PluginVST3::readBypassWord(IBStream* stream, int64 start, int pos, const IByteChunk& chunk,
                                int32& bypass) {
  // Usually the word came in with the chunk; a stream that stopped early may
  // still hand it over after a seek.
  if (chunk.Get(&bypass, pos) >= 0) return true;
  int64 reached = 0;
  if (stream->seek(start + pos, IBStream::kIBSeekSet, &reached) != kResultOk) return false;
  int32 read = 0;
  return stream->read(&bypass, sizeof bypass, &read) == kResultOk && read == sizeof bypass;
}
// ---------------------------------------------------------------- connection point

tresult PLUGIN_API PluginVST3::connect(IConnectionPoint* other) {
  // Any non-null peer is accepted, and nothing is kept.
  return other ? kResultOk : kInvalidArgument;
}

tresult PLUGIN_API PluginVST3::disconnect(IConnectionPoint* other) {
  return other ? kResultOk : kInvalidArgument;
}

tresult PLUGIN_API PluginVST3::notify(IMessage* message) {
  // The binding sends no messages of its own, so every non-null message is declined with
  // kResultFalse.
  return message ? kResultFalse : kInvalidArgument;
}

} // namespace qm
