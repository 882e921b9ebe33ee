// Halvora: one plug-in instance, the owner that wires the sound together:
//
//   MIDI --> note assigner --> voice pool (64 voices, one patch)
//                                 |  Synthe sum -> pan ---------------+
//                                 |  Brass sum --> Brass chain -------+--> mix --> Total
//                                 |  Strings sum -> Strings chain ----+    + flanger bus
//   global modulation (LFOs, pitch offset) --^
//
// Every object lives inside the instance, so nothing is allocated while it
// plays. Parameter values reach the objects through one converter
// (OnParamChange, halvora.param.cpp), on the audio thread.
#pragma once

#include "core/brass_chain.h"
#include "core/flanger_bus.h"
#include "core/global_modulation.h"
#include "core/midi_event_ring.h"
#include "core/note_assigner.h"
#include "core/param_ids.h"
#include "core/strings_chain.h"
#include "core/synth.h"
#include "core/voice_pool.h"
#include "dsp/stereo.h"
#include "framework/midi.h"
#include "programs/program_store.h"

#include <array>
#include <atomic>

// The fixed description of the instrument handed to the framework.
qm::Config halvoraConfig();

class Halvora : public Synth {
public:
  static constexpr int kMaxVoices = VoicePool::kMaxVoices;
  static constexpr int kTridentVoices = 8;
  static constexpr int kNumOutputs = 8;
  // Four stereo outputs: the mix, then each section alone.
  static constexpr const char* kChannelLabels[kNumOutputs] = {
      "Total L", "Total R", "Synth L", "Synth R", "Brass L", "Brass R", "Strings L", "Strings R"};
  // The build tree's VST 3 bundle, whose resources a test or tool beside it
  // uses.
  static constexpr const char* kVst3BundleName = "Halvora.vst3";

  Halvora();
  ~Halvora() override;

  void initParameters() override;
  void OnReset() override;

  // Rendering (halvora.process.cpp).
  void ProcessBlock(double** inputs, double** outputs, int nFrames) override;
  // MIDI input (halvora.midi.cpp).
  void ProcessMidiMsg(const qm::IMidiMsg& msg) override;
  // The parameter converter (halvora.param.cpp).
  using Synth::OnParamChange;
  void OnParamChange(int paramIdx) override;
  void allNotesOff() override { notes.allNotesOff(); }

  // Set when the polyphony or detune indicators changed; the editor takes it
  // on the main thread.
  bool takeGUIUpdate() { return guiUpdate_.exchange(false); }

  // The shared chains rest when silent; a test may forbid it to compare.
  void setChainsMayRest(bool allowed) {
    brass.setRestAllowed(allowed);
    strings.setRestAllowed(allowed);
    flanger.setRestAllowed(allowed);
  }

  double getAppliedSampleRate() const { return appliedSampleRate; }
  int getNumVoices() const { return voices.size(); }
  // Seconds a note may go on sounding after its key is released: the
  // longest release of the sections that sound, then the effects' tail.
  double tailSeconds() const;

  // The sounding voices as the editor's voice display shows them, published
  // by the audio thread after every block: bit 8 - k for voice k (0..7),
  // bit 0 for any played voice from the ninth on. Any thread may read it.
  int voiceMask() const { return voiceMask_.load(std::memory_order_relaxed); }

  // --- Programs, banks and state: src/programs ---
  bool SerializeState(qm::IByteChunk& chunk) const override {
    return programStore.serializeState(chunk);
  }
  int UnserializeState(const qm::IByteChunk& chunk, int startPos) override {
    return programStore.unserializeState(chunk, startPos);
  }
  int UnserializeHostState(const qm::IByteChunk& chunk, int startPos) override {
    return programStore.unserializeQuillmereState(chunk, startPos);
  }
  int unserializeQuillmereState(const qm::IByteChunk& chunk, int startPos) {
    return programStore.unserializeQuillmereState(chunk, startPos);
  }
  bool RestorePreset(int idx) override { return programStore.RestorePreset(idx); }
  std::string GetPresetName(int idx) const { return programStore.GetPresetName(idx); }
  void ModifyCurrentPreset(const char* name = nullptr) { programStore.ModifyCurrentPreset(name); }
  void initPreset() { programStore.initPreset(); }
  void copyPreset() { programStore.copyPreset(); }
  void pastePreset() { programStore.pastePreset(); }
  void setSound(const std::vector<double>& values) { programStore.setSound(values); }
  bool recallStoredSound() { return programStore.recallStoredSound(); }
  bool changePreset(int idx) { return programStore.changePreset(idx); }
  bool SavePresetAsFXP(const std::string& path) { return programStore.SavePresetAsFXP(path); }
  bool SaveBankAsFXB(const std::string& path) { return programStore.SaveBankAsFXB(path); }
  bool LoadPresetFromFXP(const std::string& path) { return programStore.LoadPresetFromFXP(path); }
  bool LoadBankFromFXB(const std::string& path) { return programStore.LoadBankFromFXB(path); }
  bool initAllPrograms();
  // MIDI program change, from the audio thread; ProcessBlock calls
  // tryApplyPendingProgramChange at its start and OnIdle shows the result.
  void requestProgramChange(int idx) { programStore.requestProgramChange(idx); }
  void midiProgramChange(int program) override { requestProgramChange(program); }
  bool tryApplyPendingProgramChange() { return programStore.tryApplyPendingProgramChange(); }
  void OnIdle() override { programStore.refreshEditorAfterRecall(); }
  programs::ProgramStore& programs() { return programStore; }

protected:
  void handleMidiEvents(int blockOffset);
  // The notes and sustain of a new host block that fall inside the control
  // block it begins in, handed to the rendering loop.
  void takeMidiOfUnfinishedControlBlock();
  void updateGUI() { guiUpdate_.store(true); }
  void applyTridentMode(bool on);
  void controlRateStep(int blockOffset);
  void renderRun(double** outputs, int offset, int position, int n);
  void applyDueEvents(int position);
  void renderSections(double** outputs, int offset, int position, int n);
  bool chainsResting() const;
  void restSections(int position, int n);
  void publishVoiceMask();

  VoicePool voices;
  BrassChain brass;
  StringsChain strings;
  FlangerBus flanger;
  GlobalModulation modulation;
  SectionSwitches sections;
  NoteAssigner notes{voices, brass, strings, modulation, tuning(), sections};
  MidiEventRing midiEvents; // notes and sustain due in this control block

  // Written by the converter; read by rendering and the editor.
  bool tridentMode = false;
  bool detuneBrassOn = false, detuneStringsOn = false;
  Stereo syntheLevel{};
  double totalGain = 0.0;
  double appliedSampleRate = -1.0;

private:
  std::atomic<bool> guiUpdate_{false};
  // The voices' section sums of the run being rendered.
  std::array<double, VoicePool::kMaxRun> syntheSum_{};
  std::array<double, VoicePool::kMaxRun> brassSum_{};
  std::array<double, VoicePool::kMaxRun> stringsSum_{};
  // A run's Strings section, dry mix and sends, before they reach the
  // host's buffers.
  struct RunBuffers {
    std::array<double, VoicePool::kMaxRun> left, right;
  };
  RunBuffers stringsRun_{}, dryRun_{}, sentRun_{};
  std::atomic<int> voiceMask_{0};

  // Last: it reserves room in the programs the framework has built.
  programs::ProgramStore programStore{*this};
};
