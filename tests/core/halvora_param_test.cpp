/*
 * Tests how parameter values become patch fields and section settings, and when changes reach the
 * sound. set() calls OnParamChange and applies at once. SetParameterValue from the editor's side
 * only stores the value, which is applied at the next rendered block or at activation, in
 * parameter order.
 */
#include "core_fixture.h"

#include <thread>

namespace {

using test_support::CoreTest;

class ParamTest : public CoreTest {};

TEST_F(ParamTest, ConverterWritesTrackingStepsDecibelsAndCutoffIntoThePatch) {
  struct Case {
    int index;
    double value;
    double VoicePatch::*field;
    double expected;
  };
  // Attenuator decibels become amplitude 10^(dB/20): -10 gives 0.3162…, +10 gives 3.1623…; pulse
  // width 0.25 is stored as 0.75.
  const Case cases[] = {
      {kVCFKBFTrack, 0, &VoicePatch::keyTrack, 0},
      {kVCFKBFTrack, 1, &VoicePatch::keyTrack, 32},
      {kVCFKBFTrack, 2, &VoicePatch::keyTrack, 64},
      {kVCFKBFTrack, 3, &VoicePatch::keyTrack, 128},
      {kVCFKBFTrack, 4, &VoicePatch::keyTrack, 192},
      {kVCAAttenuator, -10, &VoicePatch::attenuator, 0.31622776601683794},
      {kVCAAttenuator, 0, &VoicePatch::attenuator, 1},
      {kVCAAttenuator, 10, &VoicePatch::attenuator, 3.1622776601683795},
      {kVCO1PW, 0.25, &VoicePatch::pulseWidth, 0.75},
  };
  for (const Case& c : cases) {
    set(c.index, c.value);
    EXPECT_DOUBLE_EQ(plug.voices.patch().*c.field, c.expected) << c.index << " " << c.value;
  }
  set(kVCFCutoff, 0.25);
  EXPECT_EQ(plug.voices.patch().cutoff, 4320);
}

// "Detune Brass" and "Detune Strings" follow a signed square law up to
// seven semitones; "VCO 2 Detune" is linear over one.
TEST_F(ParamTest, DetunesBecomePitchOffsets) {
  struct Case {
    int index;
    double value;
    int32_t VoicePatch::*offset;
    int expected;
  };
  // 128 units per semitone: ±1 gives 7*128 = 896; 0.5 squared gives 0.25*896 = 224; 0.1 gives
  // 8.96, cut to 8 and to -8 for -0.1; VCO 2 Detune gives 0.5*128 = 64 and -0.3 gives -38.4, cut
  // to -38.
  const Case cases[] = {
      {kDetuneBrass, 0.1, &VoicePatch::brassDetune, 8},
      {kDetuneBrass, -0.1, &VoicePatch::brassDetune, -8},
      {kDetuneBrass, 1.0, &VoicePatch::brassDetune, 896},
      {kDetuneBrass, -1.0, &VoicePatch::brassDetune, -896},
      {kDetuneStrings, 0.5, &VoicePatch::stringsDetune, 224},
      {kDetuneStrings, -1.0, &VoicePatch::stringsDetune, -896},
      {kVCO2Detune, 0.5, &VoicePatch::vco2Detune, 64},
      {kVCO2Detune, -0.3, &VoicePatch::vco2Detune, -38},
      {kVCO2Detune, 1.0, &VoicePatch::vco2Detune, 128},
  };
  for (const Case& c : cases) {
    set(c.index, c.value);
    EXPECT_EQ(plug.voices.patch().*c.offset, c.expected) << c.index << " " << c.value;
  }
  // A detune too small for one unit still plays the section's own oscillator.
  set(kDetuneBrass, 0.01);
  // 0.01 squared times 896 is under one unit, so the offset is 0 while the flag stays on.
  EXPECT_EQ(plug.voices.patch().brassDetune, 0);
  EXPECT_TRUE(plug.voices.patch().brassDetuneOn);
  set(kDetuneBrass, 0.0);
  EXPECT_FALSE(plug.voices.patch().brassDetuneOn);
}

TEST_F(ParamTest, SilentNotesStoreOddThresholds) {
  // Index i stores the odd threshold 2i+1.
  const int expected[] = {1, 3, 5, 7};
  for (int index = 0; index < 4; ++index) {
    set(kBrassSilentNotes, index);
    EXPECT_EQ(plug.brassSilentNotes(), expected[index]);
  }
}

TEST_F(ParamTest, BowingToneFollowsASquareLawFrom600To3000Hz) {
  BandPass reference;
  reference.setSampleRate(kSampleRate);
  reference.setQ(0.8);
  // 600 plus 2400 times tone squared: 0.5 gives 1200 Hz; compared through the filter coefficient
  // of a reference band-pass with Q 0.8.
  for (auto [tone, hz] : {std::pair{0.0, 600.0}, {0.5, 1200.0}, {1.0, 3000.0}}) {
    set(kStringsBowingTone, tone);
    reference.setCutoff(hz);
    EXPECT_DOUBLE_EQ(plug.bowingFilterL().w(), reference.w()) << tone;
  }
}

TEST_F(ParamTest, BrassFootagesTogetherHalveTheLevel) {
  struct Case {
    bool b16, b8;
    double gain;
  };
  set(kPanBrass, 0.25);
  // Pan 0.25 puts 0.75 on the left and 0.25 on the right; only both footages together halve it.
  for (const Case c :
       {Case{true, true, 0.5}, Case{true, false, 1}, Case{false, true, 1}, Case{false, false, 1}}) {
    set(kBrass16, c.b16);
    set(kBrass8, c.b8);
    EXPECT_DOUBLE_EQ(plug.brassLevel().left, 0.75 * c.gain);
    EXPECT_DOUBLE_EQ(plug.brassLevel().right, 0.25 * c.gain);
  }
}

TEST_F(ParamTest, FlangerRunsWhileAnySendIsOn) {
  set(kFlangerSynthe, 1);
  set(kFlangerBrass, 1);
  set(kFlangerBrass, 0);
  EXPECT_TRUE(plug.flangerActive());
  set(kFlangerSynthe, 0);
  EXPECT_FALSE(plug.flangerActive());
  set(kFlangerStrings, 1);
  EXPECT_TRUE(plug.flangerActive());
}

TEST_F(ParamTest, TotalVolumeIsDoubled) {
  set(kTotalVolume, 0.8);
  EXPECT_DOUBLE_EQ(plug.totalGain, 1.6);
}

TEST_F(ParamTest, TridentModeOffReleasesAllAndSpreadsOver64Voices) {
  set(kVCARelease, 1);
  for (int k = 0; k < 8; ++k) noteOn(60 + k);
  for (int v = 0; v < 8; ++v) ASSERT_TRUE(voice(v).gate());
  plug.takeGUIUpdate(); // clear what activation left
  set(kTridentMode, 0);
  EXPECT_EQ(plug.getNumVoices(), 64);
  EXPECT_TRUE(plug.takeGUIUpdate());
  EXPECT_TRUE(plug.heldKeys().empty());
  for (int v = 0; v < 8; ++v) EXPECT_FALSE(voice(v).gate()) << v;
  for (int k = 0; k < 20; ++k) noteOn(80 + k);
  int sounding = 0;
  for (int v = 0; v < 64; ++v) sounding += voice(v).gate();
  EXPECT_EQ(sounding, 20);
}

// The editor's thread stores values; the sound follows at the next block,
// in parameter order, on the thread that renders.
TEST_F(ParamTest, ChangesFromAnotherThreadReachTheSoundAtTheNextBlock) {
  render(44);
  noteOn(60);
  std::thread editor([&] {
    plug.SetParameterValue(kTotalVolume, 0.25);
    plug.SetParameterValue(kTridentMode, 0.0);
  });
  editor.join();
  // The editor thread's values are only stored: the voices, the gate and the gain are unchanged
  // until the next render applies both in order.
  EXPECT_EQ(plug.getNumVoices(), 8);
  EXPECT_TRUE(voice(0).gate());
  EXPECT_DOUBLE_EQ(plug.totalGain, 1.0);
  render(44);
  EXPECT_EQ(plug.getNumVoices(), 64);
  EXPECT_FALSE(voice(0).gate());
  EXPECT_DOUBLE_EQ(plug.totalGain, 0.5);
}

TEST_F(ParamTest, StoredValuesWaitWhileNothingRendersAndApplyAtActivation) {
  plug.SetParameterValue(kTotalVolume, 0.75);
  EXPECT_DOUBLE_EQ(plug.totalGain, 1.0);
  plug.SetActive(false);
  // Reactivation applies the stored volume (0.75*2 = 1.5) and leaves nothing pending.
  plug.SetActive(true);
  EXPECT_DOUBLE_EQ(plug.totalGain, 1.5);
  EXPECT_FALSE(plug.ParamChangesPending());
}

TEST_F(ParamTest, PerVoiceSettingsReachVoicesOutsideThePool) {
  ASSERT_EQ(plug.getNumVoices(), 8);
  set(kVolumeSynthe, 0.0);
  set(kTridentMode, 0);
  // A note on voice 40 would be silent if it had missed the change.
  for (int k = 0; k < 41; ++k) midi(qm::IMidiMsg::NoteOn(20 + k, 100, 0));
  const test_support::Block block = render(2048);
  for (double x : block.channels[2]) ASSERT_EQ(x, 0.0);
}

} // namespace
