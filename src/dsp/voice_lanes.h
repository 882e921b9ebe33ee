// Voices side by side: eight voices' per-sample state laid out lane by lane,
// and the kernel that renders a run of samples for all eight at once.
//
// Four things to hold in mind when reading the lane renderer:
//
// 1. The Voice objects keep the rules for everything that happens at note,
//    pedal, patch and control-block time (their code is the readable
//    statement of the rules). A pool copies its voices into lanes before it
//    first renders (Voice::exportLane), updates them in the lanes at each
//    control block (Voice::updateInLanes, which steps the envelopes with
//    stepEnvelopes below), and copies back when anything wants to look at
//    or change a voice (Voice::importLane). What travels back are the
//    per-sample records of the parts (sample_steps.h) and the oscillators'
//    phases.
//
// 2. One lane is one voice, doing exactly what Voice::updateEGs() followed
//    by Voice::process() does, operation for operation, in the same order,
//    in double precision. The envelopes and filters step with the very
//    formulas of EG, VCF and Filter (sample_steps-inl.h, compiled here for
//    each target); the mixing of the sections mirrors Voice::render(), which
//    is kept as the reference the lanes are tested against. The engine is
//    compiled without fused multiply-add, so every SIMD target computes the
//    same bits as the scalar voice.
//
// 3. Lanes that do different things are masked, not branched: a voice that
//    is silent, a section that does not play the note, an envelope in
//    another segment, a filter whose cutoff moved. State only advances where
//    the scalar voice would advance it (a silent voice's oscillators and
//    filters stand still, an oscillator whose section is off keeps its
//    phase). What is the same for every voice - the patch's waveform,
//    footages, auto-damp, detune switches - is decided once per run.
//
// 4. Output is per lane: out[i * kLanes + lane]. Summing lane 0 of group 0,
//    then lane 0 of group 1, ... and reducing the eight lanes at the end in
//    a fixed order makes the voice sum the same on every target (it is not
//    the voice-index order of the scalar loop; only the last bits differ).
//
// The kernel is compiled once per SIMD target (SSE2-era emulation, SSSE3,
// SSE4, AVX2, AVX-512) and picked at run time for the CPU it runs on. A
// target narrower than eight lanes walks the group in chunks, each chunk
// through the whole run (voice-major), so the work per lane is the same.
#pragma once

#include "dsp/sample_steps.h"

#include <cstdint>

struct alignas(64) VoiceLanes {
  static constexpr int kLanes = 8;

  // Oscillators: phases and increments in phase units; tables as offsets
  // into the flat sawtooth data (table index x table length).
  enum Oscillator { kVco1, kVco2, kVcoBrass, kVcoStrings, kOscillators };
  struct alignas(64) Osc {
    uint64_t phase[kLanes];
    uint64_t inc[kLanes];
    uint64_t pulseOffset[kLanes];
    int64_t table16[kLanes];
    int64_t table8[kLanes];
    int64_t table4[kLanes];
  };

  // The per-sample records of the envelopes (in Voice::updateEGs order),
  // the VCF and the Strings tone filter, eight lanes to each field
  // (sample_steps.h). An envelope's state holds EG::State as a number.
  enum Envelope { kSynthGate, kBrassGate, kVcf, kVca, kStrings, kEnvelopes };
  using Lane = double[kLanes];

  // The voice: 1.0 where true, 0.0 where false.
  alignas(64) double active[kLanes];
  alignas(64) double synthOn[kLanes];
  alignas(64) double brassOn[kLanes];
  alignas(64) double stringsOn[kLanes];
  alignas(64) double gainSynthe[kLanes];
  alignas(64) double gainBrass[kLanes];
  alignas(64) double gainStrings[kLanes];
  alignas(64) double vcfEnvDepth[kLanes];
  alignas(64) double keyTrackOffset[kLanes];

  Osc osc[kOscillators];
  alignas(64) EnvelopeState<Lane> env[kEnvelopes];
  alignas(64) VcfGlide<Lane> vcfGlide;
  alignas(64) VcfState<Lane> vcf;
  alignas(64) BiquadCoefficients<Lane> toneCoefficients;
  alignas(64) BiquadState<Lane> tone;

  // The VCF's per-rate tables, the same for every voice of a pool.
  const double* freq2rad = nullptr;
  const double* resoScaler = nullptr;
};

// What is the same for every lane of a run: the patch's switches, the run's
// length and whether its first sample steps the envelopes (it does not at
// the first sample of a control block, which the voice update has stepped).
struct LaneRun {
  int samples = 0;
  bool stepFirst = false;
  int32_t wave = 0;       // 0 sawtooth, else pulse
  int32_t octave = 0;     // 0 16', 1 8', 2 4'
  int32_t vco2Octave = 0; // 0 off, 1 16', 2 8', 3 4'
  bool autoDamp = false;
  bool brass16 = false, brass8 = false, brassDetuneOn = false;
  bool strings16 = false, strings8 = false, strings4 = false, stringsDetuneOn = false;
};

// What holds for every lane of one vector through a run: which sections
// some lane plays, the patch's switches where they count (the Synthe's
// waveform and the detune switches only where some lane plays the section),
// whether a cutoff glides, and whether the lanes' masks can drop out.
struct LaneSwitches {
  bool active = false;    // some lane sounds
  bool everyLane = false; // every lane sounds, each section in all or none
  bool synth = false, brass = false, strings = false;
  bool pulse = false; // the Synthe's pulse (or PWM) rather than its sawtooth
  bool vco2 = false;
  bool autoDamp = false;
  bool brassDetune = false, stringsDetune = false;
  bool glide = false;                    // some cutoff is on its way to its target
  int synthFootage = 0, vco2Footage = 0; // 0 16', 1 8', 2 4'
  bool brassFootage[3] = {}, stringsFootage[3] = {};
  bool read[3] = {}; // the first oscillator's footages some section reads
};

// The sample loops the renderer is compiled in, each for the switches it
// names (the general one tests them all on every sample, and runs while a
// cutoff glides). The sawtooth ensemble is every section played from the
// sawtooth with the second oscillator on and no detune.
enum class LoopShape { general, sawEnsemble, saw, pulse, detunedSaw, detunedPulse, kCount };

namespace voice_lanes {

// The switches of lanes first .. first + count - 1 through a run.
LaneSwitches switchesOf(const VoiceLanes& lanes, const LaneRun& run, int first, int count);

// The loop a vector with these switches runs in.
LoopShape loopShape(const LaneSwitches& switches);

// Renders run.samples samples of the eight lanes. Each section's output
// buffer holds run.samples x kLanes values; accumulate adds to what is
// there, otherwise it is overwritten. Silent lanes give 0.
void render(VoiceLanes& lanes, const LaneRun& run, double* synthe, double* brass, double* strings,
            bool accumulate);

// The control-rate step of the envelopes (Voice::updateEGs()) in the lanes
// where `where` is not 0; the others stay as they are.
void stepEnvelopes(VoiceLanes& lanes, const double* where);

// The SIMD target the renderer runs on (a Highway target bit) and its name,
// and the lanes of its vectors.
int64_t currentTarget();
int vectorLanes();
const char* targetName(int64_t target);

} // namespace voice_lanes
