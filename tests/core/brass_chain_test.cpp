// The Brass chain on its own: its level over footages and pan, and its rest
// once the envelope is off and the filter has rung out.
#include "core/brass_chain.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// Half a second of quiet before rest: 1000 samples at this rate.
constexpr double kRate = 2000.0;
constexpr int kSettle = 1000;

TEST(BrassChain, LevelFollowsPanAndHalvesForBothFootages) {
  struct Case {
    bool sixteen, eight;
    double pan, left, right;
  };
  constexpr Case kCases[] = {
      {true, false, 0.25, 0.75, 0.25},
      {false, true, 1.0, 0.0, 1.0},
      {true, true, 0.25, 0.375, 0.125},
      {false, false, 0.5, 0.5, 0.5},
  };
  for (const Case& c : kCases) {
    BrassChain brass;
    brass.setFootages(c.sixteen, c.eight);
    brass.setPan(c.pan);
    EXPECT_EQ(brass.level().left, c.left) << c.sixteen << c.eight << " pan " << c.pan;
    EXPECT_EQ(brass.level().right, c.right) << c.sixteen << c.eight << " pan " << c.pan;
  }
}

// A chain that has played a note and let it go, resting.
BrassChain* restingChain(BrassChain& brass) {
  brass.setSampleRate(kRate);
  brass.setFootages(true, false);
  brass.setPan(0.5);
  brass.setCutoff(9000);
  brass.setSustain(1.0);
  brass.setRelease(0.0);
  brass.startEnvelope();
  for (int i = 0; i < 200; ++i) brass.process(0.5, true);
  brass.stopEnvelope();
  for (int i = 0; i < 20 * kSettle && !brass.resting(); ++i) brass.process(0.0, true);
  return &brass;
}

TEST(BrassChain, RestsSilentAfterItsTailAndWakesOnSoundOrAChange) {
  struct Case {
    const char* name;
    std::function<void(BrassChain&)> wake;
  };
  const Case kCases[] = {
      {"a sample of sound", [](BrassChain& b) { b.process(0.25, true); }},
      {"the envelope started",
       [](BrassChain& b) {
         b.startEnvelope();
         b.process(0.0, true);
       }},
      {"a new cutoff", [](BrassChain& b) { b.setCutoff(4000); }},
      {"a new pan", [](BrassChain& b) { b.setPan(0.1); }},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    BrassChain brass;
    ASSERT_TRUE(restingChain(brass)->resting());
    EXPECT_FALSE(brass.envelopeRunning());
    const Stereo out = brass.process(0.0, true);
    EXPECT_EQ(out.left, 0.0);
    EXPECT_EQ(out.right, 0.0);
    c.wake(brass);
    EXPECT_FALSE(brass.resting());
  }
}

TEST(BrassChain, NeverRestsWhenNotAllowed) {
  BrassChain brass;
  brass.setRestAllowed(false);
  EXPECT_FALSE(restingChain(brass)->resting());
}

} // namespace
