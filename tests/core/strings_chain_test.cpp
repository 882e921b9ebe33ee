// The Strings chain on its own: its level over the footages in use, mono and
// stereo, its rest once its input has stopped and its tail died away, and
// runs that give the bits of sample-by-sample processing.
#include "core/strings_chain.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

constexpr double kRate = 8000.0;

TEST(StringsChain, LevelSharesThePanOverTheFootagesInUse) {
  struct Case {
    bool sixteen, eight, four;
    double pan, left, right;
  };
  constexpr Case kCases[] = {
      {true, false, false, 0.25, 0.75, 0.25},
      {true, true, false, 0.5, 0.25, 0.25},
      {true, true, true, 1.0, 0.0, 1.0 / 3.0},
      {false, false, false, 0.5, 0.0, 0.0},
  };
  for (const Case& c : kCases) {
    StringsChain strings;
    strings.setFootages(c.sixteen, c.eight, c.four);
    strings.setPan(c.pan);
    EXPECT_DOUBLE_EQ(strings.level().left, c.left) << c.sixteen << c.eight << c.four;
    EXPECT_DOUBLE_EQ(strings.level().right, c.right) << c.sixteen << c.eight << c.four;
  }
}

// A chain with every effect on, fed a tone for a while.
void playTone(StringsChain& strings, bool stereo) {
  strings.setSampleRate(kRate);
  strings.setFootages(true, false, false);
  strings.setPan(0.5);
  strings.setVibratoOn(true);
  strings.setVibratoSpeed(5.0);
  strings.setVibratoIntensity(0.5);
  strings.setEnsembleOn(true);
  strings.setStereo(stereo);
  strings.setBowing(true);
  strings.setBowingLevel(0.5);
  strings.setBowingTone(1200.0);
  strings.startBowing();
  for (int i = 0; i < 4000; ++i) {
    if (i % 8 == 0) strings.controlStep(true);
    strings.process(std::sin(i * 0.3), i % 8);
  }
}

TEST(StringsChain, MonoCarriesTheLeftChainOnBothSides) {
  StringsChain strings;
  playTone(strings, false);
  for (int i = 0; i < 100; ++i) {
    const Stereo out = strings.process(std::sin(i * 0.2), 1 + i % 7);
    EXPECT_EQ(out.left, out.right) << i;
  }
}

TEST(StringsChain, RestsAfterItsTailAndWakesOnTheNextSample) {
  for (bool stereo : {false, true}) {
    SCOPED_TRACE(stereo ? "stereo" : "mono");
    StringsChain strings;
    playTone(strings, stereo);
    strings.stopBowing();
    int silent = 0;
    for (; silent < 40 * static_cast<int>(kRate) && !strings.resting(); ++silent) {
      if (silent % 8 == 0) strings.controlStep(true);
      strings.process(0.0, silent % 8);
    }
    ASSERT_TRUE(strings.resting());
    EXPECT_GE(silent, static_cast<int>(kRate / 2)) << "rests only after half a second of quiet";
    const Stereo rest = strings.process(0.0, 3);
    EXPECT_EQ(rest.left, 0.0);
    EXPECT_EQ(rest.right, 0.0);

    strings.process(0.5, 4);
    EXPECT_FALSE(strings.resting());
  }
}

// The chain is processed in runs stage by stage; wherever a run is split,
// and whether the chain falls to rest or wakes inside one, the output must
// be that of process() sample by sample, to the bit.
TEST(StringsChain, RunsGiveTheBitsOfSampleBySample) {
  struct Case {
    const char* name;
    bool stereo, bowing, vibrato, ensemble;
  };
  constexpr Case kCases[] = {
      {"stereo, everything on", true, true, true, true},
      {"mono, everything on", false, true, true, true},
      {"stereo, no bowing", true, false, true, true},
      {"mono, bowing alone", false, true, false, false},
  };
  // Control blocks of 150 samples, split into runs of these lengths in turn
  // (a run ends at the block's end at the latest): longer and shorter than
  // the chain's chunks, and single samples.
  constexpr int kBlock = 150;
  const std::vector<int> kRunLengths = {1, 37, 100, 5, 64, 65, 13, 150};
  // A tone, silence long enough to rest, and the tone again, with an
  // equaliser change while silent and another while playing.
  constexpr int kTone = 3000, kSilence = 9000, kTotal = 15000;
  auto input = [](int i) {
    return i < kTone || i >= kTone + kSilence ? 0.6 * std::sin(i * 0.05) : 0.0;
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    StringsChain bySample, byRun;
    for (StringsChain* chain : {&bySample, &byRun}) {
      playTone(*chain, c.stereo);
      chain->setBowing(c.bowing);
      chain->setVibratoOn(c.vibrato);
      chain->setEnsembleOn(c.ensemble);
    }
    std::vector<double> sum(kBlock), left(kBlock), right(kBlock);
    bool rested = false;
    size_t nextLength = 0;
    for (int block = 0; block * kBlock < kTotal; ++block) {
      const int first = block * kBlock;
      if (first == kTone + 3000 || first == kTone + kSilence + 600) {
        bySample.setEQHigh(first % 2 ? 4.0 : -3.0);
        byRun.setEQHigh(first % 2 ? 4.0 : -3.0);
      }
      bySample.controlStep(true);
      byRun.controlStep(true);
      for (int i = 0; i < kBlock; ++i) sum[static_cast<size_t>(i)] = input(first + i);
      for (int position = 0; position < kBlock;) {
        const int n = std::min(kRunLengths[nextLength++ % kRunLengths.size()], kBlock - position);
        byRun.processRun(&sum[static_cast<size_t>(position)], position, n, &left[0], &right[0]);
        for (int i = 0; i < n; ++i) {
          const Stereo expected =
              bySample.process(sum[static_cast<size_t>(position + i)], position + i);
          ASSERT_EQ(left[static_cast<size_t>(i)], expected.left)
              << "sample " << first + position + i;
          ASSERT_EQ(right[static_cast<size_t>(i)], expected.right)
              << "sample " << first + position + i;
        }
        ASSERT_EQ(byRun.resting(), bySample.resting()) << "sample " << first + position + n;
        rested = rested || byRun.resting();
        position += n;
      }
    }
    EXPECT_TRUE(rested) << "the silence should have been long enough to rest";
    EXPECT_FALSE(byRun.resting());
  }
}

} // namespace
