// The built Halvora.lv2 in our lilv host, as hosts load it: its ports as
// the description states them, the same sound as the VST 3 bundle sample
// for sample, its state in the VST 3 bundle's bytes, its presets, MIDI
// program changes and the failures a host may hand it.
#include "lv2/lv2_fixture.h"

#include <lv2/state/state.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "core/halvora.h"
#include "core/parameter_table.h"
#include "framework/lv2/lv2_ports.h"
#include "platform/files.h"

namespace {

using namespace lv2_test;
using bundle_test::kPresetParam;

std::string unitOf(lv2host::Instance& instance, const lv2host::PortInfo& info) {
  LilvWorld* world = instance.world().lilv();
  const LilvPlugin* plugin = instance.world().plugin(halvora_lv2::kPluginUri);
  const LilvPort* port = lilv_plugin_get_port_by_index(plugin, info.index);
  LilvNode* unitKey = lilv_new_uri(world, "http://lv2plug.in/ns/extensions/units#unit");
  LilvNodes* units = lilv_port_get_value(plugin, port, unitKey);
  std::string unit =
      units && lilv_nodes_size(units) > 0 ? lilv_node_as_uri(lilv_nodes_get_first(units)) : "";
  lilv_nodes_free(units);
  lilv_node_free(unitKey);
  return unit;
}

std::vector<std::string> scalePointLabels(lv2host::Instance& instance, uint32_t index) {
  const LilvPlugin* plugin = instance.world().plugin(halvora_lv2::kPluginUri);
  const LilvPort* port = lilv_plugin_get_port_by_index(plugin, index);
  LilvScalePoints* points = lilv_port_get_scale_points(plugin, port);
  std::vector<std::string> labels;
  std::vector<std::pair<float, std::string>> sorted;
  LILV_FOREACH(scale_points, i, points) {
    const LilvScalePoint* point = lilv_scale_points_get(points, i);
    sorted.emplace_back(lilv_node_as_float(lilv_scale_point_get_value(point)),
                        lilv_node_as_string(lilv_scale_point_get_label(point)));
  }
  lilv_scale_points_free(points);
  std::sort(sorted.begin(), sorted.end());
  for (auto& [value, label] : sorted) labels.push_back(label);
  return labels;
}

TEST_F(Lv2Bundle, PortsFollowTheParameterTable) {
  ASSERT_TRUE(instance);
  const auto table = parameterTable();
  const auto& ports = instance->ports();
  ASSERT_EQ(ports.size(), static_cast<size_t>(kNumParams + 2 + Halvora::kNumOutputs));
  for (int i = 0; i < kNumParams; ++i) {
    const ParamSpec& entry = table[static_cast<size_t>(i)];
    const lv2host::PortInfo& port = ports[static_cast<size_t>(i)];
    SCOPED_TRACE(entry.name);
    EXPECT_TRUE(port.input && port.control);
    EXPECT_EQ(port.symbol, qm::lv2::portSymbol(entry.name));
    EXPECT_EQ(port.name, entry.name);
    EXPECT_FLOAT_EQ(port.minimum, static_cast<float>(entry.min));
    EXPECT_FLOAT_EQ(port.maximum, static_cast<float>(entry.max));
    EXPECT_FLOAT_EQ(port.defaultValue, static_cast<float>(entry.defaultValue));
    std::vector<std::string> texts;
    for (const char* text : entry.texts)
      if (text) texts.push_back(text);
    EXPECT_EQ(scalePointLabels(*instance, port.index), texts);
  }
  // Units where the value itself is in one, and a sample of each.
  const std::pair<const char*, const char*> units[] = {
      {"Flanger Speed", "http://lv2plug.in/ns/extensions/units#hz"},
      {"VCA Attenuator", "http://lv2plug.in/ns/extensions/units#db"},
      {"Strings EQ Low", "http://lv2plug.in/ns/extensions/units#db"},
      {"Pitch Bend", "http://lv2plug.in/ns/extensions/units#semitone12TET"},
      {"Split Key", "http://lv2plug.in/ns/extensions/units#midiNote"},
      {"Total Tune", "http://lv2plug.in/ns/extensions/units#semitone12TET"},
      {"VCF Cutoff", ""},   // a 0..1 knob shown in Hz
      {"Total Volume", ""}, // a 0..1 gain shown in dB
      {"VCA Attack", ""},   // a 0..1 setting shown in seconds
  };
  for (const auto& [name, unit] : units) {
    EXPECT_EQ(unitOf(*instance, ports[static_cast<size_t>(findParameter(name))]), unit) << name;
  }
  const lv2host::PortInfo& midiIn = ports[kNumParams];
  const lv2host::PortInfo& midiOut = ports[kNumParams + 1];
  EXPECT_TRUE(midiIn.atom && midiIn.input);
  EXPECT_TRUE(midiOut.atom && !midiOut.input);
  for (int c = 0; c < Halvora::kNumOutputs; ++c) {
    const lv2host::PortInfo& out = ports[static_cast<size_t>(kNumParams + 2 + c)];
    EXPECT_TRUE(out.audio && !out.input);
    EXPECT_EQ(out.name, Halvora::kChannelLabels[c]);
  }
}

// Same engine, same blocks: the LV2 and VST 3 bundles play a phrase alike
// to the last bit, on several programs and at host block sizes that do and
// do not line up with the instrument's control blocks.
TEST_F(Lv2Bundle, RendersThePhraseSampleForSampleLikeTheVst3Bundle) {
  struct Case {
    int program;
    int blockSize;
  };
  const Case cases[] = {{-1, 256}, {0, 256}, {23, 100}, {45, 37}, {63, 512}};
  for (const Case& c : cases) {
    SCOPED_TRACE("program " + std::to_string(c.program) + ", blocks of " +
                 std::to_string(c.blockSize));
    auto lv2 = open();
    ASSERT_TRUE(lv2);
    const auto presets = lv2->presets();
    ASSERT_EQ(presets.size(), 64u);
    std::string error;
    char uri[128];
    std::snprintf(uri, sizeof uri, "%s%02d", halvora_lv2::kPresetUriPrefix, c.program);
    if (c.program >= 0) {
      ASSERT_TRUE(lv2->loadPreset(uri, error)) << error;
    }
    auto vst3 = openVst3();
    ASSERT_TRUE(vst3);
    if (c.program >= 0) {
      ASSERT_TRUE(vst3->setNormalized(kPresetParam, c.program / 63.0));
    }

    const auto fromLv2 = render(*lv2, c.blockSize);
    const auto fromVst3 = renderVst3(*vst3, c.blockSize);
    ASSERT_EQ(fromLv2.size(), fromVst3.size());
    double energy = 0.0;
    for (size_t ch = 0; ch < fromLv2.size(); ++ch) {
      ASSERT_EQ(fromLv2[ch].size(), fromVst3[ch].size());
      for (size_t i = 0; i < fromLv2[ch].size(); ++i) {
        ASSERT_EQ(fromLv2[ch][i], fromVst3[ch][i]) << "channel " << ch << ", sample " << i;
      }
      for (float s : fromLv2[0]) energy += s * s;
    }
    EXPECT_GT(energy, 1.0) << "the phrase was heard";
  }
}

// A state saved in one format opens in the other and comes back byte for
// byte: an edited sound on a program of the user's choosing.
TEST_F(Lv2Bundle, StateTravelsBetweenTheFormatsByteForByte) {
  ASSERT_TRUE(instance);
  std::string error;
  ASSERT_TRUE(instance->loadPreset(std::string(halvora_lv2::kPresetUriPrefix) + "17", error));
  ASSERT_TRUE(instance->setControl("vcf_cutoff", 0.25f));
  ASSERT_TRUE(instance->setControl("brass_16", 0.0f));
  instance->run(64);
  const std::vector<uint8_t> fromLv2 = state();
  EXPECT_EQ(bundle_test::stateProgram(fromLv2), 17);

  auto vst3 = openVst3();
  ASSERT_TRUE(vst3);
  ASSERT_TRUE(vst3->setState(fromLv2));
  auto fromVst3 = vst3->getState();
  ASSERT_TRUE(fromVst3) << fromVst3.message();
  EXPECT_EQ(*fromVst3, fromLv2);

  // And back: a program chosen in VST 3, restored into a fresh LV2 instance.
  ASSERT_TRUE(vst3->setNormalized(kPresetParam, 40 / 63.0));
  auto program40 = vst3->getState();
  ASSERT_TRUE(program40);
  auto other = open();
  ASSERT_TRUE(other);
  EXPECT_EQ(other->restoreState(halvora_lv2::kStateKey, *program40,
                                "http://lv2plug.in/ns/ext/atom#Chunk"),
            LV2_STATE_SUCCESS);
  EXPECT_EQ(state(*other), *program40);
}

// Every factory preset, recalled as hosts recall presets, leaves the
// instrument in the state the VST 3 bundle has on that program.
TEST_F(Lv2Bundle, EachPresetRecallsItsProgramExactly) {
  ASSERT_TRUE(instance);
  auto vst3 = openVst3();
  ASSERT_TRUE(vst3);
  const auto presets = instance->presets();
  ASSERT_EQ(presets.size(), 64u);
  for (int program = 63; program >= 0; --program) {
    SCOPED_TRACE(program);
    char uri[128];
    std::snprintf(uri, sizeof uri, "%s%02d", halvora_lv2::kPresetUriPrefix, program);
    std::string error;
    ASSERT_TRUE(instance->loadPreset(uri, error)) << error;
    instance->run(16); // the ports' values, as the host holds them, apply
    ASSERT_TRUE(vst3->setNormalized(kPresetParam, program / 63.0));
    auto expected = vst3->getState();
    ASSERT_TRUE(expected);
    EXPECT_EQ(state(), *expected);
    auto name = vst3->programName(bundle_test::kPresetParam, program);
    ASSERT_TRUE(name);
    const auto found = std::find_if(presets.begin(), presets.end(),
                                    [&](const lv2host::Preset& p) { return p.uri == uri; });
    ASSERT_NE(found, presets.end());
    EXPECT_EQ(found->label, *name);
  }
}

// MIDI program changes on the atom input select programs, as in VST 3,
// unless the settings say to ignore them.
TEST_F(Lv2Bundle, MidiProgramChangeSelectsAProgramUnlessIgnored) {
  for (const bool ignore : {false, true}) {
    SCOPED_TRACE(ignore ? "ignored" : "followed");
    const std::string folder = settings.path() + "/Quillmere";
    platform::createFolders(folder);
    ASSERT_TRUE(platform::replaceFile(folder + "/halvora.ini",
                                      std::string("[MIDI Global]\nIgnore Program Change=") +
                                          (ignore ? "true" : "false") + "\n"));
    auto fresh = open();
    ASSERT_TRUE(fresh);
    fresh->run(32);
    const int before = bundle_test::stateProgram(state(*fresh));
    fresh->sendMidi(5, {0xC0, 12});
    fresh->run(32);
    fresh->run(32);
    EXPECT_EQ(bundle_test::stateProgram(state(*fresh)), ignore ? before : 12);
  }
}

// With "MIDI Thru" on, what comes in on the atom input goes out on the thru
// port at its frame.
TEST_F(Lv2Bundle, MidiThruPassesNotesToTheAtomOutput) {
  const std::string folder = settings.path() + "/Quillmere";
  platform::createFolders(folder);
  ASSERT_TRUE(platform::replaceFile(folder + "/halvora.ini", "[MIDI Global]\nMIDI Thru=true\n"));
  auto thru = open();
  ASSERT_TRUE(thru);
  thru->sendMidi(17, {0x90, 64, 99});
  thru->run(64);
  ASSERT_EQ(thru->midiOut().size(), 1u);
  EXPECT_EQ(thru->midiOut()[0].frame, 17u);
  EXPECT_EQ(thru->midiOut()[0].bytes, (std::vector<uint8_t>{0x90, 64, 99}));
  // Off by default.
  instance->sendMidi(3, {0x90, 64, 99});
  instance->run(64);
  EXPECT_TRUE(instance->midiOut().empty());
}

// Whatever a host hands over that is not our state fails clearly and
// leaves the instance playing what it had.
TEST_F(Lv2Bundle, ForeignTruncatedOrMistypedStatesFailAndChangeNothing) {
  ASSERT_TRUE(instance);
  std::string error;
  ASSERT_TRUE(instance->loadPreset(std::string(halvora_lv2::kPresetUriPrefix) + "05", error));
  instance->run(64);
  const std::vector<uint8_t> before = state();

  auto other = before;
  other.resize(before.size() / 2);
  struct Case {
    const char* what;
    std::string key;
    std::vector<uint8_t> bytes;
    std::string type;
    int status;
  };
  const Case cases[] = {
      {"another plug-in's state", "http://example.org/other#state", before,
       "http://lv2plug.in/ns/ext/atom#Chunk", LV2_STATE_ERR_NO_PROPERTY},
      {"a mistyped property", halvora_lv2::kStateKey, before,
       "http://lv2plug.in/ns/ext/atom#String", LV2_STATE_ERR_BAD_TYPE},
      {"a truncated state", halvora_lv2::kStateKey, other, "http://lv2plug.in/ns/ext/atom#Chunk",
       LV2_STATE_ERR_UNKNOWN},
      {"a state cut inside the marker",
       halvora_lv2::kStateKey,
       {before.begin(), before.begin() + 5},
       "http://lv2plug.in/ns/ext/atom#Chunk",
       LV2_STATE_ERR_UNKNOWN},
      {"an empty state",
       halvora_lv2::kStateKey,
       {},
       "http://lv2plug.in/ns/ext/atom#Chunk",
       LV2_STATE_ERR_UNKNOWN},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const size_t logged = instance->log().size();
    EXPECT_EQ(instance->restoreState(c.key, c.bytes, c.type), c.status);
    EXPECT_GT(instance->log().size(), logged) << "the failure is said";
    EXPECT_NE(instance->log().find("keeping the current sound", logged), std::string::npos);
    instance->run(64);
    EXPECT_EQ(state(), before);
  }
}

// A cut-short state naming another program renames nothing: the program
// keeps its name when it is chosen afterwards.
TEST_F(Lv2Bundle, ACutShortStateLeavesTheProgramsNamesAlone) {
  ASSERT_TRUE(instance);
  instance->sendMidi(0, {0xC0, 9});
  instance->run(32);
  const std::vector<uint8_t> program9 = state();
  instance->sendMidi(0, {0xC0, 5});
  instance->run(32);

  std::vector<uint8_t> forged(program9.begin(), program9.begin() + 13); // the marker
  const int32_t index = 9, length = 8;
  forged.insert(forged.end(), reinterpret_cast<const uint8_t*>(&index),
                reinterpret_cast<const uint8_t*>(&index) + 4);
  forged.insert(forged.end(), reinterpret_cast<const uint8_t*>(&length),
                reinterpret_cast<const uint8_t*>(&length) + 4);
  for (char c : std::string("Hijacked")) forged.push_back(static_cast<uint8_t>(c));
  forged.resize(forged.size() + 10 * sizeof(double)); // ten values of 93
  EXPECT_EQ(restore(forged), LV2_STATE_ERR_UNKNOWN);

  instance->sendMidi(0, {0xC0, 9});
  instance->run(32);
  EXPECT_EQ(state(), program9);
}

TEST_F(Lv2Bundle, AnUnknownPresetIsRefusedByName) {
  ASSERT_TRUE(instance);
  const std::vector<uint8_t> before = state();
  std::string error;
  const std::string unknown = std::string(halvora_lv2::kPresetUriPrefix) + "99";
  EXPECT_FALSE(instance->loadPreset(unknown, error));
  EXPECT_NE(error.find(unknown), std::string::npos) << error;
  EXPECT_EQ(state(), before);
}

// A bundle whose description was broken by hand is refused by the host
// with lilv's complaint; the plug-in never loads half-described.
TEST(Lv2BrokenBundle, ABrokenDescriptionIsRefused) {
  const std::filesystem::path scratch =
      std::filesystem::temp_directory_path() / ("halvora-lv2-" + std::to_string(getpid()));
  std::filesystem::remove_all(scratch);
  std::filesystem::create_directories(scratch);
  std::filesystem::copy(HALVORA_LV2_BUNDLE_PATH, scratch / "Halvora.lv2",
                        std::filesystem::copy_options::recursive);
  std::string text;
  ASSERT_TRUE(platform::readFile((scratch / "Halvora.lv2/halvora.ttl").string(), text));
  text.resize(text.size() / 2); // cut mid-statement
  ASSERT_TRUE(platform::replaceFile((scratch / "Halvora.lv2/halvora.ttl").string(), text));

  lv2host::World world;
  std::string error;
  world.loadBundle((scratch / "Halvora.lv2").string(), error);
  auto opened = lv2host::Instance::open(world, halvora_lv2::kPluginUri, kRate, kMaxBlock, error);
  EXPECT_FALSE(opened && opened->ports().size() == kNumParams + 2 + 8)
      << "a half description must not pass for the whole";
  std::filesystem::remove_all(scratch);
}

} // namespace
