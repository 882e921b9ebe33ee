// Synth: the maker's reusable synthesizer base between the plug-in framework
// and the instrument. It owns what every instrument of the family shares:
// the configuration file, the tuning client, the incoming MIDI queue, MIDI
// learn and the control-block timing.
//
// Threads: a parameter change from any thread stores the value and marks the
// parameter; only the audio thread applies values to the sound, at the start
// of every block (and the host's activation, outside processing, applies all
// of them). Nothing here calls the host from the audio thread: a learned
// controller's value reaches the host through the block's output.
//
// Timing: control blocks of about a millisecond run on one grid counted from
// the last reset, whatever the host's block size; a control block may
// straddle host blocks. Everything the host times inside its block is placed
// on that grid: a note or the sustain pedal at its own sample, a controller,
// pitch bend or parameter change at the first control-block start at or
// after its sample. So a performance sounds the same at any block size.
#pragma once

#include <cstdint>
#include <vector>

#include "dsp/pitch.h"
#include "dsp/tuning.h"
#include "framework/midi.h"
#include "framework/plugin_processor.h"
#include "settings/config_file.h"
#include "settings/midi_learn.h"

class Synth : public qm::PluginProcessor {
public:
  static constexpr int kMidiQueueCapacity = 512;

  explicit Synth(const qm::Config& config);
  ~Synth() override;

  // Pitch index (1/128 semitone, 0 = 8.176 Hz) to Hz.
  static double convert2Hz(int index) { return pitch::convert2Hz(index); }

  int getFrequency(int note) { return tuning_.getFrequency(note); }
  bool noteShouldBeSkipped(int note) { return tuning_.noteShouldBeSkipped(note); }
  bool hasMTSMaster() const { return tuning_.hasMTSMaster(); }
  const char* getTuningName() { return tuning_.getTuningName(); }

  // Reads the configuration file into the settings (all keys).
  bool loadConfig() { return config_.file.loadConfig(); }
  ConfigFile& configFile() { return config_.file; }
  const ConfigSettings& settings() const { return config_.file.settings; }

  int getControlBlockSize() const { return controlBlockSize; }
  int getControlBlockLeft() const { return controlBlockLeft; }

  // Instrument hooks; the base's are empty.
  virtual void createGraphics() {}
  virtual void resizeUI(int size) { (void)size; }
  virtual void allNotesOff() {}
  virtual void initParameters() {}

  void ProcessBlock(double** inputs, double** outputs, int nFrames) override {
    (void)inputs, (void)outputs, (void)nFrames;
  }
  void OnReset() override;
  void OnActivate(bool active) override;

  // A value was stored (any thread): offered to a waiting MIDI-learn
  // request, then marked for the audio thread.
  void OnParamChange(int paramIdx, qm::EParamSource source, int sampleOffset) final;
  // Applies a stored value to the sound (audio thread, or outside
  // processing); the instrument converts it.
  using qm::PluginProcessor::OnParamChange;

  // MIDI learn, driven by the editor's learn switch. While a request waits,
  // the MIDI input hands controllers 0..119 to setMidiLearnCC instead of
  // playing them, and every parameter change is offered to the request.
  void doMidiLearn(bool on) { midiLearn_.doMidiLearn(on); }
  void doMidiUnlearn(bool on) { midiLearn_.doMidiUnlearn(on); }
  bool midiLearnWaiting() const { return midiLearn_.learning(); }
  void setMidiLearnCC(int controller) { midiLearn_.setMidiLearnCC(controller); }
  bool applyMidiLearn() { return midiLearn_.applyMidiLearn(); }
  // True once after a request completed, from either thread: the editor's
  // timer turns its learn switch off when it sees it.
  bool takeMidiLearnCompleted() { return midiLearn_.takeCompleted(); }
  // Audio thread: a learned controller moved. Sets its parameter from
  // value / 127 unless it is already there, applies it at once and reports
  // it for the host and the editor. Unmapped controllers do nothing.
  void applyMidiController(int controller, int value, int sampleOffset);

  // A MIDI program change that is not ignored by the settings.
  virtual void midiProgramChange(int program) { (void)program; }

protected:
  Tuning& tuning() { return tuning_; }

  // Audio thread, at every control-block start before its MIDI: applies the
  // host's parameter changes due there and counts the control block.
  void startControlBlock();
  // A message at `offset` samples into the host block, counted from the next
  // control-block start instead (negative inside the unfinished one).
  int fromNextControlBlock(int offset) const { return offset - controlBlockLeft; }
  // Samples from the next control-block start to the first control-block
  // start at or after `fromNext` (what fromNextControlBlock gives).
  int roundUpToControlBlock(int fromNext) const;

  int controlBlockSize = 0;
  int controlBlockLeft = 0;
  qm::IMidiQueue midiQueue{kMidiQueueCapacity, kMidiQueueCapacity};

private:
  // Opening creates the file (or copies the default beside the bundle) and
  // reads it; declared before tuning_ so that happens before the tuning
  // client registers.
  struct OpenedConfig {
    OpenedConfig() { file.openDefault(); }
    ConfigFile file;
  };

  OpenedConfig config_;
  MidiLearn midiLearn_;
  Tuning tuning_;

  // Host parameter changes timed inside a block: by parameter, the number
  // of the control block at whose start the change applies, or -1.
  std::vector<std::int64_t> paramDueAt_;
  int paramsDue_ = 0;
  std::int64_t controlBlocksStarted_ = 0;
};
