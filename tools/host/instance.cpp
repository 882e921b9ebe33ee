/*
 * Builds one plug-in instance from a loaded module and wraps every host call, so a failure comes
 * back as a Status sentence. create picks the first audio-module class. build then makes the host
 * application and component handler, creates and initialises the component, finds or creates the
 * edit controller and connects the two, activates default buses, and seeds the host's parameter
 * copy. Each flag build sets after a successful step tells the destructor which steps to undo, in
 * reverse. Processing follows the order setupProcessing, setActive(true), setProcessing(true), and
 * setActive(false) stops processing itself.
 */
#include "host/instance.h"

#include <cmath>
#include <cstring>

#include "host/tresult_text.h"
#include "host/utf16.h"
#include "pluginterfaces/vst/ivstmessage.h"
#include "pluginterfaces/vst/vstspeaker.h"

namespace vst3host {

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

// VST 3 fixed strings such as String128 hold 128 UTF-16 units. toUtf8 is given this bound so it
// never reads past the array.
constexpr std::size_t kString128 = 128;

// Querying FUnknown from each side gives the object's identity pointer, so two different
// interfaces of one object compare equal. A null on either side gives false.
bool isSameObject(FUnknown* a, FUnknown* b) {
  FUnknownPtr<FUnknown> ua(a);
  FUnknownPtr<FUnknown> ub(b);
  return ua && ub && ua.get() == ub.get();
}

} // namespace

// The module is shared, so it stays loaded while any instance created from it lives. A load
// failure's Status is passed through unchanged.
Result<std::unique_ptr<Instance>> Instance::load(const std::string& path, InstanceOptions options) {
  Result<std::shared_ptr<Module>> module = Module::load(path);
  if (!module) return module.status();
  return create(*module, std::move(options));
}

Result<std::unique_ptr<Instance>> Instance::create(std::shared_ptr<Module> module,
                                                   InstanceOptions options) {
  if (!module) return Status::fail("no module");
  // Only the first class of kAudioModuleClass is used. A module without one fails here with
  // firstClassOf's own status.
  Result<ClassInfo> info = module->firstClassOf(kAudioModuleClass);
  if (!info) return info.status();
  // Plain new is used because the constructor is private.
  std::unique_ptr<Instance> instance(new Instance());
  instance->module_ = std::move(module);
  instance->classInfo_ = *info;
  // On failure the destructor undoes whatever build got through.
  if (Status built = instance->build(options); !built) return built;
  return instance;
}

Status Instance::build(const InstanceOptions& options) {
  // The host application and handler exist before anything that receives them. The run loop is
  // offered before setHostContext and initialize, so the plug-in can find it at once.
  host_ = makeHostObject<HostApplication>(options.hostName);
  if (options.contextRunLoop) host_->offerRunLoop(options.contextRunLoop);
  handler_ = makeHostObject<ComponentHandler>();
  // With lockLikeArdour, the handler shares callLock_. A handler callback made while a wrapped
  // call holds the lock is then refused and recorded.
  if (options.lockLikeArdour) {
    callLock_ = std::make_shared<CallLock>();
    handler_->useCallLock(callLock_);
  }
  // Plug-ins may refuse a context; that only costs them the run loop.
  (void)module_->setHostContext(static_cast<IHostApplication*>(host_.get()));

  IPluginFactory* factory = module_->factory();
  void* object = nullptr;
  // The component is created by class id and asked directly for IComponent. owned adopts the
  // reference createInstance returned.
  tresult r = factory->createInstance(classInfo_.cid.data(), IComponent::iid, &object);
  if (r != kResultOk || object == nullptr) {
    return Status::fail(callFailed("creating component \"" + classInfo_.name + "\"", r));
  }
  component_ = owned(static_cast<IComponent*>(object));

  // componentInitialized_ is set only after success, so the destructor terminates only a component
  // that was initialised.
  r = component_->initialize(static_cast<IHostApplication*>(host_.get()));
  if (r != kResultOk) return Status::fail(callFailed("component initialize", r));
  componentInitialized_ = true;

  // The processor is the component object reached through a query. Without it, build fails and the
  // destructor terminates the component.
  processor_ = FUnknownPtr<IAudioProcessor>(component_);
  if (!processor_) return Status::fail("\"" + classInfo_.name + "\" has no IAudioProcessor");

  // A component that also answers IEditController is its own controller. No second object is
  // created, initialised or connected.
  if (FUnknownPtr<IEditController> same(component_); same) {
    controller_ = same;
    singleComponent_ = true;
  } else {
    TUID controllerId{};
    // A component with no controller class id is left without a controller. Parameter calls then
    // report that through needController.
    if (component_->getControllerClassId(controllerId) == kResultOk) {
      object = nullptr;
      r = factory->createInstance(controllerId, IEditController::iid, &object);
      if (r != kResultOk || object == nullptr) {
        return Status::fail(callFailed("creating the edit controller", r));
      }
      controller_ = owned(static_cast<IEditController*>(object));
      // Some plug-ins hand back their component here; treat it as single.
      if (isSameObject(controller_, component_)) {
        singleComponent_ = true;
      } else {
        r = controller_->initialize(static_cast<IHostApplication*>(host_.get()));
        if (r != kResultOk) return Status::fail(callFailed("controller initialize", r));
        controllerInitialized_ = true;
        FUnknownPtr<IConnectionPoint> componentPoint(component_);
        FUnknownPtr<IConnectionPoint> controllerPoint(controller_);
        // Connection is made in both directions, and only when both sides answer IConnectionPoint.
        // connected_ tells the destructor to disconnect them.
        if (componentPoint && controllerPoint) {
          componentPoint->connect(controllerPoint);
          controllerPoint->connect(componentPoint);
          connected_ = true;
        }
      }
    }
  }

  // Hosts turn on the buses the plug-in asks to start active.
  for (MediaType type : {kAudio, kEvent}) {
    for (BusDirection direction : {kInput, kOutput}) {
      for (const BusDescription& bus : buses(type, direction)) {
        if ((bus.flags & BusInfo::kDefaultActive) != 0) {
          // activateBus records each accepted bus in busActive_, so buses() reports it as active
          // afterwards. The first refusal aborts build.
          if (Status s = activateBus(type, direction, bus.index, true); !s) return s;
        }
      }
    }
  }

  if (controller_) {
    // handlerSet_ is set only after the plug-in accepts the handler, so the destructor clears only
    // a handler that was set.
    r = controller_->setComponentHandler(handler_.get());
    if (r != kResultOk) return Status::fail(callFailed("setComponentHandler", r));
    handlerSet_ = true;
    // Both queries may yield null. They are kept so later calls need not query again.
    midiMapping_ = FUnknownPtr<IMidiMapping>(controller_);
    unitInfo_ = FUnknownPtr<IUnitInfo>(controller_);
    // The controller starts from the component's state, as after loading a project.
    auto stream = makeHostObject<MemoryStream>();
    // The component writes its state into a fresh stream, which is rewound so the controller reads
    // from byte 0. A failing getState skips the hand-over, and setComponentState's result is
    // ignored.
    if (component_->getState(stream.get()) == kResultOk) {
      stream->seek(0, IBStream::kIBSeekSet, nullptr);
      controller_->setComponentState(stream.get());
    }
    // Defaults come from parameters(), which skips indices whose getParameterInfo fails. Those
    // parameters get no host value.
    for (const ParameterDescription& p : parameters()) hostValues_[p.id] = p.defaultNormalized;
    // Both callbacks capture this, so the destructor clears them before anything else. That way
    // the handler cannot call into a destroyed Instance.
    handler_->onPerformEdit([this](ParamID id, double value) { hostValues_[id] = value; });
    handler_->onRestart([this](int32 flags) {
      // Only a restart carrying kParamValuesChanged rereads values. It reads back just the ids
      // already in hostValues_ and adds none.
      if ((flags & kParamValuesChanged) == 0) return;
      for (auto& [id, value] : hostValues_) value = controller_->getParamNormalized(id);
    });
  }
  return Status::ok();
}

// Teardown reverses build, each step guarded by the flag build set after it succeeded. A partly
// built instance is therefore undone exactly as far as it got.
Instance::~Instance() {
  if (handler_) {
    handler_->onPerformEdit(nullptr);
    handler_->onRestart(nullptr);
  }
  // Processing stops before deactivation, and deactivation comes before the handler and
  // connections go.
  if (processing_) processor_->setProcessing(false);
  if (active_) component_->setActive(false);
  if (handlerSet_) controller_->setComponentHandler(nullptr);
  if (connected_) {
    FUnknownPtr<IConnectionPoint> componentPoint(component_);
    FUnknownPtr<IConnectionPoint> controllerPoint(controller_);
    // connected_ is set only when both queries succeeded in build, so both pointers are non-null
    // here.
    componentPoint->disconnect(controllerPoint);
    controllerPoint->disconnect(componentPoint);
  }
  if (controllerInitialized_) controller_->terminate();
  if (componentInitialized_) component_->terminate();
  // Interfaces are released controller side first, then processor and component, then the host
  // objects. All of them go before module_, which is destroyed last.
  unitInfo_ = nullptr;
  midiMapping_ = nullptr;
  controller_ = nullptr;
  processor_ = nullptr;
  component_ = nullptr;
  handler_ = nullptr;
  host_ = nullptr;
}

std::vector<std::string> Instance::callLockViolations() const {
  // Returns an empty list when lockLikeArdour was off and no lock exists.
  return callLock_ ? callLock_->violations() : std::vector<std::string>{};
}

Status Instance::needController(const char* call) const {
  if (controller_) return Status::ok();
  // This is the shared guard for controller calls. It names the failed call and the class in the
  // sentence.
  return Status::fail(std::string(call) + ": \"" + classInfo_.name + "\" has no edit controller");
}

// Buses ---------------------------------------------------------------------

std::vector<BusDescription> Instance::buses(MediaType type, BusDirection direction) const {
  std::vector<BusDescription> result;
  const int32 count = component_->getBusCount(type, direction);
  for (int32 i = 0; i < count; ++i) {
    BusInfo info{};
    // Indices whose getBusInfo fails are skipped, so the result can have gaps. Each bus keeps its
    // plug-in index in bus.index.
    if (component_->getBusInfo(type, direction, i, info) != kResultOk) continue;
    BusDescription bus;
    bus.index = i;
    bus.mediaType = type;
    bus.direction = direction;
    bus.name = toUtf8(info.name, kString128);
    bus.channelCount = info.channelCount;
    bus.busType = info.busType;
    bus.flags = info.flags;
    const auto known = busActive_.find({type, direction, i});
    // active reflects only this host's own activateBus calls, never a query of the plug-in. A bus
    // never touched reads false.
    bus.active = known != busActive_.end() && known->second;
    result.push_back(std::move(bus));
  }
  return result;
}

Status Instance::activateBus(MediaType type, BusDirection direction, int32 index, bool active) {
  // Checked against the live bus count, so a bad index fails without calling the plug-in.
  if (index < 0 || index >= component_->getBusCount(type, direction)) {
    return Status::fail("activateBus: no bus " + std::to_string(index));
  }
  const tresult r = component_->activateBus(type, direction, index, active);
  if (r != kResultOk)
    return Status::fail(callFailed("activateBus(" + std::to_string(index) + ")", r));
  // Recorded only after the plug-in accepted the change.
  busActive_[{type, direction, index}] = active;
  return Status::ok();
}

Status Instance::setBusArrangements(std::vector<SpeakerArrangement> inputs,
                                    std::vector<SpeakerArrangement> outputs) {
  if (active_) return Status::fail("setBusArrangements: the instance is active");
  // Empty vectors are passed as a null pointer with count 0.
  const tresult r = processor_->setBusArrangements(
      inputs.empty() ? nullptr : inputs.data(), static_cast<int32>(inputs.size()),
      outputs.empty() ? nullptr : outputs.data(), static_cast<int32>(outputs.size()));
  if (r != kResultOk) return Status::fail(callFailed("setBusArrangements", r));
  return Status::ok();
}

Result<SpeakerArrangement> Instance::busArrangement(BusDirection direction, int32 index) const {
  // On failure only the Status is returned; the arrangement is discarded.
  SpeakerArrangement arrangement = 0;
  const tresult r = processor_->getBusArrangement(direction, index, arrangement);
  if (r != kResultOk) return Status::fail(callFailed("getBusArrangement", r));
  return arrangement;
}

// Processing ----------------------------------------------------------------

bool Instance::canProcessSampleSize(SymbolicSampleSizes size) const {
  // Only kResultTrue counts as yes. kResultFalse and error codes both mean no.
  return processor_->canProcessSampleSize(size) == kResultTrue;
}

Status Instance::setupProcessing(const ProcessSettings& settings) {
  if (active_) return Status::fail("setupProcessing: the instance is active");
  // The negated comparison also rejects NaN, and isfinite rejects infinity. A rate of 0.0, -1 or
  // NaN, or a block size of 0, fails before the plug-in is called.
  if (!(settings.sampleRate > 0.0) || !std::isfinite(settings.sampleRate) ||
      settings.maxBlockSize <= 0) {
    return Status::fail("setupProcessing: sample rate and block size must be positive");
  }
  if (!canProcessSampleSize(settings.sampleSize)) {
    return Status::fail(std::string("\"") + classInfo_.name + "\" cannot process " +
                        (settings.sampleSize == kSample64 ? "64" : "32") + "-bit samples");
  }
  // Scope receives callLock_.get(), which is null unless lockLikeArdour was set.
  CallLock::Scope held(callLock_.get());
  ProcessSetup setup{settings.mode, settings.sampleSize, settings.maxBlockSize,
                     settings.sampleRate};
  const tresult r = processor_->setupProcessing(setup);
  if (r != kResultOk) return Status::fail(callFailed("setupProcessing", r));
  // settings_ and setUp_ change only on success, so a failed setup leaves the previous settings in
  // place.
  settings_ = settings;
  setUp_ = true;
  return Status::ok();
}

Status Instance::setActive(bool active) {
  // Asking for the current state is a no-op success. For example, setActive(false) on an inactive
  // instance never reaches the plug-in.
  if (active == active_) return Status::ok();
  if (active && !setUp_) return Status::fail("setActive: setupProcessing has not been called");
  // Deactivating while processing first stops processing. If that fails, deactivation is abandoned
  // too.
  if (!active && processing_) {
    if (Status s = setProcessing(false); !s) return s;
  }
  // Taken after the setProcessing call, which takes the lock itself, so the two holds never nest.
  CallLock::Scope held(callLock_.get());
  const tresult r = component_->setActive(active);
  if (r != kResultOk)
    return Status::fail(callFailed(active ? "setActive(true)" : "setActive(false)", r));
  active_ = active;
  return Status::ok();
}

Status Instance::setProcessing(bool processing) {
  if (processing == processing_) return Status::ok();
  if (processing && !active_) return Status::fail("setProcessing: the instance is not active");
  CallLock::Scope held(callLock_.get());
  const tresult r = processor_->setProcessing(processing);
  // kNotImplemented is common and harmless: the plug-in has nothing to start.
  if (r != kResultOk && r != kNotImplemented) {
    return Status::fail(callFailed(processing ? "setProcessing(true)" : "setProcessing(false)", r));
  }
  // processing_ follows the request even when the plug-in answered kNotImplemented.
  processing_ = processing;
  return Status::ok();
}

// Parameters ----------------------------------------------------------------

int32 Instance::parameterCount() const {
  // Without a controller the count is zero, so parameters() returns an empty list rather than
  // failing.
  return controller_ ? controller_->getParameterCount() : 0;
}

Result<ParameterDescription> Instance::parameter(int32 index) const {
  if (Status s = needController("getParameterInfo"); !s) return s;
  ParameterInfo info{};
  const tresult r = controller_->getParameterInfo(index, info);
  if (r != kResultOk) {
    return Status::fail(callFailed("getParameterInfo(" + std::to_string(index) + ")", r));
  }
  ParameterDescription d;
  d.id = info.id;
  d.title = toUtf8(info.title, kString128);
  d.shortTitle = toUtf8(info.shortTitle, kString128);
  d.units = toUtf8(info.units, kString128);
  d.stepCount = info.stepCount;
  d.defaultNormalized = info.defaultNormalizedValue;
  d.unitId = info.unitId;
  d.flags = info.flags;
  return d;
}

std::vector<ParameterDescription> Instance::parameters() const {
  std::vector<ParameterDescription> result;
  const int32 count = parameterCount();
  for (int32 i = 0; i < count; ++i) {
    // Indices whose description fails are dropped without a status.
    if (Result<ParameterDescription> p = parameter(i)) result.push_back(std::move(*p));
  }
  return result;
}

Result<ParameterDescription> Instance::findParameter(std::string_view title) const {
  // Matches the full title exactly. With duplicate titles, the parameter with the lowest index
  // wins.
  for (ParameterDescription& p : parameters()) {
    if (p.title == title) return std::move(p);
  }
  return Status::fail("no parameter \"" + std::string(title) + "\"");
}

double Instance::normalized(ParamID id) const {
  // Returns 0.0 when there is no controller, which cannot be told apart from a real value of 0.
  return controller_ ? controller_->getParamNormalized(id) : 0.0;
}

Status Instance::setNormalized(ParamID id, double value) {
  if (Status s = needController("setParamNormalized"); !s) return s;
  // The negated form rejects NaN as well as values outside 0..1, such as 1.5 or -0.1.
  if (!(value >= 0.0 && value <= 1.0)) {
    return Status::fail("setParamNormalized: " + std::to_string(value) + " is not in 0..1");
  }
  CallLock::Scope held(callLock_.get());
  const tresult r = controller_->setParamNormalized(id, value);
  if (r != kResultOk) {
    return Status::fail(callFailed("setParamNormalized(" + std::to_string(id) + ")", r));
  }
  // Only ids already in hostValues_ are updated; an unknown id is not added.
  if (auto known = hostValues_.find(id); known != hostValues_.end()) known->second = value;
  return Status::ok();
}

Result<std::string> Instance::valueToText(ParamID id, double normalized) const {
  if (Status s = needController("getParamStringByValue"); !s) return s;
  String128 text{};
  const tresult r = controller_->getParamStringByValue(id, normalized, text);
  if (r != kResultOk) {
    return Status::fail(callFailed("getParamStringByValue(" + std::to_string(id) + ")", r));
  }
  // A plug-in that fills all 128 units without a terminator is cut there.
  return toUtf8(text, kString128);
}

Result<double> Instance::textToValue(ParamID id, std::string_view text) const {
  if (Status s = needController("getParamValueByString"); !s) return s;
  // wide is a null-terminated UTF-16 string for the whole call, which is how getParamValueByString
  // reads it.
  std::u16string wide = toUtf16(text);
  double value = 0.0;
  const tresult r = controller_->getParamValueByString(id, wide.data(), value);
  if (r != kResultOk) {
    return Status::fail(callFailed(
        "getParamValueByString(" + std::to_string(id) + ", \"" + std::string(text) + "\")", r));
  }
  return value;
}

double Instance::toPlain(ParamID id, double normalized) const {
  return controller_ ? controller_->normalizedParamToPlain(id, normalized) : 0.0;
}

double Instance::toNormalized(ParamID id, double plain) const {
  return controller_ ? controller_->plainParamToNormalized(id, plain) : 0.0;
}

Result<ParamID> Instance::midiControllerAssignment(int32 bus, int16 channel,
                                                   CtrlNumber controller) const {
  // midiMapping_ was queried once in build, so a controller without IMidiMapping fails here every
  // time.
  if (!midiMapping_) return Status::fail("\"" + classInfo_.name + "\" has no IMidiMapping");
  ParamID id = 0;
  const tresult r = midiMapping_->getMidiControllerAssignment(bus, channel, controller, id);
  if (r != kResultOk) {
    return Status::fail(callFailed("getMidiControllerAssignment(bus " + std::to_string(bus) +
                                       ", channel " + std::to_string(channel) + ", controller " +
                                       std::to_string(controller) + ")",
                                   r));
  }
  return id;
}

// Units and program lists ---------------------------------------------------

std::vector<UnitDescription> Instance::units() const {
  std::vector<UnitDescription> result;
  // With no IUnitInfo the list is empty rather than an error. Units whose info fails are skipped.
  if (!unitInfo_) return result;
  const int32 count = unitInfo_->getUnitCount();
  for (int32 i = 0; i < count; ++i) {
    UnitInfo info{};
    if (unitInfo_->getUnitInfo(i, info) != kResultOk) continue;
    result.push_back(
        {info.id, info.parentUnitId, toUtf8(info.name, kString128), info.programListId});
  }
  return result;
}

std::vector<ProgramListDescription> Instance::programLists() const {
  std::vector<ProgramListDescription> result;
  if (!unitInfo_) return result;
  // Program-list calls hold the lock, as lockLikeArdour promises; units() does not.
  CallLock::Scope held(callLock_.get());
  const int32 count = unitInfo_->getProgramListCount();
  for (int32 i = 0; i < count; ++i) {
    ProgramListInfo info{};
    if (unitInfo_->getProgramListInfo(i, info) != kResultOk) continue;
    result.push_back({info.id, toUtf8(info.name, kString128), info.programCount});
  }
  return result;
}

Result<std::string> Instance::programName(ProgramListID list, int32 index) const {
  if (!unitInfo_) return Status::fail("\"" + classInfo_.name + "\" has no IUnitInfo");
  CallLock::Scope held(callLock_.get());
  String128 name{};
  const tresult r = unitInfo_->getProgramName(list, index, name);
  if (r != kResultOk) {
    return Status::fail(callFailed(
        "getProgramName(" + std::to_string(list) + ", " + std::to_string(index) + ")", r));
  }
  return toUtf8(name, kString128);
}

// State ---------------------------------------------------------------------

Result<std::vector<std::uint8_t>> Instance::getState() const {
  auto stream = makeHostObject<MemoryStream>();
  // Reading state takes no lock; only the state setters do.
  const tresult r = component_->getState(stream.get());
  if (r != kResultOk) return Status::fail(callFailed("getState", r));
  return stream->bytes();
}

Status Instance::setState(const std::vector<std::uint8_t>& bytes) {
  // The bytes go into a fresh stream, and the stream overload does the work.
  auto stream = makeHostObject<MemoryStream>(bytes);
  return setState(*stream);
}

Status Instance::setState(MemoryStream& stream) {
  tresult r = kResultOk;
  {
    CallLock::Scope held(callLock_.get());
    r = component_->setState(&stream);
  }
  // A failed component setState returns before the controller hears of it.
  if (r != kResultOk) return Status::fail(callFailed("setState", r));
  if (controller_) {
    // The controller reads the same bytes, with the same faults, from the start.
    stream.seek(0, IBStream::kIBSeekSet, nullptr);
    CallLock::Scope held(callLock_.get());
    const tresult c = controller_->setComponentState(&stream);
    // kNotImplemented is accepted here, as in setProcessing.
    if (c != kResultOk && c != kNotImplemented) {
      return Status::fail(callFailed("setComponentState", c));
    }
  }
  return Status::ok();
}

Result<std::vector<std::uint8_t>> Instance::getControllerState() const {
  // Returns the controller's own getState bytes, which are separate from the component state
  // returned by getState().
  if (Status s = needController("getState"); !s) return s;
  auto stream = makeHostObject<MemoryStream>();
  const tresult r = controller_->getState(stream.get());
  if (r != kResultOk) return Status::fail(callFailed("controller getState", r));
  return stream->bytes();
}

Status Instance::setControllerState(const std::vector<std::uint8_t>& bytes) {
  if (Status s = needController("setState"); !s) return s;
  CallLock::Scope held(callLock_.get());
  auto stream = makeHostObject<MemoryStream>(bytes);
  // hostValues_ is not reread after this call. Only edits, setNormalized or a kParamValuesChanged
  // restart change it.
  const tresult r = controller_->setState(stream.get());
  if (r != kResultOk) return Status::fail(callFailed("controller setState", r));
  return Status::ok();
}

} // namespace vst3host
