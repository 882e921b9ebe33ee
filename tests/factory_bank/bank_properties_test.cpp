// What the shipped factory bank promises a player, held as properties: every
// program its own sound under its own name, listed in the README as the
// source describes it, and - measured through the built bundle as a host
// plays it - chords that stay below -1 dBFS at one loudness, mostly in
// stereo, with velocity wherever the name says a player will use it.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/param_ids.h"
#include "factory_bank/factory_bank.h"
#include "factory_bank/program_figures.h"
#include "platform/files.h"
#include "render/program_file.h"
#include "render/read_file.h"
#include "support/temp_folder.h"

namespace {

constexpr double kCeilingDb = -1.0;
constexpr double kLoudnessSpreadDb = 3.0;
// "About two thirds" of 64, with room for a program or two to change its mind.
constexpr int kMinimumStereo = 40;
// Words that name a sound played with the fingers rather than held: a player
// expects these to follow how hard the keys are struck.
const std::vector<std::string> kTouchWords = {"Bass", "Lead",  "Keys",    "Pluck",
                                              "Stab", "Brass", "Fanfare", "Horns"};

factory::ParseResult shippedSource() {
  std::string text;
  EXPECT_TRUE(platform::readFile(HALVORA_FACTORY_SOURCE, text));
  return factory::parseSource(text, HALVORA_FACTORY_SOURCE);
}

TEST(ShippedBank, NamesAreUniqueAndNoTwoProgramsShareTheirSettings) {
  const factory::ParseResult source = shippedSource();
  ASSERT_TRUE(source.ok()) << source.error;
  std::set<std::string> names;
  for (const factory::Program& p : source.programs)
    EXPECT_TRUE(names.insert(p.name).second) << "two programs are named \"" << p.name << "\"";

  // Level and pan do not make another sound: compared without them.
  const std::set<int> levelAndPan = {kTotalVolume, kVolumeSynthe, kVolumeBrass, kVolumeStrings,
                                     kPanSynthe,   kPanBrass,     kPanStrings};
  for (size_t a = 0; a < source.programs.size(); ++a) {
    for (size_t b = a + 1; b < source.programs.size(); ++b) {
      const factory::Program &x = source.programs[a], &y = source.programs[b];
      EXPECT_NE(x.values, y.values) << x.name << " and " << y.name << " are the same program";
      bool sameSound = true;
      for (int p = 0; p < kNumParams && sameSound; ++p)
        sameSound = levelAndPan.count(p) > 0 || x.values[p] == y.values[p];
      EXPECT_FALSE(sameSound) << x.name << " and " << y.name << " differ only in level and pan";
    }
  }
}

TEST(ShippedBank, ReadmeListsTheProgramsAsTheSourceDescribesThem) {
  const factory::ParseResult source = shippedSource();
  ASSERT_TRUE(source.ok()) << source.error;
  std::string readme, table, error;
  ASSERT_TRUE(platform::readFile(HALVORA_README, readme));
  ASSERT_TRUE(factory::tableInReadme(readme, table, error)) << error;
  EXPECT_EQ(table, factory::programTable(source.programs))
      << "the build writes the list: run cmake --build on any build folder";
}

// The built bank, each program measured on a fresh instance of the bundle.
class MeasuredBank : public ::testing::Test {
protected:
  struct Measured {
    std::string name;
    factory::ChordFigures figures;
  };

  std::vector<Measured> measure(int velocity) {
    auto bytes = render::readWholeFile(HALVORA_INIT_BANK, "bank");
    EXPECT_TRUE(bytes) << bytes.message();
    if (!bytes) return {};
    auto bank = render::parseBankFile(*bytes);
    EXPECT_TRUE(bank) << bank.message();
    if (!bank) return {};
    std::vector<Measured> measured;
    for (const render::ProgramData& program : bank->programs) {
      auto figures = factory::measureChord(HALVORA_BUNDLE_PATH, program, velocity);
      EXPECT_TRUE(figures) << program.name << ": " << figures.message();
      if (!figures) return {};
      measured.push_back({program.name, *figures});
    }
    EXPECT_EQ(measured.size(), 64u);
    return measured;
  }

  // No user's start-up bank or settings reach the instances.
  test_support::TempFolder settings;
  test_support::ScopedEnv config{"XDG_CONFIG_HOME", settings.path()};
};

TEST_F(MeasuredBank, EveryChordPeaksBelowMinusOneDbfsWithinThreeDbOfTheMedianLoudness) {
  const std::vector<Measured> bank = measure(127);
  ASSERT_FALSE(bank.empty());
  std::vector<double> loudness;
  for (const Measured& m : bank) loudness.push_back(m.figures.loudness);
  std::sort(loudness.begin(), loudness.end());
  const double median = 0.5 * (loudness[31] + loudness[32]);
  RecordProperty("median loudness", std::to_string(median));
  for (const Measured& m : bank) {
    EXPECT_LT(m.figures.peakDb, kCeilingDb) << m.name;
    EXPECT_NEAR(m.figures.loudness, median, kLoudnessSpreadDb)
        << m.name << " against the bank's median of " << median << " LUFS";
  }
}

TEST_F(MeasuredBank, MostProgramsAreStereo) {
  int stereo = 0;
  std::string mono;
  for (const Measured& m : measure(127)) {
    if (m.figures.correlation < factory::kStereoCorrelation) {
      ++stereo;
    } else {
      mono += " \"" + m.name + "\"";
    }
  }
  EXPECT_GE(stereo, kMinimumStereo) << "in mono:" << mono;
}

TEST_F(MeasuredBank, ProgramsNamedForPlayedSoundsFollowVelocity) {
  const std::vector<Measured> hard = measure(127);
  const std::vector<Measured> soft = measure(factory::kSoftVelocity);
  ASSERT_EQ(hard.size(), soft.size());
  int checked = 0;
  for (size_t i = 0; i < hard.size(); ++i) {
    const std::string& name = hard[i].name;
    const bool played = std::any_of(kTouchWords.begin(), kTouchWords.end(), [&](const auto& word) {
      return name.find(word) != std::string::npos;
    });
    if (!played) continue;
    ++checked;
    const double quieter = hard[i].figures.loudness - soft[i].figures.loudness;
    const double duller = hard[i].figures.brightness - soft[i].figures.brightness;
    EXPECT_TRUE(quieter >= factory::kVelocityResponseDb || duller >= factory::kVelocityResponseDb)
        << name << ": velocity " << factory::kSoftVelocity << " is only " << quieter
        << " dB quieter and " << duller << " dB duller than 127";
  }
  EXPECT_GT(checked, 0) << "no program is named for a played sound";
}

} // namespace
