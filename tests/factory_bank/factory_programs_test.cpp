// Every program of the built factory bank sounds: a single C3 and a C major
// chord across the split, held and released, reach the Total bus above
// -40 dBFS and stay below 0 dBFS. Programs whose ranges leave C3 silent fail.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "core/halvora.h"
#include "core/instance_fixture.h"

namespace {

constexpr double kSampleRate = 44100.0;
constexpr int kBlock = 512;
constexpr int kHeldFrames = 66150;    // 1.5 s
constexpr int kReleaseFrames = 22050; // 0.5 s
constexpr int kVelocity = 127;        // the loudest a program can be
constexpr double kAudible = 0.01;     // -40 dBFS
constexpr double kFullScale = 1.0;

const std::vector<int> kSingleNote = {48};
// C2 E2 G2 C3 E3 G3: the left hand below the usual split key, the right above.
const std::vector<int> kChord = {48, 52, 55, 60, 64, 67};

double dBFS(double peak) {
  return peak > 0.0 ? 20.0 * std::log10(peak) : -999.0;
}

class FactoryProgram : public ::testing::TestWithParam<int>,
                       protected test_support::InstanceFixture {
protected:
  // The peak of both Total channels while the notes are held and released.
  double peakOf(const std::vector<int>& notes) {
    Halvora plug;
    plug.SetupProcessing(64, kSampleRate, kBlock);
    plug.SetActive(true);
    EXPECT_TRUE(plug.LoadBankFromFXB(HALVORA_INIT_BANK));
    EXPECT_TRUE(plug.RestorePreset(GetParam()));
    name = plug.GetPresetName(GetParam());

    for (int note : notes) plug.ProcessMidiMsg(qm::IMidiMsg::NoteOn(note, kVelocity, 0));
    double peak = render(plug, kHeldFrames);
    for (int note : notes) plug.ProcessMidiMsg(qm::IMidiMsg::NoteOff(note, 0));
    return std::max(peak, render(plug, kReleaseFrames));
  }

  static double render(Halvora& plug, int frames) {
    std::vector<std::vector<double>> channels(Halvora::kNumOutputs, std::vector<double>(kBlock));
    std::vector<double*> pointers;
    for (auto& channel : channels) pointers.push_back(channel.data());
    double peak = 0.0;
    for (int done = 0; done < frames; done += kBlock) {
      const int n = std::min(kBlock, frames - done);
      plug.ProcessBlock(nullptr, pointers.data(), n);
      for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < n; ++i) peak = std::max(peak, std::abs(channels[ch][i]));
    }
    return peak;
  }

  std::string name;
};

TEST_P(FactoryProgram, SingleNoteAndChordAreAudibleAndDoNotClip) {
  struct Case {
    const char* what;
    const std::vector<int>& notes;
  } cases[] = {{"C2", kSingleNote}, {"C major chord", kChord}};
  for (const Case& c : cases) {
    const double peak = peakOf(c.notes);
    RecordProperty(c.what, std::to_string(dBFS(peak)));
    EXPECT_GT(peak, kAudible) << GetParam() << " " << name << ", " << c.what << ": " << dBFS(peak)
                              << " dBFS";
    EXPECT_LT(peak, kFullScale) << GetParam() << " " << name << ", " << c.what << ": " << dBFS(peak)
                                << " dBFS";
  }
}

INSTANTIATE_TEST_SUITE_P(Bank, FactoryProgram, ::testing::Range(0, 64));

} // namespace
