// The programs of the built Halvora.clap in a host's preset browser: the
// provider lists the 64 factory programs (names, the bank's groups as
// categories, descriptions) and the user's program files in the default
// folder, and preset load recalls each exactly; what it cannot load it
// refuses with a reason.
#include <memory>

#include "clap/clap_fixture.h"
#include "factory_bank/factory_bank.h"
#include "platform/files.h"
#include "support/temp_folder.h"

namespace {

using namespace clap_test;
namespace clap = qm::clap;

class ClapPresets : public ClapBundle {
protected:
  // The user's home, where the file dialogs start by default.
  test_support::TempFolder home;
  test_support::ScopedEnv homeEnv{"HOME", home.path()};

  std::vector<factory::Program> factoryPrograms() {
    std::string text;
    EXPECT_TRUE(platform::readFile(HALVORA_FACTORY_SOURCE, text));
    const factory::ParseResult source = factory::parseSource(text, "factory.txt");
    EXPECT_TRUE(source.ok()) << source.error;
    return source.programs;
  }

  bool loadPreset(claphost::Instance& which, uint32_t kind, const char* location, const char* key) {
    const auto* load = which.extension<clap::PluginPresetLoad>(clap::kExtPresetLoad);
    EXPECT_TRUE(load);
    return load && load->fromLocation(which.plugin(), kind, location, key);
  }
};

// A user's program, saved as the editor saves one: a factory program
// renamed and edited.
void saveUserProgram(const std::vector<factory::Program>& programs, const std::string& path,
                     std::vector<double>& values) {
  factory::Bank bank;
  std::string error;
  ASSERT_TRUE(factory::fillBank(programs, bank, error)) << error;
  ASSERT_TRUE(bank.store.RestorePreset(40));
  bank.GetParam(findParameter("VCF Cutoff"))->Set(0.3125);
  bank.store.ModifyCurrentPreset("My Warm Pad");
  ASSERT_TRUE(bank.store.SavePresetAsFXP(path));
  values.clear();
  for (int i = 0; i < kNumParams; ++i) values.push_back(bank.GetParam(i)->Value());
}

TEST_F(ClapPresets, TheBrowserListsTheFactoryProgramsAndTheUsersFiles) {
  const auto programs = factoryPrograms();
  ASSERT_EQ(programs.size(), 64u);
  std::vector<double> values;
  saveUserProgram(programs, home / "My Warm Pad.fxp", values);
  test_support::writeText(home / "notes.txt", "not a preset");

  claphost::PresetIndex index;
  std::string error;
  ASSERT_TRUE(claphost::indexPresets(module().presetFactory(), index, error)) << error;
  EXPECT_EQ(index.extensions, (std::vector<std::string>{"fxp", "fxb"}));
  ASSERT_EQ(index.locations.size(), 2u);
  EXPECT_EQ(index.locations[0].kind, clap::kPresetLocationPlugin);
  EXPECT_TRUE(index.locations[0].flags & clap::kPresetIsFactoryContent);
  EXPECT_EQ(index.locations[1].kind, clap::kPresetLocationFile);
  EXPECT_EQ(index.locations[1].location, home.path());
  EXPECT_TRUE(index.errors.empty());

  ASSERT_EQ(index.presets.size(), 65u);
  auto vst3 = lv2_test::openVst3();
  ASSERT_TRUE(vst3);
  for (int i = 0; i < 64; ++i) {
    const claphost::Preset& preset = index.presets[static_cast<size_t>(i)];
    const factory::Program& program = programs[static_cast<size_t>(i)];
    SCOPED_TRACE(program.name);
    EXPECT_EQ(preset.name, program.name);
    EXPECT_EQ(preset.name, *vst3->programName(bundle_test::kPresetParam, i));
    char key[16];
    std::snprintf(key, sizeof key, "%02d", i);
    EXPECT_EQ(preset.loadKey, key);
    EXPECT_EQ(preset.kind, clap::kPresetLocationPlugin);
    EXPECT_EQ(preset.flags, clap::kPresetIsFactoryContent);
    EXPECT_EQ(preset.features, std::vector<std::string>{program.group});
    EXPECT_EQ(preset.description, program.description);
    EXPECT_EQ(preset.pluginIds, std::vector<std::string>{"clap:com.quillmere.halvora"});
  }
  const claphost::Preset& user = index.presets.back();
  EXPECT_EQ(user.name, "My Warm Pad");
  EXPECT_EQ(user.kind, clap::kPresetLocationFile);
  EXPECT_EQ(user.location, home / "My Warm Pad.fxp");
  EXPECT_TRUE(user.loadKey.empty());
  EXPECT_EQ(user.flags, clap::kPresetIsUserContent);
}

// Each listed preset, loaded as the browser loads it, leaves the instrument
// as the VST 3 bundle is on that program; the user's file recalls its own
// values and name.
TEST_F(ClapPresets, EachPresetLoadRecallsItsProgramExactly) {
  ASSERT_TRUE(instance);
  auto vst3 = lv2_test::openVst3();
  ASSERT_TRUE(vst3);
  for (int program = 63; program >= 0; --program) {
    SCOPED_TRACE(program);
    char key[16];
    std::snprintf(key, sizeof key, "%02d", program);
    ASSERT_TRUE(loadPreset(*instance, clap::kPresetLocationPlugin, nullptr, key));
    ASSERT_TRUE(vst3->setNormalized(bundle_test::kPresetParam, program / 63.0));
    auto expected = vst3->getState();
    ASSERT_TRUE(expected);
    EXPECT_EQ(state(), *expected);
  }
  EXPECT_EQ(instance->records().presetsLoaded.size(), 64u);
  EXPECT_GT(instance->records().paramRescans, 0) << "the host reads the new values";

  std::vector<double> values;
  const std::string file = home / "My Warm Pad.fxp";
  saveUserProgram(factoryPrograms(), file, values);
  ASSERT_TRUE(loadPreset(*instance, clap::kPresetLocationFile, file.c_str(), nullptr));
  for (int i = 0; i < kNumParams; ++i)
    EXPECT_DOUBLE_EQ(*instance->paramValue(static_cast<clap::Id>(i)),
                     values[static_cast<size_t>(i)])
        << i;
  const std::vector<uint8_t> saved = state();
  EXPECT_NE(std::string(saved.begin(), saved.end()).find("My Warm Pad"), std::string::npos);
  expectThreadRuleKept(*instance);
}

// Locations the plug-in does not know are refused, with the reason told
// to the host, and the sound stays.
TEST_F(ClapPresets, UnknownLocationsAreRefusedAndChangeNothing) {
  ASSERT_TRUE(instance);
  ASSERT_TRUE(loadPreset(*instance, clap::kPresetLocationPlugin, nullptr, "09"));
  const std::vector<uint8_t> before = state();
  test_support::writeText(home / "broken.fxp", "CcnK but nothing more");
  const std::string missing = home / "missing.fxp";
  const std::string broken = home / "broken.fxp";
  // A good program under a name that is not a program's, or a bank's.
  std::vector<double> unused;
  const std::string foreignName = home / "program.txt";
  const std::string programAsBank = home / "program.fxb";
  saveUserProgram(factoryPrograms(), foreignName, unused);
  saveUserProgram(factoryPrograms(), programAsBank, unused);
  struct Case {
    const char* what;
    uint32_t kind;
    const char* location;
    const char* key;
  };
  const Case cases[] = {
      {"a program past the bank", clap::kPresetLocationPlugin, nullptr, "64"},
      {"a key that is no number", clap::kPresetLocationPlugin, nullptr, "x1"},
      {"no key", clap::kPresetLocationPlugin, nullptr, nullptr},
      {"a missing file", clap::kPresetLocationFile, missing.c_str(), nullptr},
      {"a file that is no program", clap::kPresetLocationFile, broken.c_str(), nullptr},
      {"a program not named as one", clap::kPresetLocationFile, foreignName.c_str(), nullptr},
      {"a program named as a bank", clap::kPresetLocationFile, programAsBank.c_str(), nullptr},
      {"no file", clap::kPresetLocationFile, nullptr, nullptr},
      {"an unknown kind of location", 7, nullptr, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const size_t errors = instance->records().presetErrors.size();
    EXPECT_FALSE(loadPreset(*instance, c.kind, c.location, c.key));
    EXPECT_EQ(instance->records().presetErrors.size(), errors + 1) << "the host hears why";
    EXPECT_EQ(state(), before);
  }
  // The provider, asked for what it never declared.
  claphost::PresetIndex index;
  EXPECT_FALSE(claphost::presetMetadata(module().presetFactory(), clap::kPresetLocationFile,
                                        missing.c_str(), index));
  EXPECT_FALSE(claphost::presetMetadata(module().presetFactory(), clap::kPresetLocationFile,
                                        (home / "notes.txt").c_str(), index));
  EXPECT_FALSE(claphost::presetMetadata(module().presetFactory(), 7, home.path().c_str(), index));
  EXPECT_EQ(index.errors.size(), 3u);
  EXPECT_TRUE(index.presets.empty());
  expectThreadRuleKept(*instance);
}

} // namespace
