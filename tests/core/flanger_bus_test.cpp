// The flanger bus on its own: with no send it passes the dry mix untouched;
// with sends it adds its wet signal, and rests once nothing is sent and its
// tail has died away.
#include "core/flanger_bus.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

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

} // namespace
