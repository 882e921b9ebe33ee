/*
 * Tests a synthesizer Voice through its public calls: velocity gains, detune routing to
 * per-section oscillators, filter key tracking, pulse width, section gating, sustain pedal and
 * release countdown, the brass pending state, envelope updates, inactivity, sample-rate refusal
 * and allocation-free playing. The VoiceTest fixture owns a patch, a context and a voice; SetUp
 * binds the patch by pointer, sets the rate, then pushes each live setting through patchChanged.
 * Tests edit the patch, call patchChanged for the live settings they touch, then start notes with
 * noteOn and drive time with runBlocks. referenceVco builds a standalone oscillator whose phase
 * increment the voice's oscillators must match exactly.
 */
#include "dsp/voice.h"

#include "support/allocation_counter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

// Every voice and reference oscillator uses this rate, so exact phase-increment comparisons hold
// only while both sides share it.
constexpr double kRate = 44100.0;
// All block loops call update once every kBlock samples, so Voice::kDampBlocks is counted in these
// blocks.
constexpr int kBlock = 44; // one control block at 44.1 kHz

// Every setting that lives on in the voice's own objects.
constexpr VoiceSetting kLiveSettings[] = {
    VoiceSetting::vco1Shape,     VoiceSetting::vco2Detune, VoiceSetting::brassDetune,
    VoiceSetting::stringsDetune, VoiceSetting::cutoff,     VoiceSetting::resonance,
    VoiceSetting::vcfAttack,     VoiceSetting::vcfDecay,   VoiceSetting::vcfSustain,
    VoiceSetting::vcfRelease,    VoiceSetting::vcaAttack,  VoiceSetting::vcaDecay,
    VoiceSetting::vcaSustain,    VoiceSetting::vcaRelease, VoiceSetting::stringsAttack,
    VoiceSetting::stringsRelease};

// A patch with audible settings on every section, as a program would set it.
VoicePatch audiblePatch() {
  // Every section has a volume of 1 and all brass and strings footages are on, so any enabled
  // section yields a nonzero summed output in the gating tests.
  VoicePatch p;
  p.octave = 1;
  p.wave = 0;
  p.pulseWidth = 0.5;
  p.cutoff = 17280;
  p.vcfEnvelope = {0.0, 0.5, 0.5, 0.3};
  p.vcaEnvelope = {0.0, 0.5, 1.0, 0.5};
  // With the attenuator at 1, gainSynthe is volumeSynthe times the velocity factor only, as the
  // velocity test's 0.8 * 0.5 * factor shows once it changes the attenuator.
  p.attenuator = 1.0;
  p.autoDamp = true;
  p.brass16 = p.brass8 = true;
  p.strings16 = p.strings8 = p.strings4 = true;
  p.stringsAttack = 0.0;
  p.stringsRelease = 0.5;
  p.volumeSynthe = p.volumeBrass = p.volumeStrings = 1.0;
  return p;
}

// A voice playing the fixture's patch, handed the context the note
// assigner would hand it.
class VoiceTest : public ::testing::Test {
protected:
  void SetUp() override {
    voice.setPatch(&patch);
    // ASSERT stops SetUp if the rate is refused, since every later check depends on kRate.
    ASSERT_TRUE(voice.setSampleRate(kRate));
    // Applies each live setting once, so the voice's oscillators, filter and envelopes start from
    // the patch before the first note.
    for (VoiceSetting s : kLiveSettings) voice.patchChanged(s);
  }

  void noteOn(int note, int velocity, int sequence, bool synthe, bool brass, bool strings,
              bool pending) {
    // Pitch is passed in units of 128 per key, so note 60 becomes pitch 7680.
    voice.setNoteOn(note, note * 128, velocity, sequence, synthe, brass, strings, pending, context);
  }

  // Runs control blocks the way the instrument does: update at the first
  // sample, updateEGs on the others.
  void runBlocks(int blocks, VoiceOutput* sum = nullptr) {
    for (int b = 0; b < blocks; ++b) {
      // Offset 0 tunes to the bare pitch, which replaces the +1 that note-on applies.
      voice.update(0, false, context);
      for (int i = 0; i < kBlock; ++i) {
        if (i > 0) voice.updateEGs();
        const VoiceOutput out = voice.process();
        if (sum) {
          // Absolute values are summed, so a section's total stays 0 only if every one of its
          // samples is exactly 0.
          sum->synthe += std::abs(out.synthe);
          sum->brass += std::abs(out.brass);
          sum->strings += std::abs(out.strings);
        }
      }
    }
  }

  VoicePatch patch = audiblePatch();
  VoiceContext context;
  Voice voice;
};

// Mirrors the voice's tuning inputs (rate, offset, pitch) in a lone VCO, so phaseInc equality
// means the voice computed the same increment.
VCO referenceVco(int pitch, int offset = 0) {
  VCO vco;
  vco.setSampleRate(kRate);
  vco.setPitchOffset(offset);
  vco.update(pitch);
  return vco;
}

TEST_F(VoiceTest, VelocityScalesEachSectionByItsSensitivity) {
  struct Case {
    int velocity;
    double sensitivity;
    double factor;
  };
  // The expected factor is sensitivity * (velocity / 127 - 1) + 1: sensitivity 0 or velocity 127
  // gives 1, and velocity 64 at sensitivity 0.5 gives 0.5 * (0.504 - 1) + 1 ≈ 0.752.
  const Case cases[] = {
      {127, 0.0, 1.0}, {127, 0.3, 1.0}, {127, 1.0, 1.0},     {64, 1.0, 64.0 / 127},
      {64, 0.0, 1.0},  {1, 0.0, 1.0},   {1, 1.0, 1.0 / 127}, {64, 0.5, 0.5 * (64.0 / 127 - 1) + 1},
  };
  patch.volumeSynthe = 0.8;
  patch.attenuator = 0.5;
  patch.volumeBrass = 0.6;
  patch.volumeStrings = 0.7;
  context.brassEnvelopeRunning = true;
  for (const auto& c : cases) {
    // These fields are changed without patchChanged; the expectations pass because each note-on
    // reads them afresh.
    patch.velSynthe = patch.velBrass = patch.velStrings = c.sensitivity;
    noteOn(60, c.velocity, 1, true, true, true, false);
    EXPECT_NEAR(voice.gainSynthe(), 0.8 * 0.5 * c.factor, 1e-12)
        << c.velocity << " " << c.sensitivity;
    EXPECT_NEAR(voice.gainBrass(), 0.6 * c.factor, 1e-12) << c.velocity << " " << c.sensitivity;
    EXPECT_NEAR(voice.gainStrings(), 0.7 * c.factor, 1e-12) << c.velocity << " " << c.sensitivity;
  }
}

TEST_F(VoiceTest, DetuneOffsetsReachTheirSectionsOscillators) {
  struct Case {
    VoiceSetting setting;
    int offset;
  };
  const Case cases[] = {
      {VoiceSetting::brassDetune, 8},     {VoiceSetting::brassDetune, -896},
      {VoiceSetting::stringsDetune, 224}, {VoiceSetting::stringsDetune, -896},
      {VoiceSetting::vco2Detune, 64},     {VoiceSetting::vco2Detune, -38},
  };
  context.brassEnvelopeRunning = true;
  for (const auto& c : cases) {
    // vco2 is the default target, used for the vco2Detune cases.
    const VCO* vco = &voice.vco2();
    if (c.setting == VoiceSetting::brassDetune) {
      patch.brassDetune = c.offset;
      patch.brassDetuneOn = true;
      vco = &voice.vcoBrass();
    } else if (c.setting == VoiceSetting::stringsDetune) {
      patch.stringsDetune = c.offset;
      patch.stringsDetuneOn = true;
      vco = &voice.vcoStrings();
    } else {
      patch.vco2Detune = c.offset;
    }
    // The detune is a live setting, so it reaches the section's oscillator only through
    // patchChanged; -896 is seven keys down at 128 units per key.
    voice.patchChanged(c.setting);
    noteOn(60, 100, 1, true, true, true, false);
    // The note-on update runs at the note's pitch plus 1.
    EXPECT_EQ(vco->phaseInc(), referenceVco(60 * 128 + 1, c.offset).phaseInc()) << c.offset;
  }
}

// A detune so small that its offset truncates to 0 still plays the section's
// own oscillator; only a detune of 0 reads the main one.
TEST_F(VoiceTest, SectionReadsItsOwnOscillatorWhenItsDetuneIsOn) {
  context.brassEnvelopeRunning = true;
  for (bool on : {false, true}) {
    voice.setSampleRate(kRate);
    patch.brassDetuneOn = on;
    patch.brassDetune = 0;
    voice.patchChanged(VoiceSetting::brassDetune);
    noteOn(60, 100, 1, false, true, false, false);
    runBlocks(3);
    // With detune off, the brass section plays vco1 and its own oscillator stays at phase 0; with
    // detune on, even an offset of 0 advances vcoBrass.
    EXPECT_EQ(voice.vcoBrass().phase() != 0, on);
    EXPECT_NE(voice.vco1().phase(), 0);
  }
}

// Key tracking and the attenuator are used as the patch gives them: 128
// units per key is exactly the same filter as the cutoff moved up by the
// same amount, and an attenuator of 0.5 halves the signal.
TEST(VoiceConversions, KeyTrackAndAttenuatorAreUsedAsGiven) {
  // Renders 2000 samples of note 72 at full velocity, so velocity sensitivity cannot change the
  // level.
  auto render = [](int cutoff, double keyTrack, double attenuator) {
    VoicePatch patch;
    patch.cutoff = cutoff;
    patch.keyTrack = keyTrack;
    patch.attenuator = attenuator;
    patch.resonance = 0.3;
    patch.vcaEnvelope.sustain = 1.0;
    patch.volumeSynthe = 1.0;
    Voice v;
    v.setPatch(&patch);
    v.setSampleRate(kRate);
    for (VoiceSetting s : kLiveSettings) v.patchChanged(s);
    const VoiceContext context;
    v.setNoteOn(72, 72 * 128, 127, 1, true, false, false, false, context);
    std::vector<double> out;
    for (int i = 0; i < 2000; ++i) {
      if (i % kBlock == 0)
        v.update(0, false, context);
      else
        v.updateEGs();
      out.push_back(v.process().synthe);
    }
    return out;
  };
  // At note 72 a key track of 128 must add exactly 12 * 128 = 1536 to the cutoff, the same filter
  // input as moved; ASSERT_EQ needs bit-identical samples.
  const auto tracked = render(4000, 128, 1.0);
  const auto moved = render(4000 + 12 * 128, 0, 1.0);
  const auto halved = render(4000 + 12 * 128, 0, 0.5);
  const auto untracked = render(4000, 0, 1.0);
  double diff = 0.0;
  for (size_t i = 0; i < tracked.size(); ++i) {
    ASSERT_EQ(tracked[i], moved[i]) << i;
    ASSERT_DOUBLE_EQ(halved[i], 0.5 * moved[i]) << i;
    diff += std::abs(tracked[i] - untracked[i]);
  }
  // Guards against key tracking being ignored: the tracked and untracked renders must differ
  // audibly.
  EXPECT_GT(diff, 1.0);
}

TEST_F(VoiceTest, PulseWidthZeroIsSilentAndOneIsSquare) {
  patch.wave = 1;
  struct Case {
    double width;
    double positiveShare; // < 0: silent
  };
  // Width 0 must give silence below 1e-6; width 1 must give a square wave, positive about half the
  // time with a mean near 0.
  for (const Case c : {Case{0.0, -1.0}, Case{1.0, 0.5}}) {
    voice.setSampleRate(kRate);
    patch.pulseWidth = c.width;
    voice.patchChanged(VoiceSetting::vco1Shape);
    noteOn(57, 127, 1, true, false, false, false);
    // 50 blocks is 2200 samples; the measurement then spans 44100 samples, one second.
    runBlocks(50); // past the filter's start-up transient
    double peak = 0.0, mean = 0.0;
    int positive = 0;
    const int n = 44100;
    for (int i = 0; i < n; ++i) {
      if (i % kBlock == 0)
        voice.update(0, false, context);
      else
        voice.updateEGs();
      const double y = voice.process().synthe;
      peak = std::max(peak, std::abs(y));
      mean += y / n;
      positive += y > 0.0;
    }
    if (c.positiveShare < 0) {
      EXPECT_LT(peak, 1e-6) << c.width;
    } else {
      EXPECT_GT(peak, 0.3) << c.width;
      EXPECT_NEAR(static_cast<double>(positive) / n, c.positiveShare, 0.02) << c.width;
      EXPECT_NEAR(mean, 0.0, 0.01) << c.width;
    }
  }
}

TEST_F(VoiceTest, SecondOscillatorOffIsTunedButNeverAdvanced) {
  patch.vco2Detune = 32;
  voice.patchChanged(VoiceSetting::vco2Detune);
  // Octave 0 switches the second oscillator off: it is still tuned to 60 * 128 plus the 32 offset
  // after the block updates, but its phase never moves from 0.
  for (int octave : {0, 1, 2, 3}) {
    voice.setSampleRate(kRate);
    patch.vco2Octave = octave;
    noteOn(60, 127, 1, true, false, false, false);
    runBlocks(2);
    EXPECT_EQ(voice.vco2().phaseInc(), referenceVco(60 * 128, 32).phaseInc()) << octave;
    if (octave == 0)
      EXPECT_EQ(voice.vco2().phase(), 0);
    else
      EXPECT_NE(voice.vco2().phase(), 0) << octave;
  }
}

TEST_F(VoiceTest, SectionThatIsOffIsSilentAndLeavesItsOscillator) {
  patch.vco2Octave = 2;
  patch.brassDetune = 35;
  patch.brassDetuneOn = true;
  patch.stringsDetune = -35;
  patch.stringsDetuneOn = true;
  voice.patchChanged(VoiceSetting::brassDetune);
  voice.patchChanged(VoiceSetting::stringsDetune);
  context.brassEnvelopeRunning = true;
  struct Case {
    bool synthe, brass, strings;
  };
  // vco1 must advance in every case, while vco2, vcoBrass and vcoStrings advance only when their
  // section is on, because both detunes are on and the sections read their own oscillators.
  for (const Case c : {Case{true, false, false}, Case{false, true, false}, Case{false, false, true},
                       Case{true, true, true}}) {
    voice.setSampleRate(kRate);
    // Phases are taken after setSampleRate and before the note, so the checks compare against
    // whatever the previous case left.
    const int32_t vco1 = voice.vco1().phase(), vco2 = voice.vco2().phase();
    const int32_t brass = voice.vcoBrass().phase(), strings = voice.vcoStrings().phase();
    noteOn(60, 127, 1, c.synthe, c.brass, c.strings, false);
    VoiceOutput sum;
    runBlocks(20, &sum);
    EXPECT_EQ(sum.synthe > 0.0, c.synthe);
    EXPECT_EQ(sum.brass > 0.0, c.brass);
    EXPECT_EQ(sum.strings > 0.0, c.strings);
    EXPECT_EQ(voice.vco2().phase() != vco2, c.synthe);
    EXPECT_EQ(voice.vcoBrass().phase() != brass, c.brass);
    EXPECT_EQ(voice.vcoStrings().phase() != strings, c.strings);
    EXPECT_NE(voice.vco1().phase(), vco1);
  }
}

TEST_F(VoiceTest, SustainedNoteReleasesWhenThePedalLifts) {
  noteOn(60, 100, 1, true, false, true, false);
  voice.setSustain(true);
  runBlocks(5);
  // The key is released while the pedal is down, so the envelopes must stay in decay, even after
  // 100 blocks.
  voice.setNoteOff(false);
  runBlocks(100);
  EXPECT_EQ(voice.egVCA().state(), EG::kDecay);
  EXPECT_EQ(voice.egStrings().state(), EG::kDecay);
  // Lifting the pedal must move all three envelopes to release at once, without waiting for a
  // block.
  voice.setSustain(false);
  EXPECT_EQ(voice.egVCA().state(), EG::kRelease);
  EXPECT_EQ(voice.egVCF().state(), EG::kRelease);
  EXPECT_EQ(voice.egStrings().state(), EG::kRelease);
}

TEST_F(VoiceTest, PedalLiftWithKeyStillDownChangesNothing) {
  noteOn(60, 100, 1, true, false, false, false);
  voice.setSustain(true);
  // The key is still down, so lifting the pedal must leave the gate open and the VCA in decay.
  voice.setSustain(false);
  runBlocks(5);
  EXPECT_EQ(voice.egVCA().state(), EG::kDecay);
  EXPECT_TRUE(voice.gate());
}

TEST_F(VoiceTest, ImmediateNoteOffClosesBothGatesAtOnce) {
  context.brassEnvelopeRunning = true;
  // An immediate note-off closes both gates and the VCA whether 0 or 3 keys are held elsewhere.
  for (int held : {0, 3}) {
    context.syntheKeysHeld = context.brassKeysHeld = held;
    noteOn(60, 100, 1, true, true, false, false);
    runBlocks(5);
    voice.setNoteOff(true);
    EXPECT_EQ(voice.egSynthGate().state(), EG::kRelease) << held;
    EXPECT_EQ(voice.egBrassGate().state(), EG::kRelease) << held;
    EXPECT_EQ(voice.egVCA().state(), EG::kRelease) << held;
  }
}

TEST_F(VoiceTest, ReleasedKeyLosesItsGateAfterFortyBlocksOnlyWhileOthersAreHeld) {
  struct Case {
    int syntheKeys, brassKeys;
  };
  context.brassEnvelopeRunning = true;
  // Each case gives the keys held elsewhere per section; -1 counts as none, so only positive
  // counts close a gate.
  for (const Case c : {Case{0, 0}, Case{1, 0}, Case{0, 2}, Case{-1, 1}, Case{2, 2}}) {
    context.syntheKeysHeld = c.syntheKeys;
    context.brassKeysHeld = c.brassKeys;
    voice.setSampleRate(kRate);
    noteOn(60, 100, 1, true, true, false, false);
    runBlocks(5);
    voice.setNoteOff(false);
    // Both gates must stay open for kDampBlocks - 1 blocks and close only on block kDampBlocks.
    runBlocks(Voice::kDampBlocks - 1);
    EXPECT_EQ(voice.egSynthGate().state(), EG::kDecay);
    EXPECT_EQ(voice.egBrassGate().state(), EG::kDecay);
    runBlocks(1);
    EXPECT_EQ(voice.egSynthGate().state() == EG::kRelease, c.syntheKeys > 0) << c.syntheKeys;
    EXPECT_EQ(voice.egBrassGate().state() == EG::kRelease, c.brassKeys > 0) << c.brassKeys;
    runBlocks(100);
    // After 100 more blocks, a gate whose section had no other keys held is still open.
    EXPECT_EQ(voice.egSynthGate().isOn(), c.syntheKeys <= 0);
  }
}

// A countdown left from an earlier release must not cut a later note that
// the pedal holds.
TEST_F(VoiceTest, RetriggeredNoteHeldByThePedalKeepsItsGate) {
  // Two other keys are held, so the first release arms the countdown; the pedal-held retrigger
  // must clear it.
  context.syntheKeysHeld = 2;
  noteOn(60, 100, 1, true, false, false, false);
  voice.setNoteOff(false);
  runBlocks(10);
  noteOn(60, 100, 2, true, false, false, false);
  voice.setSustain(true);
  voice.setNoteOff(false);
  runBlocks(2 * Voice::kDampBlocks);
  EXPECT_EQ(voice.egSynthGate().state(), EG::kDecay);
  EXPECT_EQ(voice.egVCA().state(), EG::kDecay);
}

TEST_F(VoiceTest, GateOffCallsCloseOnlyTheirOwnGate) {
  context.brassEnvelopeRunning = true;
  noteOn(60, 100, 1, true, true, false, false);
  // Each gate-off call touches only its own gate; the VCA stays in attack.
  voice.setGateSyntheOff();
  EXPECT_EQ(voice.egSynthGate().state(), EG::kRelease);
  EXPECT_EQ(voice.egBrassGate().state(), EG::kAttack);
  voice.setGateBrassOff();
  EXPECT_EQ(voice.egBrassGate().state(), EG::kRelease);
  EXPECT_EQ(voice.egVCA().state(), EG::kAttack);
}

TEST_F(VoiceTest, BrassOnlyVoiceLivesWhilePendingOrWhileTheBrassEnvelopeRuns) {
  struct Case {
    bool pending, running;
    bool active, pendingAfter;
  };
  // Columns: pending and envelope running going in; active and still pending after one block.
  const Case cases[] = {
      {true, false, true, true},
      {false, false, false, false},
      {false, true, true, false},
      {true, true, true, false}, // the shared envelope started: no longer waiting
  };
  for (const auto& c : cases) {
    voice.setSampleRate(kRate);
    context.brassEnvelopeRunning = c.running;
    noteOn(60, 100, 1, false, true, false, c.pending);
    runBlocks(1);
    EXPECT_EQ(voice.isActive(), c.active) << c.pending << c.running;
    EXPECT_EQ(voice.brassPending(), c.pendingAfter) << c.pending << c.running;
  }
}

TEST_F(VoiceTest, PendingBrassVoiceFallsSilentWhenItsKeyIsReleased) {
  noteOn(60, 100, 1, false, true, false, true);
  runBlocks(3);
  ASSERT_TRUE(voice.isActive());
  voice.setNoteOff(false);
  runBlocks(1);
  // The voice goes silent although its brass gate stays open, because pending has ended with the
  // key.
  EXPECT_TRUE(voice.egBrassGate().isOn()); // last key: the gate stays open
  EXPECT_FALSE(voice.isActive());
}

TEST_F(VoiceTest, BrassVoiceFallsSilentWhenTheSharedEnvelopeEnds) {
  context.brassEnvelopeRunning = true;
  noteOn(60, 100, 1, false, true, false, false);
  runBlocks(3);
  EXPECT_TRUE(voice.isActive());
  // Activity follows context.brassEnvelopeRunning from the next block's update.
  context.brassEnvelopeRunning = false;
  runBlocks(1);
  EXPECT_FALSE(voice.isActive());
}

TEST_F(VoiceTest, VoiceFallsSilentWhenItsEnvelopesEndAndFinishesTheFilterGlide) {
  // Zero releases let the VCA and strings envelopes end within the 20 blocks that follow the
  // note-off.
  patch.vcaEnvelope.release = 0.0;
  patch.stringsRelease = 0.0;
  voice.patchChanged(VoiceSetting::vcaRelease);
  voice.patchChanged(VoiceSetting::stringsRelease);
  noteOn(60, 100, 1, true, false, true, false);
  runBlocks(5);
  patch.cutoff = 3456; // glides while the VCA sounds
  voice.patchChanged(VoiceSetting::cutoff);
  EXPECT_NE(voice.vcf().cutoffCurrent(), voice.vcf().cutoffTarget());
  voice.setNoteOff(false);
  runBlocks(20);
  EXPECT_FALSE(voice.isActive());
  // The filter glide must reach its target even though the voice fell silent.
  EXPECT_EQ(voice.vcf().cutoffCurrent(), voice.vcf().cutoffTarget());
}

// A patch change reaches an envelope in the middle of its segment at once,
// and a change of another segment's time does not touch it.
TEST_F(VoiceTest, EnvelopeTimesChangeTheRunningSegmentAtOnce) {
  patch.vcaEnvelope.attack = 0.5;
  voice.patchChanged(VoiceSetting::vcaAttack);
  noteOn(60, 100, 1, true, false, false, false);
  runBlocks(2);
  // The attack of 0.5 is the slow baseline; the decay change at 434 must not alter that running
  // attack.
  const double slow = voice.egVCA().value();
  patch.vcaEnvelope.decay = 0.9;
  voice.patchChanged(VoiceSetting::vcaDecay);
  runBlocks(2);
  const double stillSlow = voice.egVCA().value() - slow;
  patch.vcaEnvelope.attack = 0.1;
  voice.patchChanged(VoiceSetting::vcaAttack);
  runBlocks(2);
  const double fast = voice.egVCA().value() - slow - stillSlow;
  // Cutting the attack to 0.1 mid-segment must make the next two blocks rise at least five times
  // faster.
  EXPECT_GT(fast, 5 * stillSlow);
}

TEST_F(VoiceTest, StringsToneFilterFollowsTheKeyByBalance) {
  struct Case {
    double balance;
    int note;
    double hz;
  };
  // The filter frequency blends linearly in Hz by balance: at note 96, 3300 + 0.5 * (12000 - 3300)
  // = 7650.
  const Case cases[] = {
      {0.0, 0, 3300}, {0.0, 24, 3300}, {0.0, 60, 3300},  {0.0, 127, 3300},  {1.0, 0, 400},
      {1.0, 24, 400}, {1.0, 60, 3300}, {1.0, 96, 12000}, {1.0, 127, 12000}, {0.5, 96, 7650},
  };
  for (const auto& c : cases) {
    patch.kbdBalance = c.balance;
    noteOn(c.note, 100, 1, false, false, true, false);
    // w() is taken as radians per sample, so w * rate / (2 * pi) converts it back to Hz.
    const double hz = voice.stringsFilter().w() * kRate / (2 * M_PI);
    EXPECT_NEAR(hz, c.hz, 1e-6) << c.balance << " " << c.note;
  }
}

TEST_F(VoiceTest, NoteOnTunesToThePitchPlusOneAndStepsTheEnvelopesOnce) {
  // A tuning source moved the note.
  voice.setNoteOn(64, 64 * 128 + 37, 100, 9, true, false, false, false, context);
  EXPECT_EQ(voice.pitch(), 64 * 128 + 37);
  EXPECT_EQ(voice.note(), 64);
  EXPECT_EQ(voice.sequence(), 9);
  // Note-on tunes to pitch + 1, so 64 * 128 + 37 becomes 8230 in the reference VCO.
  EXPECT_EQ(voice.vco1().phaseInc(), referenceVco(64 * 128 + 37 + 1).phaseInc());
  EG reference;
  reference.setSampleRate(kRate);
  reference.setAttack(0.0);
  reference.start();
  reference.update();
  // The VCA envelope must equal a reference EG that was started and updated exactly once.
  EXPECT_EQ(voice.egVCA().value(), reference.value());
  voice.update(-300, false, context);
  // A later update uses the bare pitch plus the offset, without the +1.
  EXPECT_EQ(voice.vco1().phaseInc(), referenceVco(64 * 128 + 37 - 300).phaseInc());
}

TEST_F(VoiceTest, InactiveVoiceReturnsZerosAndAdvancesNothing) {
  for (int i = 0; i < 100; ++i) {
    const VoiceOutput out = voice.process();
    EXPECT_EQ(out.synthe, 0.0);
    EXPECT_EQ(out.brass, 0.0);
    EXPECT_EQ(out.strings, 0.0);
  }
  // No note has played yet, so the first oscillator must still be at phase 0.
  EXPECT_EQ(voice.vco1().phase(), 0);
  // A finished note freezes the oscillator too.
  patch.vcaEnvelope.release = 0.0;
  patch.stringsRelease = 0.0;
  voice.patchChanged(VoiceSetting::vcaRelease);
  voice.patchChanged(VoiceSetting::stringsRelease);
  noteOn(60, 100, 1, true, false, true, false);
  runBlocks(5);
  voice.setNoteOff(false);
  runBlocks(20);
  ASSERT_FALSE(voice.isActive());
  const int32_t phase = voice.vco1().phase();
  runBlocks(5);
  // Five more blocks after the voice ends must leave the phase unchanged.
  EXPECT_EQ(voice.vco1().phase(), phase);
}

TEST_F(VoiceTest, ForcedUpdateRetunesAnInactiveVoice) {
  const int32_t before = voice.vco1().phaseInc();
  voice.update(500, false, context);
  // Without force, an inactive voice ignores the retune; with force, it tunes to 6144 plus the 500
  // offset.
  EXPECT_EQ(voice.vco1().phaseInc(), before);
  voice.update(500, true, context);
  EXPECT_EQ(voice.vco1().phaseInc(), referenceVco(6144 + 500).phaseInc());
}

TEST_F(VoiceTest, UnusableSampleRateIsRefused) {
  noteOn(60, 127, 1, true, false, false, false);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Zero, NaN and negative rates each return false and leave the playing voice and its oscillator
  // rate untouched.
  EXPECT_FALSE(voice.setSampleRate(0.0));
  EXPECT_FALSE(voice.setSampleRate(nan));
  EXPECT_FALSE(voice.setSampleRate(-kRate));
  EXPECT_TRUE(voice.isActive());
  EXPECT_EQ(voice.vco1().sampleRate(), kRate);
}

// The voice has no patch bound, so it runs on its defaults.
TEST(VoiceWithoutPatch, PlaysWithDefaultsAndTheContextItIsGiven) {
  Voice voice;
  ASSERT_TRUE(voice.setSampleRate(kRate));
  const VoiceContext nobodyElse;
  voice.setNoteOn(62, 62 * 128, 100, 1, true, true, false, true, nobodyElse);
  EXPECT_EQ(voice.pitch(), 62 * 128);
  EXPECT_EQ(voice.gainSynthe(), 0.0); // the default volume is 0
  voice.setNoteOff(false);
  // The default context has no keys held elsewhere, so the release countdown never closes the
  // synth gate.
  for (int b = 0; b < 2 * Voice::kDampBlocks; ++b) voice.update(0, false, nobodyElse);
  EXPECT_TRUE(voice.egSynthGate().isOn());
}

TEST_F(VoiceTest, NotesControlBlocksAndSamplesDoNotAllocate) {
  double lfo = 0.4;
  voice.setPwmSource(&lfo);
  patch.wave = 2;
  patch.vco2Octave = 3;
  patch.brassDetune = patch.stringsDetune = 80;
  patch.brassDetuneOn = patch.stringsDetuneOn = true;
  for (VoiceSetting s : kLiveSettings) voice.patchChanged(s);
  // Other keys held and a running brass envelope, so the countdown and brass paths run inside the
  // scope.
  context = {2, 2, true};
  // Allocations are counted only from here; the setup above may allocate.
  test_support::AllocationScope scope;
  double sum = 0.0;
  // Nine notes, 30 to 86 in steps of 7; even notes start pending, and each releases at block 20 of
  // 50.
  for (int note = 30; note < 90; note += 7) {
    noteOn(note, 90, note, true, true, true, note % 2 == 0);
    patch.cutoff = note * 136;
    voice.patchChanged(VoiceSetting::cutoff);
    for (int b = 0; b < 50; ++b) {
      voice.update(b, false, context);
      for (int i = 0; i < kBlock; ++i) {
        if (i > 0) voice.updateEGs();
        const VoiceOutput out = voice.process();
        sum += out.synthe + out.brass + out.strings;
      }
      if (b == 20) voice.setNoteOff(false);
    }
  }
  EXPECT_EQ(scope.allocations(), 0u);
  // Finiteness shows every sample produced was a usable number.
  EXPECT_TRUE(std::isfinite(sum));
}

} // namespace
