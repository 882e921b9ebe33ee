// The shared chains (Brass, Strings, flanger) rest once their input and tail
// have been silent for a while, and wake on the next sound. Resting must not
// be heard: an instance whose chains may rest plays every factory program
// like one whose chains never rest, within the pinned sound's tolerance
// (1e-9 of each channel's peak); only the filters' dither noise, about
// 1e-13, is allowed to differ outright.
#include "core_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

using test_support::Block;
using test_support::CoreTest;
using test_support::InspectableHalvora;

constexpr double kRate = 44100.0;
constexpr double kTolerance = 1e-9; // of the channel's peak
constexpr double kDitherNoise = 1e-12;

class ChainRestTest : public CoreTest {
protected:
  void strings(bool flanger) {
    for (int index : {kOutputStrings, kStrings16, kStrings8, kStringsBowing, kStereoEnsemble})
      set(index, 1);
    set(kStringsVibrato, 0); // inverted switches: 0 is on
    set(kStringsEnsemble, 0);
    if (flanger) set(kFlangerStrings, 1);
  }
  void renderSeconds(double seconds) {
    for (int done = 0; done < seconds * kRate; done += 441) render(441);
  }
};

TEST_F(ChainRestTest, ChainsRestAfterTheirTailsAndWakeOnTheNextNote) {
  strings(true);
  set(kOutputBrass, 1);
  set(kBrass8, 1);
  set(kFlangerBrass, 1);
  noteOn(60);
  renderSeconds(0.3);
  EXPECT_FALSE(plug.strings.resting());
  EXPECT_FALSE(plug.flanger.resting());
  EXPECT_FALSE(plug.brass.resting());
  noteOff(60);
  renderSeconds(0.4);
  EXPECT_FALSE(plug.strings.resting()) << "the Strings tail still rings";
  renderSeconds(3.0);
  EXPECT_TRUE(plug.strings.resting());
  EXPECT_TRUE(plug.flanger.resting());
  EXPECT_TRUE(plug.brass.resting());
  const Block quiet = render(256);
  for (const auto& channel : quiet.channels)
    for (double v : channel) ASSERT_EQ(v, 0.0);

  midi(qm::IMidiMsg::NoteOn(64, 100, 10));
  const Block woken = render(256);
  EXPECT_FALSE(plug.strings.resting());
  EXPECT_FALSE(plug.flanger.resting());
  EXPECT_FALSE(plug.brass.resting());
  EXPECT_NE(woken.channels[6][255], 0.0) << "Strings sound again";
}

TEST_F(ChainRestTest, ASettingChangeWakesARestingChain) {
  strings(true);
  renderSeconds(1.0);
  ASSERT_TRUE(plug.strings.resting());
  ASSERT_TRUE(plug.flanger.resting());
  set(kStringsEQHigh, 0.7);
  set(kFlangerManual, 0.2);
  EXPECT_FALSE(plug.strings.resting());
  EXPECT_FALSE(plug.flanger.resting());
}

// One program played as a phrase: a chord, a silence long enough to rest
// in, a second chord with the pitch bent, and its release.
std::array<std::vector<double>, Halvora::kNumOutputs>
playPhrase(InspectableHalvora& plug, int program, bool mayRest, bool& rested) {
  plug.setChainsMayRest(mayRest);
  EXPECT_TRUE(plug.RestorePreset(program));
  plug.ProcessMidiMsg(qm::IMidiMsg::ControlChange(123, 0, 0));
  std::array<std::vector<double>, Halvora::kNumOutputs> out;
  const int chord[] = {48, 55, 60, 64, 67, 72};
  auto play = [&](double seconds) {
    const int total = static_cast<int>(seconds * kRate);
    for (int done = 0; done < total; done += 333) {
      Block block(std::min(333, total - done));
      plug.ProcessBlock(nullptr, block.pointers.data(), block.frames);
      for (size_t c = 0; c < out.size(); ++c)
        out[c].insert(out[c].end(), block.channels[c].begin(), block.channels[c].end());
      rested = rested || plug.strings.resting() || plug.flanger.resting() || plug.brass.resting();
    }
  };
  for (int note : chord) plug.ProcessMidiMsg(qm::IMidiMsg::NoteOn(note, 100, 7));
  play(0.2);
  for (int note : chord) plug.ProcessMidiMsg(qm::IMidiMsg::NoteOff(note, 0));
  play(1.6);
  plug.ProcessMidiMsg(qm::IMidiMsg::PitchWheel(10000, 0));
  for (int note : chord) plug.ProcessMidiMsg(qm::IMidiMsg::NoteOn(note + 2, 90, 100));
  play(0.2);
  for (int note : chord) plug.ProcessMidiMsg(qm::IMidiMsg::NoteOff(note + 2, 0));
  plug.ProcessMidiMsg(qm::IMidiMsg::PitchWheel(8192, 0));
  play(0.3);
  return out;
}

class ChainRestBankTest : public ::testing::Test, protected test_support::InstanceFixture {};

TEST_F(ChainRestBankTest, RestingSoundsLikeNeverResting) {
  InspectableHalvora resting, awake;
  for (InspectableHalvora* p : {&resting, &awake}) {
    p->SetupProcessing(64, kRate, 512);
    p->SetActive(true);
    ASSERT_TRUE(p->LoadBankFromFXB(HALVORA_INIT_BANK));
  }
  int restedPrograms = 0;
  int failures = 0;
  for (int program = 0; program < 64 && failures < 10; ++program) {
    bool rested = false, never = false;
    const auto a = playPhrase(resting, program, true, rested);
    const auto b = playPhrase(awake, program, false, never);
    ASSERT_FALSE(never);
    restedPrograms += rested ? 1 : 0;
    for (size_t c = 0; c < a.size(); ++c) {
      double peak = 0.0;
      for (double v : b[c]) peak = std::max(peak, std::abs(v));
      const double allowed = std::max(kTolerance * peak, kDitherNoise);
      for (size_t i = 0; i < a[c].size(); ++i) {
        if (std::abs(a[c][i] - b[c][i]) > allowed) {
          ADD_FAILURE() << "program " << program << ", channel " << c << ", sample " << i << ": "
                        << a[c][i] << " resting, " << b[c][i] << " never resting (peak " << peak
                        << ")";
          ++failures;
          break;
        }
      }
    }
  }
  EXPECT_GT(restedPrograms, 10) << "too few programs rested to show anything";
}

} // namespace
