/*
 * Checks a freshly built instance against its parameter table: names, defaults, ranges, types,
 * curves, the texts shown with their units and the parsing of those texts back into values, the
 * output channel labels, the one-millisecond control block, what a reset keeps, and the reported
 * name and version. InspectableHalvora exposes the brass chain and the control-block counter so
 * that the reset and control-block tests can look inside. Each test gets its own instance, whose
 * configuration lives in InstanceFixture's scratch folder.
 */
#include "core/halvora.h"
#include "core/parameter_table.h"
#include "identity/version.h"
#include "instance_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

// Exposes the sound objects the reset tests look at.
class InspectableHalvora : public Halvora {
public:
  BrassChain& brassChain() { return brass; }
  int controlBlockLeft() const { return Synth::controlBlockLeft; }
};

// Base classes are built before members, so the scratch configuration is in place before plug is
// constructed.
class HalvoraTest : public ::testing::Test, protected test_support::InstanceFixture {
protected:
  InspectableHalvora plug;

  // Display text without the unit, for a plain value rather than a normalized one.
  std::string display(int index, double value) {
    qm::BoundedString out;
    plug.GetParam(index)->GetDisplay(value, false, out);
    return out.Get();
  }
};

// What a host shows for a value: the display and the unit, the unit also
// in the parameter's label; and the text read back gives that display again.
TEST_F(HalvoraTest, ParametersShowTheirUnitsAndReadTheirTextsBack) {
  struct Case {
    int index;
    double value;
    const char* text;
  };
  // Volume 0.5 shows 20·log10(0.5) rounded to -6.0 dB and 0.25 shows -12.0 dB. Pan 0.25 shows
  // 75:25, and a split key of 60 is C3, so 0 is C-2 and 127 is G8.
  const Case cases[] = {
      {kTotalVolume, 0.5, "-6.0 dB"},
      {kTotalVolume, 0.0, "-oo dB"},
      {kTotalVolume, 1.0, "0.0 dB"},
      {kVolumeBrass, 0.25, "-12.0 dB"},
      {kPanSynthe, 0.25, "75:25"},
      {kPanStrings, 0.5, "50:50"},
      {kVCFEGIntensity, 1536, "1.00 oct"},
      {kVCFEGIntensity, -3072, "-2.00 oct"},
      {kBrassEGIntensity, 12289, "8.00 oct"},
      {kVCFCutoff, 1.0, "19912 Hz"},
      {kVCFCutoff, 0.0, "8 Hz"},
      {kTridentMode, 1, "On"},
      {kKeyAssign, 0, "2"},
      {kKeyAssign, 1, "1"},
      {kStringsBowing, 0, "Off"}, // bowing is heard at 1
      {kStringsBowing, 1, "On"},
      {kStringsVibrato, 1, "Off"},
      {kStringsEnsemble, 0, "On"},
      {kWheelMode, 0, "Trill"},
      {kVCO1Wave, 2, "Pulse Width Mod"},
      {kVCO2Octave, 3, "4'"},
      {kBrassSilentNotes, 3, "8"},
      {kRangeBrass, 2, "Upper"},
      {kVCFKBFTrack, 3, "100 %"}, // one semitone per key
      {kVCFKBFTrack, 4, "150 %"},
      {kVCO2Detune, -0.0, "0.00 semitones"},
      {kTotalTune, 0.5, "0.50 semitones"},
      {kDetuneBrass, 0.5, "1.75 semitones"}, // signed square law, 7 at the end
      {kDetuneStrings, -1.0, "-7.00 semitones"},
      {kVibIntensity, 0.25, "0.50 semitones"},
      {kWheelVibIntensity, 0.5, "6.00 semitones"},
      {kPitchBend, 2, "2 semitones"},
      {kStringsEQHigh, 0.5, "0.50 dB"},
      {kVCAAttenuator, -3, "-3.00 dB"},
      {kVCO1PWMSpeed, 0.8, "0.80 Hz"},
      {kStringsBowingTone, 0.5, "1200 Hz"},
      {kVCFAttack, 0.0, "0.005 s"},
      {kVCARelease, 0.5, "1.87 s"},
      {kBrassDecay, 1.0, "19.5 s"},
      {kVibDelayTime, 0.4, "0.599 s"},
      {kVCASustain, 1.0, "100 %"},
      {kFlangerFeedback, 0.3, "30 %"},
      {kEns1Amount, 0.03, "30 %"},
      {kVibDelay, 0.4, "Off"},
      {kVibDelay, 0.6, "On"},
      {kSplitKey, 60, "C3"}, // the panel's names
      {kSplitKey, 61, "C#3"},
      {kSplitKey, 0, "C-2"},
      {kSplitKey, 127, "G8"},
  };
  // Each text must also parse back through StringToValue to a value that shows the same text, so
  // display and parsing agree.
  for (const Case& c : cases) {
    const qm::IParam& param = *plug.GetParam(c.index);
    qm::BoundedString shown;
    param.GetDisplayWithLabel(c.value, false, shown);
    EXPECT_STREQ(shown.Get(), c.text) << param.GetName();
    qm::BoundedString again;
    param.GetDisplayWithLabel(param.StringToValue(c.text), false, again);
    EXPECT_STREQ(again.Get(), c.text) << param.GetName() << " read back";
  }
  // Mid-travel the cutoff shows the truncated Hz of pitch index 8641.
  EXPECT_EQ(display(kBrassCutoff, 0.5), std::to_string(int(Synth::convert2Hz(8641))));
  // Typed numbers mean the display's number, with or without the unit.
  EXPECT_DOUBLE_EQ(plug.GetParam(kVCASustain)->StringToValue("40"), 0.4);
  // -6 dB parses to 10^(-6/20), about 0.501 rather than 0.5; the one-decimal display is what makes
  // the round trip above come back to -6.0 dB.
  EXPECT_NEAR(plug.GetParam(kTotalVolume)->StringToValue("-6"), 0.501, 0.001);
  // 50 % is index 2; with 100 % at 3 and 150 % at 4, each index step is 50 %.
  EXPECT_DOUBLE_EQ(plug.GetParam(kVCFKBFTrack)->StringToValue("50 %"), 2.0);
}

// What a host or the player types is read as the display would show it, and
// a text that means nothing leaves the value alone instead of zeroing it.
TEST_F(HalvoraTest, TypedTextsAreReadOrRefused) {
  struct Case {
    int index;
    const char* text;
    bool read;
    double value;
  };
  // ReadText leaves the value alone when it refuses, which the -1.0 sentinel checks. Note names
  // ignore case and surrounding blanks and accept flats, with C3 as 60: Bb-2 is 10 and A4 is 81.
  // H3 is refused, and so are C9 and 200 because they lie above 127. Trident Mode refuses a bare
  // number.
  const Case cases[] = {
      {kSplitKey, "c3", true, 60},         {kSplitKey, "Db3", true, 61},
      {kSplitKey, " A4 ", true, 81},       {kSplitKey, "Bb-2", true, 10},
      {kSplitKey, "72", true, 72},         {kSplitKey, "H3", false, 0},
      {kSplitKey, "C9", false, 0},         {kSplitKey, "200", false, 0},
      {kSplitKey, "", false, 0},           {kTotalVolume, "-oo", true, 0},
      {kTotalVolume, "-oo dB", true, 0},   {kTotalVolume, "-oo dBm", false, 0},
      {kTotalVolume, "loud", false, 0},    {kVCAAttenuator, "-3 dB", true, -3},
      {kVCAAttenuator, "dB", false, 0},    {kStringsBowing, "On", true, 1},
      {kStringsBowing, "Maybe", false, 0}, {kTridentMode, "1", false, 0},
      {kVCFCutoff, "Hz", false, 0},        {kPanSynthe, "75:25", true, 0.25},
  };
  for (const Case& c : cases) {
    const qm::IParam& param = *plug.GetParam(c.index);
    double value = -1.0;
    EXPECT_EQ(param.ReadText(c.text, value), c.read) << param.GetName() << " \"" << c.text << '"';
    EXPECT_DOUBLE_EQ(value, c.read ? c.value : -1.0) << param.GetName() << " \"" << c.text << '"';
  }
}

// A host sends back the texts it was shown, unit included: each reads back
// to a value that shows the same text.
TEST_F(HalvoraTest, EveryHostTextReadsBackToItself) {
  // For every parameter at four normalized positions, the host text (the normalized display with
  // its label) must parse and show the same text again.
  for (int i = 0; i < kNumParams; ++i) {
    const qm::IParam& param = *plug.GetParam(i);
    for (const double normalized : {0.0, 0.3, 0.75, 1.0}) {
      qm::BoundedString shown;
      param.GetDisplayWithLabel(normalized, true, shown);
      double value = 0.0;
      ASSERT_TRUE(param.ReadText(shown.Get(), value))
          << param.GetName() << " \"" << shown.Get() << '"';
      qm::BoundedString again;
      param.GetDisplayWithLabel(value, false, again);
      EXPECT_STREQ(again.Get(), shown.Get()) << param.GetName();
    }
  }
}

// Every continuous parameter names its unit for hosts, except the pan
// positions and the switch read from a knob, whose texts say what they are.
TEST_F(HalvoraTest, EveryContinuousParameterHasAUnit) {
  // Enums are skipped because their texts name the values; the three named exceptions show ratios,
  // a switch state or note names. No parameter shows more than two decimals.
  for (int i = 0; i < kNumParams; ++i) {
    const qm::IParam& param = *plug.GetParam(i);
    if (param.Type() == qm::IParam::kTypeEnum) continue;
    const std::string name = param.GetName();
    if (name.starts_with("Pan ") || name == "Vib. Delay" || name == "Split Key") continue;
    EXPECT_STRNE(param.GetLabel(), "") << name;
    EXPECT_LE(param.GetDisplayPrecision(), 2) << name;
  }
}

// Everything here is compared exactly against parameterTable(), including the default values;
// findParameter returns -1 for an unknown name.
TEST_F(HalvoraTest, EveryParameterStartsAtItsDefault) {
  const auto table = parameterTable();
  for (int i = 0; i < kNumParams; ++i) {
    const qm::IParam* param = plug.GetParam(i);
    EXPECT_STREQ(param->GetName(), table[i].name);
    EXPECT_EQ(param->Value(), table[i].defaultValue) << table[i].name;
    EXPECT_EQ(param->GetMin(), table[i].min) << table[i].name;
    EXPECT_EQ(param->GetMax(), table[i].max) << table[i].name;
    EXPECT_EQ(param->Unit(), qm::IParam::kUnitCustom);
    EXPECT_STREQ(param->GetGroup(), "");
  }
  EXPECT_EQ(plug.NParams(), 93);
  EXPECT_EQ(findParameter("Ens.3 Amount"), kEns3Amount);
  EXPECT_EQ(findParameter("No Such Knob"), -1);
}

TEST_F(HalvoraTest, KindsCurvesAndLabelsFollowTheTable) {
  using T = qm::IParam;
  EXPECT_EQ(plug.GetParam(kKeyAssign)->Type(), T::kTypeEnum);
  EXPECT_EQ(plug.GetParam(kSplitKey)->Type(), T::kTypeInt);
  EXPECT_EQ(plug.GetParam(kVibDelay)->Type(), T::kTypeDouble);
  EXPECT_EQ(plug.GetParam(kVCO2Octave)->NDisplayTexts(), 4);
  // Cutoff has power 0.5, so 0.25 normalized gives √0.25 = 0.5. Vibrato intensity has power 2, so
  // 0.5 gives 0.25. Flanger speed is squared into its range: 0.001 + 0.25·24.998.
  EXPECT_DOUBLE_EQ(plug.GetParam(kVCFCutoff)->FromNormalized(0.25), 0.5);    // power 0.5
  EXPECT_DOUBLE_EQ(plug.GetParam(kVibIntensity)->FromNormalized(0.5), 0.25); // power 2
  EXPECT_NEAR(plug.GetParam(kFlangerSpeed)->FromNormalized(0.5), 0.001 + 0.25 * 24.998, 0.005);
  EXPECT_STREQ(plug.GetParam(kWheelVibSpeed)->GetLabel(), "Hz");
  EXPECT_STREQ(plug.GetParam(kTotalVolume)->GetLabel(), "dB");
}

TEST_F(HalvoraTest, OutputChannelsAreLabelledInOrder) {
  const char* labels[] = {"Total L", "Total R", "Synth L",   "Synth R",
                          "Brass L", "Brass R", "Strings L", "Strings R"};
  for (int ch = 0; ch < 8; ++ch)
    EXPECT_STREQ(plug.GetChannel(qm::kOutput, ch)->mLabel.Get(), labels[ch]);
}

// Samples per millisecond, truncated: 44100.9 gives 44 and any rate below 1000 gives 0. Each setup
// also resets the remaining count to 0 and records the rate it applied.
TEST_F(HalvoraTest, ControlBlockIsOneMillisecondTruncated) {
  struct Case {
    double rate;
    int samples;
  };
  const Case cases[] = {{44100, 44},   {22050, 22},   {48000, 48}, {96000, 96},
                        {192000, 192}, {44100.9, 44}, {999, 0}};
  for (const Case& c : cases) {
    ASSERT_TRUE(plug.SetupProcessing(64, c.rate, 512));
    EXPECT_EQ(plug.getControlBlockSize(), c.samples) << c.rate;
    EXPECT_EQ(plug.controlBlockLeft(), 0);
    EXPECT_EQ(plug.getAppliedSampleRate(), c.rate);
  }
}

// Before any setup the applied rate reads -1.
TEST_F(HalvoraTest, ResetAtTheSameRateLeavesTheSoundObjectsAlone) {
  EXPECT_EQ(plug.getAppliedSampleRate(), -1.0);
  ASSERT_TRUE(plug.SetupProcessing(64, 44100, 512));
  BrassChain& chain = plug.brassChain();
  const EG& eg = chain.envelope();
  chain.setAttack(0.5);
  chain.startEnvelope();
  // A hundred control steps into an attack of 0.5 give a nonzero level to compare against later.
  for (int i = 0; i < 100; ++i) chain.controlStep();
  const double level = eg.value();
  ASSERT_GT(level, 0.0);

  // A setup at the same rate, even with a new block size, followed by switching processing off,
  // must leave the running envelope exactly where it was; only the change of rate below clears it
  // to 0 and off.
  ASSERT_TRUE(plug.SetupProcessing(64, 44100, 256));
  plug.SetProcessing(false); // switching processing off resets too
  EXPECT_EQ(eg.value(), level);
  EXPECT_TRUE(eg.isOn());

  ASSERT_TRUE(plug.SetupProcessing(64, 48000, 256));
  EXPECT_EQ(eg.value(), 0.0);
  EXPECT_FALSE(eg.isOn());
}

// A freshly built instance has no voices until its parameters are applied.
TEST_F(HalvoraTest, NoVoiceIsPlayedBeforeTheParametersAreApplied) {
  EXPECT_EQ(plug.getNumVoices(), 0);
}

// The numeric version packs major·10000 + minor·100 + patch, so 1.2.3 gives 10203; the text form
// is the version text with a leading v.
TEST_F(HalvoraTest, ReportsTheProductsNameAndVersion) {
  Halvora* a = &plug;
  EXPECT_STREQ(a->GetPluginName(), "Halvora");
  EXPECT_EQ(a->GetPluginVersion(true),
            halvora::kVersionMajor * 10000 + halvora::kVersionMinor * 100 + halvora::kVersionPatch);
  qm::BoundedString version;
  a->GetPluginVersionStr(version);
  EXPECT_EQ(std::string(version.Get()), std::string("v") + halvora::kVersionText);
}

} // namespace
