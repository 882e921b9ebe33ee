// The Strings chain on its own: its level over the footages in use, mono and
// stereo, and its rest once its input has stopped and its tail died away.
#include "core/strings_chain.h"

#include <gtest/gtest.h>

#include <cmath>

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

} // namespace
