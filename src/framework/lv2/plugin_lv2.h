// The LV2 binding's plug-in instance: one instrument (known only as a
// PluginProcessor) behind the LV2 C interface, with its ports, its state
// through the state interface and its MIDI in and out as atom sequences.
//
// Threads: run() is the audio thread and the only place the sound changes;
// it reads the control ports, hands MIDI to the instrument, renders and
// writes MIDI thru, touching only buffers sized at instantiation, atomics
// and the framework's rings. Saving and restoring state come from the
// host's main (or worker) thread, never at the same time as run(); a
// restore stores values that run() applies at its next block.
//
// The instance is the instrument's IHostLink; its calls reach the host
// through an editor opened on the instance (see plugin_lv2_ui.h).
#pragma once

#include <lv2/atom/atom.h>
#include <lv2/atom/forge.h>
#include <lv2/core/lv2.h>
#include <lv2/log/logger.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include <memory>
#include <string>
#include <vector>

#include "framework/host_link.h"
#include "framework/lv2/lv2_ports.h"
#include "framework/plugin_processor.h"

namespace qm::lv2 {

// What the product root tells the binding about its one plug-in.
struct PluginClass {
  const char* uri;      // the plug-in's URI, as its description names it
  const char* stateKey; // the state property holding the instrument's chunk
  PluginProcessor* (*create)();
};

class PluginLV2 final : public IHostLink {
public:
  // The largest block rendered in one go when the host states none.
  static constexpr int kDefaultMaxBlock = 4096;
  // A saved state larger than this is refused.
  static constexpr uint32_t kMaxStateBytes = 64 * 1024 * 1024;

  // Null, with the reason in error, when the host lacks urid:map or the
  // rate is not usable.
  static std::unique_ptr<PluginLV2> create(const PluginClass& plugin, double sampleRate,
                                           const LV2_Feature* const* features, std::string& error);
  ~PluginLV2() override;

  PluginProcessor& processor() { return *plug_; }
  const PortLayout& layout() const { return layout_; }

  // --- LV2 core ---
  void connectPort(uint32_t port, void* data);
  void activate();
  void deactivate();
  void run(uint32_t nFrames);

  // --- State ---
  LV2_State_Status save(LV2_State_Store_Function store, LV2_State_Handle handle);
  // A missing or foreign property, a wrong type or a chunk the instrument
  // cannot read fails with nothing changed: the instance keeps playing
  // the sound it had.
  LV2_State_Status restore(LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle);
  // The bytes save() stores: the instrument's chunk, then a 32-bit bypass
  // word, as the VST 3 binding stores them.
  bool stateBytes(IByteChunk& chunk) const;
  // Reads bytes in that layout; false leaves everything as it was.
  bool restoreStateBytes(const uint8_t* data, uint32_t size);

  // --- IHostLink (main thread) ---
  // LV2 gives the DSP side no way to call its host: these reach the host
  // through the editor's UI when one opened on this instance (it attaches
  // itself), and change nothing otherwise.
  void SetUiLink(IHostLink* link) { uiLink_ = link; }
  void SetHostParamValue(int idx, double value) override {
    if (uiLink_) uiLink_->SetHostParamValue(idx, value);
  }
  void BeginInformHostOfParamChange(int idx) override {
    if (uiLink_) uiLink_->BeginInformHostOfParamChange(idx);
  }
  void InformHostOfParamChange(int idx, double value) override {
    if (uiLink_) uiLink_->InformHostOfParamChange(idx, value);
  }
  void EndInformHostOfParamChange(int idx) override {
    if (uiLink_) uiLink_->EndInformHostOfParamChange(idx);
  }
  void BeginGroupEdit() override {}
  void EndGroupEdit() override {}
  bool ResizeEditor(int width, int height) override {
    return uiLink_ && uiLink_->ResizeEditor(width, height);
  }
  void LatencyChanged(int) override {}
  void ParameterValuesChanged() override {
    if (uiLink_) uiLink_->ParameterValuesChanged();
  }
  void HoldHostCalls() override {}
  void ReleaseHostCalls() override {}

private:
  struct Uris {
    LV2_URID atomChunk = 0;
    LV2_URID atomSequence = 0;
    LV2_URID atomInt = 0;
    LV2_URID midiEvent = 0;
    LV2_URID maxBlockLength = 0;
    LV2_URID nominalBlockLength = 0;
    LV2_URID stateKey = 0;
  };

  PluginLV2(const PluginClass& plugin, PluginProcessor* plug, LV2_URID_Map* map, LV2_Log_Log* log);
  void readOptions(const LV2_Feature* const* features, int& maxBlock);
  void readControlPorts();
  void renderSlice(const LV2_Atom_Sequence* midiIn, const LV2_Atom_Event*& next, uint32_t start,
                   int nFrames);
  void writeMidiOutput(uint32_t start, int nFrames);

  std::unique_ptr<PluginProcessor> plug_;
  IHostLink* uiLink_ = nullptr;
  PortLayout layout_;
  LV2_URID_Map* map_;
  LV2_Log_Logger logger_{};
  Uris uris_;

  // Port buffers as the host connected them.
  std::vector<const float*> controls_;
  std::vector<float*> audioOut_;
  const LV2_Atom_Sequence* midiIn_ = nullptr;
  LV2_Atom_Sequence* midiOut_ = nullptr;
  // The control values run() last applied; a port that still holds its
  // value does not override a value set since (a restored state).
  std::vector<float> lastControls_;
  bool controlsKnown_ = false;

  // Channel pointers for ProcessBlock, into the scratch buffers.
  std::vector<double*> outputPtrs_;
  std::vector<double*> inputPtrs_;
  LV2_Atom_Forge forge_{};
  LV2_Atom_Forge_Frame midiOutFrame_{};
};

// The entry points of one plug-in class, for the module's lv2_descriptor.
const LV2_Descriptor* describePlugin(const PluginClass& plugin);

} // namespace qm::lv2
