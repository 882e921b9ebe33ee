// The flanger bus on its own: with no send it passes the dry mix untouched;
// with sends it adds its wet signal, and rests once nothing is sent and its
// tail has died away; a run gives the bits of sample-by-sample mixing.
#include "core/flanger_bus.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr double kRate = 8000.0;

void setUp(FlangerBus& bus) {
  bus.setSampleRate(kRate);
  bus.setSpeed(0.5);
  bus.setIntensity(0.5);
  bus.setManual(0.5);
  bus.setFeedback(0.3);
  bus.setStereo(true);
}

TEST(FlangerBus, WithoutASendTheDryMixPassesUntouched) {
  FlangerBus bus;
  setUp(bus);
  ASSERT_FALSE(bus.active());
  for (int i = 0; i < 200; ++i) {
    const Stereo dry{std::sin(i * 0.1), std::cos(i * 0.1)};
    const Stereo out = bus.mix(dry, {0.7, -0.7});
    EXPECT_EQ(out.left, dry.left);
    EXPECT_EQ(out.right, dry.right);
  }
}

TEST(FlangerBus, AnySendMakesItAddTheWetSignal) {
  struct Case {
    bool synthe, brass, strings;
  };
  constexpr Case kCases[] = {{true, false, false}, {false, true, false}, {false, false, true}};
  for (const Case& c : kCases) {
    FlangerBus bus;
    setUp(bus);
    bus.setSendSynthe(c.synthe);
    bus.setSendBrass(c.brass);
    bus.setSendStrings(c.strings);
    ASSERT_TRUE(bus.active());
    double wet = 0.0;
    for (int i = 0; i < 400; ++i) {
      if (i % 8 == 0) bus.controlStep();
      const Stereo out = bus.mix({}, {std::sin(i * 0.3), std::sin(i * 0.3)});
      wet = std::max(wet, std::abs(out.left) + std::abs(out.right));
    }
    EXPECT_GT(wet, 0.1) << c.synthe << c.brass << c.strings;
  }
}

TEST(FlangerBus, RestsAfterItsTailAndWakesOnTheNextSentSample) {
  FlangerBus bus;
  setUp(bus);
  bus.setSendStrings(true);
  for (int i = 0; i < 800; ++i) bus.mix({}, {std::sin(i * 0.3), 0.0});
  int quiet = 0;
  for (; quiet < 40 * static_cast<int>(kRate) && !bus.resting(); ++quiet) bus.mix({}, {});
  ASSERT_TRUE(bus.resting());
  EXPECT_GE(quiet, static_cast<int>(kRate / 2));
  const Stereo dry{0.25, -0.25};
  const Stereo rest = bus.mix(dry, {});
  EXPECT_EQ(rest.left, dry.left);
  EXPECT_EQ(rest.right, dry.right);

  bus.mix({}, {0.5, 0.5});
  EXPECT_FALSE(bus.resting());
}

// Wherever a run is split, and whether the flanger falls to rest or wakes
// inside one, mixRun gives what mix() gives sample by sample, times the
// gain, to the bit: mono (both channels on one clock), stereo, and with no
// send on (the dry mix times the gain).
TEST(FlangerBus, RunsGiveTheBitsOfSampleBySample) {
  const std::vector<int> kRunLengths = {1, 37, 100, 5, 64, 65, 13, 256};
  constexpr int kSent = 2000, kSilence = 7000, kTotal = 12000;
  constexpr double kGain = 0.7;
  struct Case {
    bool stereo, send;
  };
  for (const Case c : {Case{false, true}, Case{true, true}, Case{false, false}}) {
    const bool stereo = c.stereo;
    SCOPED_TRACE(testing::Message() << (stereo ? "stereo" : "mono") << (c.send ? "" : ", no send"));
    FlangerBus bySample, byRun;
    for (FlangerBus* bus : {&bySample, &byRun}) {
      setUp(*bus);
      bus->setStereo(stereo);
      bus->setSendBrass(c.send);
    }
    std::vector<double> dryL, dryR, sentL, sentR;
    for (int i = 0; i < kTotal; ++i) {
      const bool sending = i < kSent || i >= kSent + kSilence;
      dryL.push_back(0.3 * std::cos(i * 0.01));
      dryR.push_back(-0.2 * std::sin(i * 0.02));
      sentL.push_back(sending ? std::sin(i * 0.3) : 0.0);
      sentR.push_back(sending ? 0.5 * std::sin(i * 0.11) : 0.0);
    }
    std::vector<double> outL(256), outR(256);
    bool rested = false;
    size_t nextLength = 0;
    for (int first = 0; first < kTotal;) {
      if (first % 100 < 10) {
        bySample.controlStep();
        byRun.controlStep();
      }
      const int n = std::min(kRunLengths[nextLength++ % kRunLengths.size()], kTotal - first);
      const auto at = static_cast<size_t>(first);
      byRun.mixRun(&dryL[at], &dryR[at], &sentL[at], &sentR[at], kGain, &outL[0], &outR[0], n);
      for (int i = 0; i < n; ++i) {
        const auto k = at + static_cast<size_t>(i);
        const Stereo expected = bySample.mix({dryL[k], dryR[k]}, {sentL[k], sentR[k]});
        ASSERT_EQ(outL[static_cast<size_t>(i)], expected.left * kGain) << "sample " << k;
        ASSERT_EQ(outR[static_cast<size_t>(i)], expected.right * kGain) << "sample " << k;
      }
      ASSERT_EQ(byRun.resting(), bySample.resting()) << "sample " << first + n;
      rested = rested || byRun.resting();
      first += n;
    }
    if (!c.send) continue;
    EXPECT_TRUE(rested) << "the silence should have been long enough to rest";
    EXPECT_FALSE(byRun.resting());
  }
}

} // namespace
