// Our own small LV2 host on lilv, the reference host library: it loads a
// bundle the way hosts do (the world reads the bundle's manifest and
// description, the plug-in is found by URI, instantiated with the features
// a host offers), connects every port, runs blocks with MIDI, reads and
// writes state through the plug-in's state interface and recalls presets
// through lilv's state API. The tests and the lv2_render tool drive the
// built Halvora.lv2 with it.
#pragma once

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/log/log.h>
#include <lv2/options/options.h>
#include <lv2/urid/urid.h>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace lv2host {

// urid:map and urid:unmap over one table; safe from any thread.
class UridMap {
public:
  UridMap();
  LV2_URID map(const char* uri);
  const char* unmap(LV2_URID urid);
  LV2_URID_Map* mapFeature() { return &map_; }
  LV2_URID_Unmap* unmapFeature() { return &unmap_; }

private:
  std::mutex mutex_;
  std::map<std::string, LV2_URID> ids_;
  std::vector<std::unique_ptr<std::string>> uris_;
  LV2_URID_Map map_{};
  LV2_URID_Unmap unmap_{};
};

// The lilv world with one bundle loaded. Messages the plug-in logs are kept.
class World {
public:
  World();
  ~World();
  World(const World&) = delete;
  World& operator=(const World&) = delete;

  // Loads the bundle folder (with or without the trailing slash); false,
  // with lilv's complaint or ours in error, when it holds no plug-in.
  bool loadBundle(const std::string& folder, std::string& error);
  const LilvPlugin* plugin(const std::string& uri) const;
  LilvWorld* lilv() { return world_; }
  UridMap& urids() { return urids_; }

private:
  LilvWorld* world_;
  UridMap urids_;
};

struct PortInfo {
  uint32_t index = 0;
  std::string symbol;
  std::string name;
  bool input = false;
  bool control = false;
  bool audio = false;
  bool atom = false;
  float defaultValue = 0.0f, minimum = 0.0f, maximum = 0.0f;
};

struct Preset {
  std::string uri;
  std::string label;
};

struct MidiEvent {
  uint32_t frame = 0;
  std::vector<uint8_t> bytes;
};

class Instance {
public:
  static constexpr uint32_t kAtomBufferBytes = 16384;

  // Null, with the reason in error, when the plug-in is not in the world or
  // will not instantiate.
  static std::unique_ptr<Instance> open(World& world, const std::string& uri, double sampleRate,
                                        int maxBlock, std::string& error);
  ~Instance();

  const std::vector<PortInfo>& ports() const { return ports_; }
  // The port with this symbol, or -1.
  int portIndex(const std::string& symbol) const;
  // The control input ports in port order: their current values.
  float control(uint32_t port) const { return controls_[port]; }
  void setControl(uint32_t port, float value) { controls_[port] = value; }
  bool setControl(const std::string& symbol, float value);

  // Queued for the next run(), at its frame within that block.
  void sendMidi(uint32_t frame, std::vector<uint8_t> bytes);
  // One block: queued MIDI in, audio and MIDI thru out.
  void run(uint32_t nFrames);
  // The block's output of an audio output port (by output channel).
  const std::vector<float>& audio(int channel) const { return audio_[channel]; }
  int nAudioOutputs() const { return static_cast<int>(audio_.size()); }
  const std::vector<MidiEvent>& midiOut() const { return midiOut_; }

  // The plug-in's state property (key, bytes, type URI) as its save() hands
  // it over; false when it has no state interface or stores nothing.
  bool saveState(std::string& key, std::vector<uint8_t>& bytes, std::string& type);
  // Hands one property to the plug-in's restore(); returns its status.
  int restoreState(const std::string& key, const std::vector<uint8_t>& bytes,
                   const std::string& type);
  // A whole state as lilv saves and restores it for a session.
  LilvState* saveLilvState();
  void restoreLilvState(const LilvState* state);

  std::vector<Preset> presets() const;
  // Recalls a preset as hosts do (lilv_state_restore: the state, then the
  // port values); false, with the reason in error, for an unknown one.
  bool loadPreset(const std::string& uri, std::string& error);

  LilvInstance* lilv() { return instance_; }
  World& world() { return world_; }
  // Everything the plug-in wrote to log:log.
  const std::string& log() const { return log_; }

  static int logPrintf(LV2_Log_Handle handle, LV2_URID type, const char* format, ...);
  static int logVPrintf(LV2_Log_Handle handle, LV2_URID type, const char* format, va_list args);

private:
  Instance(World& world, const LilvPlugin* plugin);
  bool instantiate(double sampleRate, int maxBlock, std::string& error);

  World& world_;
  const LilvPlugin* plugin_;
  LilvInstance* instance_ = nullptr;
  std::vector<PortInfo> ports_;
  std::vector<float> controls_;
  std::vector<std::vector<float>> audio_;
  std::vector<uint32_t> audioPorts_;
  // Atom buffers, 8-byte aligned.
  std::vector<uint64_t> midiInBuffer_;
  std::vector<uint64_t> midiOutBuffer_;
  std::vector<MidiEvent> pendingMidi_;
  std::vector<MidiEvent> midiOut_;
  int maxBlock_ = 0;
  double sampleRate_ = 0.0;

  int32_t maxBlockOption_ = 0;
  float sampleRateOption_ = 0.0f;
  std::vector<LV2_Options_Option> options_;
  LV2_Log_Log logFeature_{};
  LV2_Feature mapFeature_{}, unmapFeature_{}, optionsFeature_{}, logFeatureEntry_{};
  std::vector<const LV2_Feature*> features_;
  std::string log_;
};

} // namespace lv2host
