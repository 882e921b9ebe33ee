// Global modulation on its own: the pitch offset of a control block from
// tuning, bend, the delayed vibrato and the wheel.
#include "core/global_modulation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <set>

namespace {

TEST(GlobalModulation, TuneAndBendAddInPitchIndexUnits) {
  struct Case {
    double tune, bendRange, bend;
    int units;
  };
  constexpr Case kCases[] = {
      {0.0, 2.0, 0.0, 0},       {1.0, 2.0, 0.0, 128},  {0.0, 2.0, 0.5, 128},
      {0.0, 12.0, -1.0, -1536}, {-0.5, 2.0, 1.0, 192}, {0.0, 0.0, 1.0, 0},
  };
  for (const Case& c : kCases) {
    GlobalModulation m;
    m.setSampleRate();
    m.setTune(c.tune);
    m.setBendRange(c.bendRange);
    m.setPitchBend(c.bend);
    m.setVibratoSpeed(5.0);
    m.setVibratoIntensity(1.0); // not heard: "Vib. Delay" is off
    EXPECT_EQ(m.pitchStep(), c.units) << c.tune << " " << c.bendRange << " " << c.bend;
  }
}

// The offsets of a second of control blocks.
std::set<int> offsetsOverASecond(GlobalModulation& m) {
  std::set<int> seen;
  for (int i = 0; i < 1000; ++i) seen.insert(m.pitchStep());
  return seen;
}

TEST(GlobalModulation, TheWheelTrillsBetweenTwoPitchesOrVibratesBetweenThem) {
  GlobalModulation m;
  m.setSampleRate();
  m.setVibratoSpeed(5.0);
  m.setWheelIntensity(1.0);
  m.setModWheel(1.0);

  m.setWheelTrill(true);
  EXPECT_EQ(offsetsOverASecond(m), (std::set<int>{0, 128}));

  m.setWheelTrill(false);
  const std::set<int> vibrato = offsetsOverASecond(m);
  EXPECT_LE(*vibrato.begin(), -120);
  EXPECT_GE(*vibrato.rbegin(), 120);
  EXPECT_GT(vibrato.size(), 50u);

  m.setModWheel(0.0);
  EXPECT_EQ(offsetsOverASecond(m), (std::set<int>{0}));
}

TEST(GlobalModulation, TheDelayedVibratoFadesInAfterARestart) {
  GlobalModulation m;
  m.setSampleRate();
  m.setVibratoSpeed(5.0);
  m.setVibratoIntensity(1.0);
  m.setVibratoDelayOn(true);
  m.setVibratoDelayTime(0.5);
  m.restartVibratoDelay();
  int early = 0, late = 0;
  for (int i = 0; i < 4000; ++i) {
    const int units = std::abs(m.pitchStep());
    // The delay's envelope takes a few blocks to rise to full: after them
    // the vibrato starts from nothing.
    if (i >= 10 && i < 100) early = std::max(early, units);
    if (i >= 3000) late = std::max(late, units);
  }
  EXPECT_LT(early, late / 4);
  EXPECT_GE(late, 100);
}

} // namespace
