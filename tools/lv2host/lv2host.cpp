/*
 * A small LV2 host built on lilv. UridMap gives each URI a stable numeric id, World loads a bundle
 * and finds plug-ins in it, and Instance runs a single plug-in. instantiate() reads every port
 * from the description, hands the plug-in URID map and unmap, options and log features, and
 * connects each port to a buffer the Instance owns. run() packs the queued MIDI into an atom
 * sequence, runs one block and collects the MIDI the plug-in wrote. State moves either through the
 * plug-in's state interface, using a one-property StateStore, or through lilv states with the port
 * callbacks below. Presets are read from the world.
 */
#include "lv2host/lv2host.h"

#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/midi/midi.h>
#include <lv2/parameters/parameters.h>
#include <lv2/presets/presets.h>
#include <lv2/state/state.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace lv2host {

namespace {

// lilv nodes freed with the scope.
struct Node {
  // Owns one lilv node and frees it when the scope ends. Copying is deleted so the node is never
  // freed twice.
  explicit Node(LilvNode* n) : node(n) {}
  ~Node() { lilv_node_free(node); }
  Node(const Node&) = delete;
  Node& operator=(const Node&) = delete;
  LilvNode* node;
};

// Holds exactly one property; a second store call overwrites the first.
struct StateStore {
  UridMap* urids = nullptr;
  std::string key;
  std::vector<uint8_t> bytes;
  std::string type;
  bool stored = false;
};

LV2_State_Status storeProperty(LV2_State_Handle handle, uint32_t key, const void* value,
                               size_t size, uint32_t type, uint32_t) {
  auto* store = static_cast<StateStore*>(handle);
  // Key and type are kept as URI strings, which saveState hands back to the caller and
  // retrieveProperty maps to ids again.
  store->key = store->urids->unmap(key);
  store->type = store->urids->unmap(type);
  store->bytes.assign(static_cast<const uint8_t*>(value),
                      static_cast<const uint8_t*>(value) + size);
  store->stored = true;
  return LV2_STATE_SUCCESS;
}

const void* retrieveProperty(LV2_State_Handle handle, uint32_t key, size_t* size, uint32_t* type,
                             uint32_t* flags) {
  auto* store = static_cast<StateStore*>(handle);
  // Any key other than the stored one comes back as null, so the plug-in finds no value for it.
  if (!store->stored || store->urids->map(store->key.c_str()) != key) return nullptr;
  *size = store->bytes.size();
  *type = store->urids->map(store->type.c_str());
  *flags = LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE;
  // An empty value is still a value.
  static const uint8_t kNothing = 0;
  return store->bytes.empty() ? &kNothing : store->bytes.data();
}

void setPortValue(const char* symbol, void* userData, const void* value, uint32_t size,
                  uint32_t type) {
  auto* instance = static_cast<Instance*>(userData);
  const LV2_URID floatType = instance->world().urids().map(LV2_ATOM__Float);
  const LV2_URID doubleType = instance->world().urids().map(LV2_ATOM__Double);
  const LV2_URID intType = instance->world().urids().map(LV2_ATOM__Int);
  float v = 0.0f;
  // Accepts a float, a double or a 32-bit int only when the size matches the type; any other value
  // is ignored and the control is left unchanged.
  if (type == floatType && size == sizeof(float)) {
    std::memcpy(&v, value, sizeof v);
  } else if (type == doubleType && size == sizeof(double)) {
    double d = 0.0;
    std::memcpy(&d, value, sizeof d);
    v = static_cast<float>(d);
  } else if (type == intType && size == sizeof(int32_t)) {
    int32_t i = 0;
    std::memcpy(&i, value, sizeof i);
    v = static_cast<float>(i);
  } else {
    return;
  }
  instance->setControl(symbol, v);
}

const void* getPortValue(const char* symbol, void* userData, uint32_t* size, uint32_t* type) {
  auto* instance = static_cast<Instance*>(userData);
  // Only control input ports report a value; any other symbol gives null.
  const int port = instance->portIndex(symbol);
  if (port < 0 || !instance->ports()[static_cast<size_t>(port)].control ||
      !instance->ports()[static_cast<size_t>(port)].input) {
    return nullptr;
  }
  // The returned pointer has to outlive this call, so the value lives in a thread_local static.
  // Each call on the same thread overwrites it.
  static thread_local float value = 0.0f;
  value = instance->control(static_cast<uint32_t>(port));
  *size = sizeof(float);
  *type = instance->world().urids().map(LV2_ATOM__Float);
  return &value;
}

} // namespace

// ---------------------------------------------------------------- UridMap

UridMap::UridMap() {
  map_.handle = this;
  // Captureless lambdas convert to the C function pointers the features need. The handle carries
  // this, so the UridMap must stay at its address while the features are in use.
  map_.map = [](LV2_URID_Map_Handle handle, const char* uri) {
    return static_cast<UridMap*>(handle)->map(uri);
  };
  unmap_.handle = this;
  unmap_.unmap = [](LV2_URID_Unmap_Handle handle, LV2_URID urid) {
    return static_cast<UridMap*>(handle)->unmap(urid);
  };
}

LV2_URID UridMap::map(const char* uri) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto found = ids_.find(uri);
  if (found != ids_.end()) return found->second;
  // Each string is held by unique_ptr, so a pointer returned by unmap stays valid when uris_
  // grows. Ids start at 1: the first URI gets 1, and 0 is never given out.
  uris_.push_back(std::make_unique<std::string>(uri));
  const auto id = static_cast<LV2_URID>(uris_.size());
  ids_.emplace(uri, id);
  return id;
}

const char* UridMap::unmap(LV2_URID urid) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Returns null for 0 and for any id that map() has not given out yet.
  if (urid == 0 || urid > uris_.size()) return nullptr;
  return uris_[urid - 1]->c_str();
}

// ---------------------------------------------------------------- World

World::World() : world_(lilv_world_new()) {}

World::~World() {
  lilv_world_free(world_);
}

bool World::loadBundle(const std::string& folder, std::string& error) {
  std::string uri = "file://" + folder;
  if (uri.back() != '/') uri += '/';
  Node bundle(lilv_new_uri(world_, uri.c_str()));
  // The specifications (atom, units, port groups...) the description
  // refers to, from the system's LV2 path.
  lilv_world_load_specifications(world_);
  lilv_world_load_plugin_classes(world_);
  lilv_world_load_bundle(world_, bundle.node);
  const LilvPlugins* plugins = lilv_world_get_all_plugins(world_);
  LILV_FOREACH(plugins, i, plugins) {
    const LilvPlugin* plugin = lilv_plugins_get(plugins, i);
    const LilvNode* pluginBundle = lilv_plugin_get_bundle_uri(plugin);
    // Succeeds only if one of the loaded plug-ins comes from this very bundle; plug-ins found
    // elsewhere on the LV2 path do not count.
    if (lilv_node_equals(pluginBundle, bundle.node)) return true;
  }
  error = "no plug-in found in " + folder;
  return false;
}

const LilvPlugin* World::plugin(const std::string& uri) const {
  Node node(lilv_new_uri(world_, uri.c_str()));
  // Null when no loaded plug-in has this URI.
  return lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world_), node.node);
}

// ---------------------------------------------------------------- Instance

Instance::Instance(World& world, const LilvPlugin* plugin) : world_(world), plugin_(plugin) {}

Instance::~Instance() {
  // instance_ stays null when instantiation failed, so only a running plug-in is deactivated and
  // then freed.
  if (instance_) {
    lilv_instance_deactivate(instance_);
    lilv_instance_free(instance_);
  }
}

std::unique_ptr<Instance> Instance::open(World& world, const std::string& uri, double sampleRate,
                                         int maxBlock, std::string& error) {
  const LilvPlugin* plugin = world.plugin(uri);
  if (!plugin) {
    error = "no plug-in " + uri;
    return nullptr;
  }
  std::unique_ptr<Instance> instance(new Instance(world, plugin));
  if (!instance->instantiate(sampleRate, maxBlock, error)) return nullptr;
  return instance;
}

int Instance::logPrintf(LV2_Log_Handle handle, LV2_URID type, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const int n = logVPrintf(handle, type, format, args);
  va_end(args);
  return n;
}

int Instance::logVPrintf(LV2_Log_Handle handle, LV2_URID, const char* format, va_list args) {
  char text[1024];
  // The text is cut to 1023 characters and appended to log_. The return value is the full length
  // vsnprintf would have written.
  const int n = std::vsnprintf(text, sizeof text, format, args);
  static_cast<Instance*>(handle)->log_ += text;
  return n;
}

bool Instance::instantiate(double sampleRate, int maxBlock, std::string& error) {
  UridMap& urids = world_.urids();
  LilvWorld* lw = world_.lilv();
  sampleRate_ = sampleRate;
  maxBlock_ = maxBlock;
  // The option values are members because options_ points at them, and the plug-in may read them
  // for as long as it lives.
  maxBlockOption_ = maxBlock;
  sampleRateOption_ = static_cast<float>(sampleRate);
  const LV2_URID atomInt = urids.map(LV2_ATOM__Int);
  const LV2_URID atomFloat = urids.map(LV2_ATOM__Float);
  options_ = {
      {LV2_OPTIONS_INSTANCE, 0, urids.map(LV2_BUF_SIZE__maxBlockLength), sizeof(int32_t), atomInt,
       &maxBlockOption_},
      {LV2_OPTIONS_INSTANCE, 0, urids.map(LV2_PARAMETERS__sampleRate), sizeof(float), atomFloat,
       &sampleRateOption_},
      {LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr},
  };
  logFeature_ = {this, logPrintf, logVPrintf};
  mapFeature_ = {LV2_URID__map, urids.mapFeature()};
  unmapFeature_ = {LV2_URID__unmap, urids.unmapFeature()};
  optionsFeature_ = {LV2_OPTIONS__options, options_.data()};
  logFeatureEntry_ = {LV2_LOG__log, &logFeature_};
  // The feature list ends in null, and each entry points into this Instance. That is why open()
  // hands it out by unique_ptr, where it keeps its address.
  features_ = {&mapFeature_, &unmapFeature_, &optionsFeature_, &logFeatureEntry_, nullptr};

  // Every port described, as a host reads the description.
  Node inputClass(lilv_new_uri(lw, LILV_URI_INPUT_PORT));
  Node controlClass(lilv_new_uri(lw, LILV_URI_CONTROL_PORT));
  Node audioClass(lilv_new_uri(lw, LILV_URI_AUDIO_PORT));
  Node atomClass(lilv_new_uri(lw, LV2_ATOM__AtomPort));
  const uint32_t nPorts = lilv_plugin_get_num_ports(plugin_);
  std::vector<float> mins(nPorts), maxs(nPorts), defs(nPorts);
  lilv_plugin_get_port_ranges_float(plugin_, mins.data(), maxs.data(), defs.data());
  ports_.clear();
  // controls_ has one slot per port, indexed by port index. Each control port starts at its
  // described default; other slots stay 0.
  controls_.assign(nPorts, 0.0f);
  for (uint32_t p = 0; p < nPorts; ++p) {
    const LilvPort* port = lilv_plugin_get_port_by_index(plugin_, p);
    PortInfo info;
    info.index = p;
    info.symbol = lilv_node_as_string(lilv_port_get_symbol(plugin_, port));
    LilvNode* name = lilv_port_get_name(plugin_, port);
    info.name = name ? lilv_node_as_string(name) : "";
    lilv_node_free(name);
    info.input = lilv_port_is_a(plugin_, port, inputClass.node);
    info.control = lilv_port_is_a(plugin_, port, controlClass.node);
    info.audio = lilv_port_is_a(plugin_, port, audioClass.node);
    info.atom = lilv_port_is_a(plugin_, port, atomClass.node);
    info.minimum = mins[p];
    info.maximum = maxs[p];
    info.defaultValue = defs[p];
    if (info.control) controls_[p] = defs[p];
    ports_.push_back(info);
  }

  instance_ = lilv_plugin_instantiate(plugin_, sampleRate, features_.data());
  if (!instance_) {
    error = "the plug-in did not instantiate";
    return false;
  }
  midiInBuffer_.assign(kAtomBufferBytes / 8, 0);
  midiOutBuffer_.assign(kAtomBufferBytes / 8, 0);
  for (const PortInfo& port : ports_) {
    if (port.control) {
      lilv_instance_connect_port(instance_, port.index, &controls_[port.index]);
    } else if (port.atom) {
      lilv_instance_connect_port(instance_, port.index,
                                 port.input ? midiInBuffer_.data() : midiOutBuffer_.data());
    } else if (port.audio && !port.input) {
      audioPorts_.push_back(port.index);
    }
  }
  // Each audio buffer holds maxBlock frames, so run() must not be asked for more frames than that.
  audio_.assign(audioPorts_.size(), std::vector<float>(static_cast<size_t>(maxBlock), 0.0f));
  for (size_t c = 0; c < audioPorts_.size(); ++c)
    lilv_instance_connect_port(instance_, audioPorts_[c], audio_[c].data());
  // Activated only after every buffer is connected.
  lilv_instance_activate(instance_);
  return true;
}

int Instance::portIndex(const std::string& symbol) const {
  for (const PortInfo& port : ports_)
    if (port.symbol == symbol) return static_cast<int>(port.index);
  return -1;
}

bool Instance::setControl(const std::string& symbol, float value) {
  const int port = portIndex(symbol);
  // Works on input and output control ports alike. The plug-in reads the new value at the next
  // run().
  if (port < 0 || !ports_[static_cast<size_t>(port)].control) return false;
  controls_[static_cast<size_t>(port)] = value;
  return true;
}

void Instance::sendMidi(uint32_t frame, std::vector<uint8_t> bytes) {
  // Events stay queued until the next run(), which writes them in the order they were sent,
  // without sorting.
  pendingMidi_.push_back({frame, std::move(bytes)});
}

void Instance::run(uint32_t nFrames) {
  UridMap& urids = world_.urids();
  const LV2_URID midiEvent = urids.map(LV2_MIDI__MidiEvent);
  const LV2_URID sequence = urids.map(LV2_ATOM__Sequence);
  const LV2_URID chunk = urids.map(LV2_ATOM__Chunk);

  // The input sequence, events in frame order.
  auto* in = reinterpret_cast<LV2_Atom_Sequence*>(midiInBuffer_.data());
  in->atom.type = sequence;
  // An empty sequence: the size covers only the body header, and a unit of 0 means event times are
  // in frames.
  in->atom.size = sizeof(LV2_Atom_Sequence_Body);
  in->body.unit = 0;
  in->body.pad = 0;
  for (const MidiEvent& event : pendingMidi_) {
    const uint32_t eventBytes =
        lv2_atom_pad_size(sizeof(LV2_Atom_Event) + static_cast<uint32_t>(event.bytes.size()));
    // An event that would overflow the buffer is dropped, and so is every event after it.
    if (sizeof(LV2_Atom) + in->atom.size + eventBytes > kAtomBufferBytes) break;
    auto* slot =
        reinterpret_cast<LV2_Atom_Event*>(reinterpret_cast<uint8_t*>(&in->body) + in->atom.size);
    slot->time.frames = event.frame;
    slot->body.type = midiEvent;
    slot->body.size = static_cast<uint32_t>(event.bytes.size());
    std::memcpy(slot + 1, event.bytes.data(), event.bytes.size());
    // Events are padded to 8 bytes. A 3-byte note message takes the 16-byte event header plus 3
    // bytes, 19, padded to 24.
    in->atom.size += eventBytes;
  }
  // The queue is cleared after every run, including any events that were dropped.
  pendingMidi_.clear();

  // The output: room announced as a chunk, as hosts do.
  auto* out = reinterpret_cast<LV2_Atom*>(midiOutBuffer_.data());
  out->type = chunk;
  // The free room is announced as a chunk of the buffer's size minus the atom header. The plug-in
  // replaces it with its output sequence.
  out->size = kAtomBufferBytes - sizeof(LV2_Atom);

  lilv_instance_run(instance_, nFrames);

  midiOut_.clear();
  const auto* seq = reinterpret_cast<const LV2_Atom_Sequence*>(midiOutBuffer_.data());
  // If the plug-in did not write a sequence, midiOut_ stays empty.
  if (seq->atom.type == sequence) {
    LV2_ATOM_SEQUENCE_FOREACH(seq, ev) {
      if (ev->body.type != midiEvent) continue;
      const auto* bytes = reinterpret_cast<const uint8_t*>(ev + 1);
      midiOut_.push_back({static_cast<uint32_t>(ev->time.frames),
                          std::vector<uint8_t>(bytes, bytes + ev->body.size)});
    }
  }
}

bool Instance::saveState(std::string& key, std::vector<uint8_t>& bytes, std::string& type) {
  const auto* iface = static_cast<const LV2_State_Interface*>(
      lilv_instance_get_extension_data(instance_, LV2_STATE__interface));
  // False when the plug-in has no state interface or no save function, and also when save stored
  // nothing.
  if (!iface || !iface->save) return false;
  StateStore store;
  store.urids = &world_.urids();
  if (iface->save(lilv_instance_get_handle(instance_), storeProperty, &store,
                  LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE,
                  features_.data()) != LV2_STATE_SUCCESS ||
      !store.stored) {
    return false;
  }
  key = store.key;
  bytes = store.bytes;
  type = store.type;
  return true;
}

int Instance::restoreState(const std::string& key, const std::vector<uint8_t>& bytes,
                           const std::string& type) {
  const auto* iface = static_cast<const LV2_State_Interface*>(
      lilv_instance_get_extension_data(instance_, LV2_STATE__interface));
  if (!iface || !iface->restore) return LV2_STATE_ERR_UNKNOWN;
  StateStore store;
  store.urids = &world_.urids();
  store.key = key;
  store.bytes = bytes;
  store.type = type;
  store.stored = true;
  // Passes the plug-in's own status through. Without a restore function, the result is
  // LV2_STATE_ERR_UNKNOWN.
  return iface->restore(lilv_instance_get_handle(instance_), retrieveProperty, &store,
                        LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, features_.data());
}

LilvState* Instance::saveLilvState() {
  // getPortValue, with this as its data, adds the control input values to the state alongside the
  // plug-in's own properties.
  return lilv_state_new_from_instance(plugin_, instance_, world_.urids().mapFeature(), nullptr,
                                      nullptr, nullptr, nullptr, getPortValue, this,
                                      LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, features_.data());
}

void Instance::restoreLilvState(const LilvState* state) {
  // Port values reach controls_ through setPortValue and setControl; the plug-in's properties go
  // through its own restore.
  lilv_state_restore(state, instance_, setPortValue, this, 0, features_.data());
}

std::vector<Preset> Instance::presets() const {
  LilvWorld* lw = world_.lilv();
  Node presetClass(lilv_new_uri(lw, LV2_PRESETS__Preset));
  Node label(lilv_new_uri(lw, LILV_NS_RDFS "label"));
  std::vector<Preset> list;
  // Each preset related to the plug-in is loaded to read its rdfs:label; a preset without a label
  // keeps an empty one.
  LilvNodes* related = lilv_plugin_get_related(plugin_, presetClass.node);
  LILV_FOREACH(nodes, i, related) {
    const LilvNode* preset = lilv_nodes_get(related, i);
    lilv_world_load_resource(lw, preset);
    LilvNodes* labels = lilv_world_find_nodes(lw, preset, label.node, nullptr);
    Preset entry;
    entry.uri = lilv_node_as_uri(preset);
    if (labels && lilv_nodes_size(labels) > 0) {
      entry.label = lilv_node_as_string(lilv_nodes_get_first(labels));
    }
    lilv_nodes_free(labels);
    list.push_back(entry);
  }
  lilv_nodes_free(related);
  return list;
}

bool Instance::loadPreset(const std::string& uri, std::string& error) {
  LilvWorld* lw = world_.lilv();
  Node preset(lilv_new_uri(lw, uri.c_str()));
  lilv_world_load_resource(lw, preset.node);
  // lilv gives null when the world holds no state for this URI, and that is reported as a missing
  // preset.
  LilvState* state = lilv_state_new_from_world(lw, world_.urids().mapFeature(), preset.node);
  if (!state) {
    error = "no preset " + uri;
    return false;
  }
  restoreLilvState(state);
  // Freed right after the restore, since setPortValue has already copied each value into
  // controls_.
  lilv_state_free(state);
  return true;
}

} // namespace lv2host
