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

// Descriptions that promise a level following the keys (from velocity 30 to
// 127 by at least kTouchLevelDb, as a player's pianissimo to forte), a tone
// that brightens, or a level that takes its time.
const std::vector<std::string> kLouderWords = {"louder", "quieter", "quiet,", "your touch",
                                               "Touch-sensitive"};
const std::vector<std::string> kBrighterWords = {"more bite",           "bite harder",
                                                 "opens the filter",    "sharper",
                                                 "brighter the harder", "come out darker"};
const std::vector<std::string> kSwellWords = {"swelling in", "slow bloom", "slow attack",
                                              "rising slowly", "slow crescendo"};
constexpr double kTouchLevelDb = 9.0;
constexpr double kSwellSeconds = 0.3;
constexpr double kSoftStartSeconds = 0.05;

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

// The built bank, each program measured on fresh instances of the bundle:
// the chord at velocities 127, 40 and 30, and the phrase of varied
// velocities, each only when a test asks for it and then once per run.
class MeasuredBank : public ::testing::Test {
protected:
  enum Take { kHard = 1, kSoft = 2, kSoftest = 4, kPhrase = 8 };
  struct Measured {
    std::string name;
    std::string description;
    factory::ChordFigures hard, soft, softest;
    double phrase = 0.0;
    int taken = 0;
  };

  static void TearDownTestSuite() {
    delete bank_;
    bank_ = nullptr;
  }

  // The bank with at least the takes asked for measured (none: names and
  // descriptions only).
  const std::vector<Measured>& bank(int takes) {
    if (!bank_) bank_ = new std::vector<Measured>(programs());
    EXPECT_EQ(bank_->size(), 64u) << "the bank could not be read";
    for (Measured& m : *bank_) measure(m, takes);
    return *bank_;
  }
  // One program with at least those takes measured.
  const Measured& measured(const Measured& m, int takes) {
    Measured& program = (*bank_)[static_cast<std::size_t>(&m - bank_->data())];
    measure(program, takes);
    return program;
  }

  static double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n == 0 ? 0.0 : n % 2 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]);
  }

  static bool says(const Measured& m, const std::vector<std::string>& words) {
    return std::any_of(words.begin(), words.end(), [&](const std::string& word) {
      return m.description.find(word) != std::string::npos;
    });
  }

private:
  static std::vector<Measured> programs() {
    const factory::ParseResult source = shippedSource();
    auto bytes = render::readWholeFile(HALVORA_INIT_BANK, "bank");
    if (!source.ok() || !bytes) return {};
    auto bank = render::parseBankFile(*bytes);
    if (!bank || bank->programs.size() != source.programs.size()) return {};
    programs_ = bank->programs;
    std::vector<Measured> measured;
    for (std::size_t i = 0; i < programs_.size(); ++i) {
      measured.push_back({programs_[i].name, source.programs[i].description, {}, {}, {}, 0.0});
    }
    return measured;
  }

  static void measure(Measured& m, int wanted) {
    const int takes = wanted & ~m.taken;
    if (takes == 0) return;
    m.taken |= takes;
    // No user's start-up bank or settings reach the instances.
    test_support::TempFolder settings;
    test_support::ScopedEnv config{"XDG_CONFIG_HOME", settings.path()};
    const auto index = static_cast<std::size_t>(&m - bank_->data());
    const render::ProgramData& program = programs_[index];
    const auto chord = [&](int velocity, factory::ChordFigures& into) {
      auto figures = factory::measureChord(HALVORA_BUNDLE_PATH, program, velocity);
      ASSERT_TRUE(figures) << m.name << ": " << figures.message();
      into = *figures;
    };
    if (takes & kHard) chord(127, m.hard);
    if (takes & kSoft) chord(factory::kSoftVelocity, m.soft);
    if (takes & kSoftest) chord(factory::kSoftestVelocity, m.softest);
    if (takes & kPhrase) {
      auto phrase = factory::measurePhrase(HALVORA_BUNDLE_PATH, program);
      ASSERT_TRUE(phrase) << m.name << ": " << phrase.message();
      m.phrase = *phrase;
    }
  }

  static std::vector<Measured>* bank_;
  static std::vector<render::ProgramData> programs_;
};

std::vector<MeasuredBank::Measured>* MeasuredBank::bank_ = nullptr;
std::vector<render::ProgramData> MeasuredBank::programs_;

// The section buses carry stems to tracks of their own: none may be hotter
// than the ceiling either, whatever the Total bus shows.
TEST_F(MeasuredBank, EveryChordPeaksBelowMinusOneDbfsOnEveryBusWithinThreeDbOfTheMedianLoudness) {
  std::vector<double> loudness;
  for (const Measured& m : bank(kHard)) loudness.push_back(m.hard.loudness);
  const double middle = median(loudness);
  RecordProperty("median loudness", std::to_string(middle));
  for (const Measured& m : bank(kHard)) {
    for (int b = 0; b < factory::kBuses; ++b) {
      EXPECT_LT(m.hard.busPeakDb[static_cast<std::size_t>(b)], kCeilingDb)
          << m.name << " on the " << factory::kBusNames[b] << " bus";
    }
    EXPECT_NEAR(m.hard.loudness, middle, kLoudnessSpreadDb)
        << m.name << " against the bank's median of " << middle << " LUFS";
  }
}

TEST_F(MeasuredBank, APhraseOfVariedVelocitiesIsWithinThreeDbOfTheMedianLoudness) {
  std::vector<double> loudness;
  for (const Measured& m : bank(kPhrase)) loudness.push_back(m.phrase);
  const double middle = median(loudness);
  for (const Measured& m : bank(kPhrase)) {
    EXPECT_NEAR(m.phrase, middle, kLoudnessSpreadDb)
        << m.name << " against the bank's median phrase of " << middle << " LUFS";
  }
}

TEST_F(MeasuredBank, MostProgramsAreStereo) {
  int stereo = 0;
  std::string mono;
  for (const Measured& m : bank(kHard)) {
    if (m.hard.correlation < factory::kStereoCorrelation) {
      ++stereo;
    } else {
      mono += " \"" + m.name + "\"";
    }
  }
  EXPECT_GE(stereo, kMinimumStereo) << "in mono:" << mono;
}

TEST_F(MeasuredBank, ProgramsNamedForPlayedSoundsFollowVelocity) {
  int checked = 0;
  for (const Measured& m : bank(kHard | kSoft)) {
    const bool played = std::any_of(kTouchWords.begin(), kTouchWords.end(), [&](const auto& word) {
      return m.name.find(word) != std::string::npos;
    });
    if (!played) continue;
    ++checked;
    const double quieter = m.hard.loudness - m.soft.loudness;
    const double duller = m.hard.brightness - m.soft.brightness;
    EXPECT_TRUE(quieter >= factory::kVelocityResponseDb || duller >= factory::kVelocityResponseDb)
        << m.name << ": velocity " << factory::kSoftVelocity << " is only " << quieter
        << " dB quieter and " << duller << " dB duller than 127";
  }
  EXPECT_GT(checked, 0) << "no program is named for a played sound";
}

// What a description promises of touch, one hears: a level that follows the
// keys from velocity 30 to 127 as a player's dynamics would, or a tone that
// brightens.
TEST_F(MeasuredBank, DescriptionsThatPromiseTouchAreKept) {
  int level = 0, tone = 0;
  for (const Measured& program : bank(0)) {
    if (says(program, kLouderWords)) {
      ++level;
      const Measured& m = measured(program, kHard | kSoftest);
      EXPECT_GE(m.hard.loudness - m.softest.loudness, kTouchLevelDb)
          << m.name << " promises \"" << m.description << "\"";
    }
    if (says(program, kBrighterWords)) {
      ++tone;
      const Measured& m = measured(program, kHard | kSoft);
      EXPECT_GE(m.hard.brightness - m.soft.brightness, factory::kVelocityResponseDb)
          << m.name << " promises \"" << m.description << "\"";
    }
  }
  EXPECT_GT(level, 0);
  EXPECT_GT(tone, 0);
}

// A swell or a bloom takes its time to reach full level; a soft start is
// audibly softer than a click.
TEST_F(MeasuredBank, DescribedSwellsAndSoftStartsTakeTheirTime) {
  struct Promise {
    std::vector<std::string> words;
    double seconds;
  } promises[] = {
      {kSwellWords, kSwellSeconds},
      {{"soft start"}, kSoftStartSeconds},
  };
  for (const Promise& promise : promises) {
    int checked = 0;
    for (const Measured& program : bank(0)) {
      if (!says(program, promise.words)) continue;
      ++checked;
      const Measured& m = measured(program, kHard);
      EXPECT_GE(m.hard.riseSeconds, promise.seconds)
          << m.name << " promises \"" << m.description << "\"";
    }
    EXPECT_GT(checked, 0) << promise.words.front();
  }
}

} // namespace
