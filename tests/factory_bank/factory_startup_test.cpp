// The built bundle, loaded the way a host loads it, starts with the factory
// bank: every program named as in factory.txt and the first one's sound in
// the parameters.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "factory_bank/factory_source.h"
#include "host/instance.h"
#include "platform/files.h"
#include "support/temp_folder.h"

namespace {

constexpr Steinberg::Vst::ProgramListID kFactoryList = 65537;
constexpr Steinberg::Vst::ParamID kPresetParam = 65537;

TEST(FactoryStartup, BundleStartsWithTheFactoryBankOnItsFirstProgram) {
  // No startup bank in a fresh settings folder, so the bundle's own bank loads.
  test_support::TempFolder settings;
  test_support::ScopedEnv config("XDG_CONFIG_HOME", settings.path());

  std::string text;
  ASSERT_TRUE(platform::readFile(HALVORA_FACTORY_SOURCE, text));
  const factory::ParseResult source = factory::parseSource(text, HALVORA_FACTORY_SOURCE);
  ASSERT_TRUE(source.ok()) << source.error;

  auto loaded = vst3host::Instance::load(HALVORA_BUNDLE_PATH);
  ASSERT_TRUE(loaded) << loaded.message();
  std::unique_ptr<vst3host::Instance> instance = std::move(*loaded);

  for (int i = 0; i < factory::kPrograms; ++i) {
    auto name = instance->programName(kFactoryList, i);
    ASSERT_TRUE(name) << i;
    EXPECT_EQ(*name, source.programs[i].name) << i;
  }
  EXPECT_EQ(instance->normalized(kPresetParam), 0.0);

  // The instrument plays the first program: its state carries that
  // program's number, name and values.
  //   "Halvora_1.1.3" | int32 program | int32 n | name | 93 doubles | bypass
  auto state = instance->getState();
  ASSERT_TRUE(state) << state.message();
  const std::string marker = "Halvora_1.1.3";
  const factory::Program& first = source.programs[0];
  const size_t valuesAt = marker.size() + 8 + first.name.size();
  ASSERT_EQ(state->size(), valuesAt + kNumParams * sizeof(double) + 4);
  const auto int32At = [&](size_t pos) {
    int32_t v = 0;
    std::memcpy(&v, state->data() + pos, sizeof v);
    return v;
  };
  EXPECT_EQ(std::string(state->begin(), state->begin() + marker.size()), marker);
  EXPECT_EQ(int32At(marker.size()), 0);
  EXPECT_EQ(int32At(marker.size() + 4), static_cast<int32_t>(first.name.size()));
  EXPECT_EQ(std::string(state->begin() + marker.size() + 8, state->begin() + valuesAt), first.name);
  for (int p = 0; p < kNumParams; ++p) {
    double value = 0.0;
    std::memcpy(&value, state->data() + valuesAt + p * sizeof(double), sizeof value);
    EXPECT_EQ(value, first.values[p]) << parameterTable()[p].name;
  }
}

} // namespace
