// A plug-in with the instrument's identity and configuration and 93 plain parameters
// that records every hook the framework calls, plus an editor stand-in.
#pragma once

#include <string>
#include <vector>

#include "framework/config.h"
#include "framework/editor_connection.h"
#include "framework/plugin_processor.h"
#include "identity/product.h"

namespace test_support {

// The instrument's setup: 93 parameters, 64 programs, MIDI in and out, MPE, state chunks and no
// host resizing. describeProduct is called before the capability fields, so the assignments after
// it take precedence over anything it sets for those fields.
inline qm::Config instrumentConfig() {
  qm::Config config;
  config.nParams = 93;
  config.nPresets = 64;
  config.channelIOStr = " 0-2 0-2.2 0-2.2.2 0-2.2.2.2";
  halvora::describeProduct(config);
  config.latency = 0;
  config.plugDoesMidiIn = true;
  config.plugDoesMidiOut = true;
  config.plugDoesMPE = true;
  config.plugDoesChunks = true;
  config.plugType = qm::kPlugTypeInstrument;
  config.plugHostResize = false;
  return config;
}

class RecordingPlugin : public qm::PluginProcessor {
public:
  std::vector<std::string> calls;
  std::vector<qm::IMidiMsg> midiIn;
  std::vector<qm::IMidiMsg> midiUI;

  explicit RecordingPlugin(const qm::Config& config = instrumentConfig())
      : qm::PluginProcessor(config) {
    // Every parameter spans 0..10 in steps of 0.01 from 0, so a normalised value is value/10; for
    // example, 2.5 is 0.25.
    for (int i = 0; i < NParams(); ++i) GetParam(i)->InitDouble("Param", 0.0, 0.0, 10.0, 0.01);
  }

  // Each hook appends one string; the source is printed as its enum number and the offset as
  // given.
  void OnParamChange(int idx, qm::EParamSource source, int offset) override {
    calls.push_back("change " + std::to_string(idx) + " " + std::to_string(source) + " " +
                    std::to_string(offset));
  }
  void OnParamChangeUI(int idx, qm::EParamSource source) override {
    calls.push_back("changeUI " + std::to_string(idx) + " " + std::to_string(source));
  }
  void OnHostIdentified() override { calls.push_back("hostIdentified"); }
  void OnIdle() override { calls.push_back("idle"); }
  void OnReset() override { calls.push_back("reset"); }
  void OnActivate(bool active) override { calls.push_back(active ? "activate" : "deactivate"); }
  // ProcessMidiMsg collects processor-side MIDI, and OnMidiMsgUI collects what the idle tick hands
  // to the UI.
  void ProcessMidiMsg(const qm::IMidiMsg& msg) override { midiIn.push_back(msg); }
  void OnMidiMsgUI(const qm::IMidiMsg& msg) override { midiUI.push_back(msg); }
};

// Records values and MIDI in arrival order; SysEx is only counted.
class RecordingEditor : public qm::IEditorConnection {
public:
  std::vector<std::pair<int, double>> values;
  std::vector<qm::IMidiMsg> midi;
  int sysex = 0;

  void SendParameterValueToControls(int idx, double normalized) override {
    values.emplace_back(idx, normalized);
  }
  void SendMidiMsgToControls(const qm::IMidiMsg& msg) override { midi.push_back(msg); }
  void SendSysexMsgToControls(const qm::ISysEx&) override { ++sysex; }
};

} // namespace test_support
