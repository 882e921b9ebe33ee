// The part of the CLAP plug-in ABI (version 1.2.10) that Halvora and our
// test host use, declared in our own names. Every struct here is one the
// host and the plug-in hand each other by pointer: the fields keep the order,
// types and sizes the ABI fixes, and the strings keep the exact ids hosts
// look up. Nothing else of the format is declared.
//
// Threads, as the format assigns them: the plug-in's audio calls (process,
// and params flush while active) come on the audio thread; everything else
// on the host's main thread, unless marked otherwise below.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qm::clap {

// Capacity of the fixed char arrays (name, sectionName, pageName) that the ABI places inside the
// info structs. Text written into them must end in a NUL within this size, so at most 255
// characters fit.
inline constexpr uint32_t kNameSize = 256;
// Capacity of ParamInfo::module. Changing either size changes the struct layouts the host reads by
// pointer.
inline constexpr uint32_t kPathSize = 1024;

using Id = uint32_t;
// All ones means "no id". AddTimer treats a timer id that comes back as this value as a failed
// registration. Remote-control pages use it to mark an empty slot.
inline constexpr Id kInvalidId = UINT32_MAX;

// Heads Host, PluginDescriptor, PluginEntry, PresetIndexer and PresetProviderDescriptor, so each
// side can check the other's version before it reads anything else.
struct Version {
  uint32_t major;
  uint32_t minor;
  uint32_t revision;
};
// The version this side announces. The preset provider descriptor copies it.
inline constexpr Version kVersion = {1, 2, 10};
// Any 1.x host or plug-in can talk to any other.
constexpr bool versionIsCompatible(const Version& v) {
  // Only the major number is tested: {1, 0, 0} and {1, 9, 3} pass, {0, 9, 0} fails. A major above
  // 1 also passes, since the test is >= 1.
  return v.major >= 1;
}

// --- Host, plug-in and descriptor --------------------------------------------------

struct Host {
  // The plug-in receives this table at createPlugin and passes the same pointer back as the first
  // argument of every host function it calls.
  Version clapVersion;
  void* hostData;
  const char* name;
  const char* vendor;
  const char* url;
  const char* version;
  // Returns the host's table for an extension id, or null when the host lacks it. HostMainLoop
  // turns a null timer or fd table into failed registrations.
  const void* (*getExtension)(const Host* host, const char* extensionId);
  void (*requestRestart)(const Host* host);
  void (*requestProcess)(const Host* host);
  // The host calls the plug-in's onMainThread soon, on the main thread.
  void (*requestCallback)(const Host* host);
};

// Returned by the plug-in factory as gClass->descriptor itself. The preset provider also builds
// its id and name from these strings, so they must stay valid while the module is loaded.
struct PluginDescriptor {
  Version clapVersion;
  const char* id;
  const char* name;
  const char* vendor;
  const char* url;
  const char* manualUrl;
  const char* supportUrl;
  const char* version;
  const char* description;
  const char* const* features; // null-terminated
};

// Values for PluginDescriptor::features. Hosts compare them as exact strings, so their spelling is
// part of the ABI.
inline constexpr const char* kFeatureInstrument = "instrument";
inline constexpr const char* kFeatureSynthesizer = "synthesizer";
inline constexpr const char* kFeatureStereo = "stereo";

// Declared early so that Plugin::process can take a pointer to it before the processing section
// defines it.
struct Process;

// The plug-in's function table. pluginData holds the plug-in's own object, and every function gets
// this table back so it can find that object.
struct Plugin {
  const PluginDescriptor* desc;
  void* pluginData;
  bool (*init)(const Plugin* plugin);
  void (*destroy)(const Plugin* plugin);
  // The sample rate and the frame bounds given here hold for every process call until deactivate.
  // Each block's framesCount stays within minFrames..maxFrames.
  bool (*activate)(const Plugin* plugin, double sampleRate, uint32_t minFrames, uint32_t maxFrames);
  void (*deactivate)(const Plugin* plugin);
  // Audio thread.
  bool (*startProcessing)(const Plugin* plugin);
  void (*stopProcessing)(const Plugin* plugin);
  void (*reset)(const Plugin* plugin);
  // Returns a ProcessStatus value, widened to int32_t as the ABI fixes it.
  int32_t (*process)(const Plugin* plugin, const Process* process);
  // Any thread.
  const void* (*getExtension)(const Plugin* plugin, const char* id);
  // Runs on the main thread after the plug-in asked for it with Host::requestCallback.
  void (*onMainThread)(const Plugin* plugin);
};

// --- Module entry and factories ---------------------------------------------------

struct PluginEntry {
  // Exported under kEntrySymbol. init receives the module's path; getFactory takes ids such as
  // kPluginFactoryId. deinit closes the module after its last use.
  Version clapVersion;
  bool (*init)(const char* pluginPath);
  void (*deinit)();
  // Any thread.
  const void* (*getFactory)(const char* factoryId);
};
// The one symbol a host looks up in the module.
inline constexpr const char* kEntrySymbol = "clap_entry";

// moduleFactory answers this id with kPluginFactory.
inline constexpr const char* kPluginFactoryId = "clap.plugin-factory";

// Works by index: the host reads the count, then each index's descriptor, then creates a plug-in
// by descriptor id. The factory here counts 1 and returns null for any index past 0.
struct PluginFactory {
  uint32_t (*getPluginCount)(const PluginFactory* factory);
  const PluginDescriptor* (*getPluginDescriptor)(const PluginFactory* factory, uint32_t index);
  const Plugin* (*createPlugin)(const PluginFactory* factory, const Host* host,
                                const char* pluginId);
};

// --- Events --------------------------------------------------------------------------

struct EventHeader {
  // Every event begins with this header. A reader checks spaceId and type, then casts the header
  // pointer to the matching struct. size lets the reader step over events it does not know.
  uint32_t size; // of the whole event
  uint32_t time; // sample offset in the block
  uint16_t spaceId;
  uint16_t type;
  uint32_t flags;
};
// Only events in this space carry the EventType numbers below.
inline constexpr uint16_t kCoreEventSpace = 0;

enum EventFlags : uint32_t {
  kEventIsLive = 1u << 0,
  kEventDontRecord = 1u << 1,
};

// The numbering is fixed by the ABI. Reordering these entries would misread every host's events.
enum EventType : uint16_t {
  kEventNoteOn = 0,
  kEventNoteOff = 1,
  kEventNoteChoke = 2,
  kEventNoteEnd = 3,
  kEventNoteExpression = 4,
  kEventParamValue = 5,
  kEventParamMod = 6,
  kEventParamGestureBegin = 7,
  kEventParamGestureEnd = 8,
  kEventTransport = 9,
  kEventMidi = 10,
  kEventMidiSysex = 11,
  kEventMidi2 = 12,
};

// Shared by note on, off, choke and end. A -1 channel or key applies an off or choke to every
// channel or key.
struct EventNote {
  EventHeader header;
  int32_t noteId; // -1 when unspecified
  int16_t portIndex;
  int16_t channel; // 0..15, -1 for all
  int16_t key;     // 0..127, -1 for all
  double velocity; // 0..1
};

// cookie is the value the plug-in put in ParamInfo::cookie for this id, handed back so the plug-in
// can find the parameter without a search. noteId, portIndex, channel and key narrow the value to
// one note, with -1 meaning all.
struct EventParamValue {
  EventHeader header;
  Id paramId;
  void* cookie;
  int32_t noteId;
  int16_t portIndex;
  int16_t channel;
  int16_t key;
  double value; // the plain value
};

// Carries kEventParamGestureBegin or kEventParamGestureEnd around one user drag of paramId.
struct EventParamGesture {
  EventHeader header;
  Id paramId;
};

using BeatTime = int64_t; // beats * 2^31
using SecTime = int64_t;  // seconds * 2^31
// Fixed-point scale: 2.5 beats is stored as 2.5 * 2^31 = 5368709120. Dividing by the factor gives
// beats back. Seconds use the same scale.
inline constexpr int64_t kBeatTimeFactor = int64_t{1} << 31;
inline constexpr int64_t kSecTimeFactor = int64_t{1} << 31;

// Each flag says whether its EventTransport fields hold data. For example, tempo means nothing
// without kTransportHasTempo.
enum TransportFlags : uint32_t {
  kTransportHasTempo = 1u << 0,
  kTransportHasBeatsTimeline = 1u << 1,
  kTransportHasSecondsTimeline = 1u << 2,
  kTransportHasTimeSignature = 1u << 3,
  kTransportIsPlaying = 1u << 4,
  kTransportIsRecording = 1u << 5,
  kTransportIsLoopActive = 1u << 6,
  kTransportIsWithinPreRoll = 1u << 7,
};

struct EventTransport {
  EventHeader header;
  uint32_t flags;
  BeatTime songPosBeats;
  SecTime songPosSeconds;
  // Beats per minute. tempoInc is the change per sample until the next transport event.
  double tempo;
  double tempoInc;
  BeatTime loopStartBeats;
  BeatTime loopEndBeats;
  SecTime loopStartSeconds;
  SecTime loopEndSeconds;
  // Position of the current bar's start in BeatTime; barNumber counts bars.
  BeatTime barStart;
  int32_t barNumber;
  uint16_t tsigNum;
  uint16_t tsigDenom;
};

struct EventMidi {
  EventHeader header;
  uint16_t portIndex;
  // One MIDI 1 message: the status byte, then up to two data bytes.
  uint8_t data[3];
};

struct EventMidiSysex {
  EventHeader header;
  uint16_t portIndex;
  // Points to size bytes owned by the sender, readable only while the event is being handled.
  const uint8_t* buffer;
  uint32_t size;
};

struct InputEvents {
  void* ctx;
  uint32_t (*size)(const InputEvents* list);
  // Indexes run 0..size-1. The events arrive ordered by header.time.
  const EventHeader* (*get)(const InputEvents* list, uint32_t index);
};

struct OutputEvents {
  void* ctx;
  // False when the host could not take the event.
  bool (*tryPush)(const OutputEvents* list, const EventHeader* event);
};

// --- Processing ----------------------------------------------------------------------

struct AudioBuffer {
  // One pointer per channel, channelCount of them. Only one of data32 and data64 carries the
  // samples, matching the sample size chosen for the port.
  float** data32;
  double** data64;
  uint32_t channelCount;
  uint32_t latency;
  // Bit k set means channel k holds one value for the whole block, so its first sample is enough.
  // Only channels 0..63 can be marked.
  uint64_t constantMask;
};

// Returned by process. The continue-if-not-quiet, tail and sleep values let the host stop calling
// once output is silent, once the tail ends, or until new events arrive.
enum ProcessStatus : int32_t {
  kProcessError = 0,
  kProcessContinue = 1,
  kProcessContinueIfNotQuiet = 2,
  kProcessTail = 3,
  kProcessSleep = 4,
};

struct Process {
  // A sample counter that keeps rising across blocks, or -1 when the host keeps none.
  int64_t steadyTime;
  uint32_t framesCount;
  // Null when the host sends no transport for this block.
  const EventTransport* transport;
  const AudioBuffer* audioInputs;
  AudioBuffer* audioOutputs;
  uint32_t audioInputsCount;
  uint32_t audioOutputsCount;
  const InputEvents* inEvents;
  const OutputEvents* outEvents;
};

// --- Streams -------------------------------------------------------------------------

struct IStream {
  void* ctx;
  // Bytes read, 0 at the end, -1 on an error.
  int64_t (*read)(const IStream* stream, void* buffer, uint64_t size);
};

// One write may take fewer bytes than asked, so a saver must loop until everything is written.
struct OStream {
  void* ctx;
  // Bytes written (possibly fewer than asked), -1 on an error.
  int64_t (*write)(const OStream* stream, const void* buffer, uint64_t size);
};

// --- Plug-in extensions ---------------------------------------------------------------

inline constexpr const char* kExtAudioPorts = "clap.audio-ports";
// Value for AudioPortInfo::portType. It has the same text as kFeatureStereo but belongs to a
// separate field.
inline constexpr const char* kPortStereo = "stereo";
enum AudioPortFlags : uint32_t {
  kAudioPortIsMain = 1u << 0,
  kAudioPortSupports64Bits = 1u << 1,
  kAudioPortPrefers64Bits = 1u << 2,
  kAudioPortRequiresCommonSampleSize = 1u << 3,
};
struct AudioPortInfo {
  Id id;
  char name[kNameSize];
  uint32_t flags;
  uint32_t channelCount;
  const char* portType;
  // The id of the port on the other side that may share this port's buffer, or kInvalidId.
  Id inPlacePair;
};
struct PluginAudioPorts {
  uint32_t (*count)(const Plugin* plugin, bool isInput);
  bool (*get)(const Plugin* plugin, uint32_t index, bool isInput, AudioPortInfo* info);
};

inline constexpr const char* kExtNotePorts = "clap.note-ports";
enum NoteDialect : uint32_t {
  kNoteDialectClap = 1u << 0,
  kNoteDialectMidi = 1u << 1,
  kNoteDialectMidiMpe = 1u << 2,
  kNoteDialectMidi2 = 1u << 3,
};
struct NotePortInfo {
  Id id;
  // A mask of NoteDialect bits; preferredDialect is a single one of them.
  uint32_t supportedDialects;
  uint32_t preferredDialect;
  char name[kNameSize];
};
struct PluginNotePorts {
  uint32_t (*count)(const Plugin* plugin, bool isInput);
  bool (*get)(const Plugin* plugin, uint32_t index, bool isInput, NotePortInfo* info);
};

inline constexpr const char* kExtParams = "clap.params";
enum ParamInfoFlags : uint32_t {
  // A stepped parameter takes only whole numbers between minValue and maxValue. kParamIsEnum adds
  // a text for each step.
  kParamIsStepped = 1u << 0,
  kParamIsPeriodic = 1u << 1,
  kParamIsHidden = 1u << 2,
  kParamIsReadonly = 1u << 3,
  kParamIsBypass = 1u << 4,
  kParamIsAutomatable = 1u << 5,
  kParamIsModulatable = 1u << 10,
  kParamRequiresProcess = 1u << 15,
  kParamIsEnum = 1u << 16,
};
struct ParamInfo {
  Id id;
  uint32_t flags;
  // Returned in every EventParamValue for this id.
  void* cookie;
  char name[kNameSize];
  // A slash-separated path that hosts use to group parameters.
  char module[kPathSize];
  double minValue;
  double maxValue;
  double defaultValue;
};
struct PluginParams {
  uint32_t (*count)(const Plugin* plugin);
  bool (*getInfo)(const Plugin* plugin, uint32_t paramIndex, ParamInfo* info);
  bool (*getValue)(const Plugin* plugin, Id paramId, double* value);
  // Writes at most capacity bytes into buffer, terminator included.
  bool (*valueToText)(const Plugin* plugin, Id paramId, double value, char* buffer,
                      uint32_t capacity);
  bool (*textToValue)(const Plugin* plugin, Id paramId, const char* text, double* value);
  // Active: audio thread; otherwise main thread.
  void (*flush)(const Plugin* plugin, const InputEvents* in, const OutputEvents* out);
};

inline constexpr const char* kExtState = "clap.state";
struct PluginState {
  bool (*save)(const Plugin* plugin, const OStream* stream);
  bool (*load)(const Plugin* plugin, const IStream* stream);
};

// contextType is one of StateContextType, so one state can be saved differently for a preset, a
// duplicate or a project.
inline constexpr const char* kExtStateContext = "clap.state-context/2";
enum StateContextType : uint32_t {
  kStateContextForPreset = 1,
  kStateContextForDuplicate = 2,
  kStateContextForProject = 3,
};
struct PluginStateContext {
  bool (*save)(const Plugin* plugin, const OStream* stream, uint32_t contextType);
  bool (*load)(const Plugin* plugin, const IStream* stream, uint32_t contextType);
};

inline constexpr const char* kExtLatency = "clap.latency";
struct PluginLatency {
  uint32_t (*get)(const Plugin* plugin);
};

inline constexpr const char* kExtTail = "clap.tail";
struct PluginTail {
  // Main or audio thread; UINT32_MAX for an endless tail.
  uint32_t (*get)(const Plugin* plugin);
};

// Switching to kRenderOffline lets the plug-in process slower or faster than real time.
inline constexpr const char* kExtRender = "clap.render";
enum RenderMode : int32_t {
  kRenderRealtime = 0,
  kRenderOffline = 1,
};
struct PluginRender {
  bool (*hasHardRealtimeRequirement)(const Plugin* plugin);
  bool (*set)(const Plugin* plugin, int32_t mode);
};

inline constexpr const char* kExtVoiceInfo = "clap.voice-info";
// A bit in VoiceInfo::flags.
inline constexpr uint64_t kVoiceInfoSupportsOverlappingNotes = 1u << 0;
struct VoiceInfo {
  uint32_t voiceCount;
  uint32_t voiceCapacity;
  uint64_t flags;
};
struct PluginVoiceInfo {
  bool (*get)(const Plugin* plugin, VoiceInfo* info);
};

inline constexpr const char* kExtRemoteControls = "clap.remote-controls/2";
// Names the same table as the id above, so hosts that ask by either id find it.
inline constexpr const char* kExtRemoteControlsCompat = "clap.remote-controls.draft/2";
// Every page has exactly this many slots.
inline constexpr uint32_t kRemoteControlsCount = 8;
struct RemoteControlsPage {
  char sectionName[kNameSize];
  Id pageId;
  char pageName[kNameSize];
  Id paramIds[kRemoteControlsCount]; // kInvalidId for an empty slot
  bool isForPreset;
};
struct PluginRemoteControls {
  uint32_t (*count)(const Plugin* plugin);
  bool (*get)(const Plugin* plugin, uint32_t pageIndex, RemoteControlsPage* page);
};

inline constexpr const char* kExtPresetLoad = "clap.preset-load/2";
// Same table as kExtPresetLoad under its older id.
inline constexpr const char* kExtPresetLoadCompat = "clap.preset-load.draft/2";
struct PluginPresetLoad {
  // locationKind is a PresetLocationKind. PluginClap::loadPreset answers this call and reports the
  // result through HostPresetLoad.
  bool (*fromLocation)(const Plugin* plugin, uint32_t locationKind, const char* location,
                       const char* loadKey);
};

inline constexpr const char* kExtGui = "clap.gui";
inline constexpr const char* kWindowApiX11 = "x11";
// api selects which union member is valid. x11 holds a window id number, not a pointer.
struct Window {
  const char* api;
  union {
    void* cocoa;
    void* uikit;
    unsigned long x11;
    void* win32;
    void* ptr;
  };
};
struct GuiResizeHints {
  bool canResizeHorizontally;
  bool canResizeVertically;
  bool preserveAspectRatio;
  // Read only when preserveAspectRatio is set.
  uint32_t aspectRatioWidth;
  uint32_t aspectRatioHeight;
};
// The usual order is create, then setScale and setParent or setTransient, then show; destroy ends
// the editor.
struct PluginGui {
  bool (*isApiSupported)(const Plugin* plugin, const char* api, bool isFloating);
  bool (*getPreferredApi)(const Plugin* plugin, const char** api, bool* isFloating);
  bool (*create)(const Plugin* plugin, const char* api, bool isFloating);
  void (*destroy)(const Plugin* plugin);
  bool (*setScale)(const Plugin* plugin, double scale);
  bool (*getSize)(const Plugin* plugin, uint32_t* width, uint32_t* height);
  bool (*canResize)(const Plugin* plugin);
  bool (*getResizeHints)(const Plugin* plugin, GuiResizeHints* hints);
  // Rounds a proposed size in place to the nearest size the plug-in accepts.
  bool (*adjustSize)(const Plugin* plugin, uint32_t* width, uint32_t* height);
  bool (*setSize)(const Plugin* plugin, uint32_t width, uint32_t height);
  bool (*setParent)(const Plugin* plugin, const Window* window);
  bool (*setTransient)(const Plugin* plugin, const Window* window);
  void (*suggestTitle)(const Plugin* plugin, const char* title);
  bool (*show)(const Plugin* plugin);
  bool (*hide)(const Plugin* plugin);
};

inline constexpr const char* kExtTimerSupport = "clap.timer-support";
struct PluginTimerSupport {
  // Receives the id that HostTimerSupport::registerTimer handed out.
  void (*onTimer)(const Plugin* plugin, Id timerId);
};

inline constexpr const char* kExtPosixFdSupport = "clap.posix-fd-support";
enum PosixFdFlags : uint32_t {
  kPosixFdRead = 1u << 0,
  kPosixFdWrite = 1u << 1,
  kPosixFdError = 1u << 2,
};
struct PluginPosixFdSupport {
  // flags tells which PosixFdFlags fired for fd.
  void (*onFd)(const Plugin* plugin, int fd, uint32_t flags);
};

// --- Host extensions ------------------------------------------------------------------

struct HostAudioPorts {
  bool (*isRescanFlagSupported)(const Host* host, uint32_t flag);
  void (*rescan)(const Host* host, uint32_t flags);
};

// Bits for HostParams::rescan, telling the host what to re-read.
enum ParamRescanFlags : uint32_t {
  kParamRescanValues = 1u << 0,
  kParamRescanText = 1u << 1,
  kParamRescanInfo = 1u << 2,
  kParamRescanAll = 1u << 3,
};
struct HostParams {
  void (*rescan)(const Host* host, uint32_t flags);
  void (*clear)(const Host* host, Id paramId, uint32_t flags);
  // Any thread but the audio thread.
  void (*requestFlush)(const Host* host);
};

struct HostState {
  // Tells the host the saved state no longer matches the plug-in.
  void (*markDirty)(const Host* host);
};

struct HostLatency {
  void (*changed)(const Host* host);
};

struct HostTail {
  void (*changed)(const Host* host);
};

struct HostVoiceInfo {
  void (*changed)(const Host* host);
};

struct HostRemoteControls {
  void (*changed)(const Host* host);
  void (*suggestPage)(const Host* host, Id pageId);
};

struct HostPresetLoad {
  void (*onError)(const Host* host, uint32_t locationKind, const char* location,
                  const char* loadKey, int32_t osError, const char* message);
  void (*loaded)(const Host* host, uint32_t locationKind, const char* location,
                 const char* loadKey);
};

struct HostGui {
  void (*resizeHintsChanged)(const Host* host);
  // Any thread.
  bool (*requestResize)(const Host* host, uint32_t width, uint32_t height);
  bool (*requestShow)(const Host* host);
  bool (*requestHide)(const Host* host);
  void (*closed)(const Host* host, bool wasDestroyed);
};

struct HostTimerSupport {
  // Writes the new timer's id through timerId. HostMainLoop treats a false return, or a kInvalidId
  // id, as failure.
  bool (*registerTimer)(const Host* host, uint32_t periodMs, Id* timerId);
  bool (*unregisterTimer)(const Host* host, Id timerId);
};

struct HostPosixFdSupport {
  // HostMainLoop registers each descriptor once, asking for read and error readiness.
  bool (*registerFd)(const Host* host, int fd, uint32_t flags);
  bool (*modifyFd)(const Host* host, int fd, uint32_t flags);
  bool (*unregisterFd)(const Host* host, int fd);
};

inline constexpr const char* kExtThreadCheck = "clap.thread-check";
struct HostThreadCheck {
  // Any thread.
  bool (*isMainThread)(const Host* host);
  bool (*isAudioThread)(const Host* host);
};

inline constexpr const char* kExtLog = "clap.log";
// kLogHostMisbehaving and kLogPluginMisbehaving report a breach of the format's rules by either
// side.
enum LogSeverity : int32_t {
  kLogDebug = 0,
  kLogInfo = 1,
  kLogWarning = 2,
  kLogError = 3,
  kLogFatal = 4,
  kLogHostMisbehaving = 5,
  kLogPluginMisbehaving = 6,
};
struct HostLog {
  // Any thread.
  void (*log)(const Host* host, int32_t severity, const char* message);
};

// --- Preset discovery -------------------------------------------------------------------

inline constexpr const char* kPresetDiscoveryFactoryId = "clap.preset-discovery-factory/2";
// The older id for the same factory. moduleFactory returns kPresetFactory for both ids.
inline constexpr const char* kPresetDiscoveryFactoryIdCompat =
    "clap.preset-discovery-factory/draft-2";

enum PresetLocationKind : uint32_t {
  kPresetLocationFile = 0,
  // (No additional comment.)
  kPresetLocationPlugin = 1, // presets inside the plug-in; the location is null
};

enum PresetFlags : uint32_t {
  kPresetIsFactoryContent = 1u << 0,
  kPresetIsUserContent = 1u << 1,
  kPresetIsDemoContent = 1u << 2,
  kPresetIsFavorite = 1u << 3,
};

using Timestamp = uint64_t; // seconds since 1970; 0 when unknown
// fileMetadata passes this as the creation time, since it only knows a file's modification time.
inline constexpr Timestamp kTimestampUnknown = 0;

struct UniversalPluginId {
  const char* abi; // "clap" for a CLAP plug-in
  const char* id;
};

// beginPreset starts one preset, and the add and set calls after it describe that preset. A false
// from beginPreset tells the provider to stop listing.
struct PresetMetadataReceiver {
  void* receiverData;
  void (*onError)(const PresetMetadataReceiver* receiver, int32_t osError, const char* message);
  bool (*beginPreset)(const PresetMetadataReceiver* receiver, const char* name,
                      const char* loadKey);
  void (*addPluginId)(const PresetMetadataReceiver* receiver, const UniversalPluginId* pluginId);
  void (*setSoundpackId)(const PresetMetadataReceiver* receiver, const char* soundpackId);
  void (*setFlags)(const PresetMetadataReceiver* receiver, uint32_t flags);
  void (*addCreator)(const PresetMetadataReceiver* receiver, const char* creator);
  void (*setDescription)(const PresetMetadataReceiver* receiver, const char* description);
  void (*setTimestamps)(const PresetMetadataReceiver* receiver, Timestamp created,
                        Timestamp modified);
  void (*addFeature)(const PresetMetadataReceiver* receiver, const char* feature);
  void (*addExtraInfo)(const PresetMetadataReceiver* receiver, const char* key, const char* value);
};

struct PresetFiletype {
  const char* name;
  const char* description;
  const char* fileExtension; // without the dot
};

// kind is a PresetLocationKind; location is null for kPresetLocationPlugin.
struct PresetLocation {
  uint32_t flags;
  const char* name;
  uint32_t kind;
  const char* location;
};

struct PresetSoundpack {
  uint32_t flags;
  const char* id;
  const char* name;
  const char* description;
  const char* homepageUrl;
  const char* vendor;
  const char* imagePath;
  Timestamp releaseTimestamp;
};

struct PresetProviderDescriptor {
  Version clapVersion;
  const char* id;
  const char* name;
  const char* vendor;
};

struct PresetProvider {
  const PresetProviderDescriptor* desc;
  void* providerData;
  bool (*init)(const PresetProvider* provider);
  void (*destroy)(const PresetProvider* provider);
  bool (*getMetadata)(const PresetProvider* provider, uint32_t locationKind, const char* location,
                      const PresetMetadataReceiver* receiver);
  const void* (*getExtension)(const PresetProvider* provider, const char* extensionId);
};

// Handed to the factory's create. The provider's init declares file types and locations through
// it.
struct PresetIndexer {
  Version clapVersion;
  const char* name;
  const char* vendor;
  const char* url;
  const char* version;
  void* indexerData;
  bool (*declareFiletype)(const PresetIndexer* indexer, const PresetFiletype* filetype);
  bool (*declareLocation)(const PresetIndexer* indexer, const PresetLocation* location);
  bool (*declareSoundpack)(const PresetIndexer* indexer, const PresetSoundpack* soundpack);
  const void* (*getExtension)(const PresetIndexer* indexer, const char* extensionId);
};

struct PresetDiscoveryFactory {
  uint32_t (*count)(const PresetDiscoveryFactory* factory);
  const PresetProviderDescriptor* (*getDescriptor)(const PresetDiscoveryFactory* factory,
                                                   uint32_t index);
  // providerId must match one descriptor's id; the factory here accepts only its own.
  const PresetProvider* (*create)(const PresetDiscoveryFactory* factory,
                                  const PresetIndexer* indexer, const char* providerId);
};

} // namespace qm::clap
