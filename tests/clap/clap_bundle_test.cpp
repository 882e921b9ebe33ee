// The built Halvora.clap in our CLAP host, as hosts load it: its
// descriptor, ports and parameters, the same sound as the VST 3 bundle
// sample for sample, parameter events at their samples, MIDI as MIDI, its
// state in the bytes of the other formats, its voices, tail and pages, and
// the failures a host may hand it.
#include "clap/clap_fixture.h"

#include <cmath>
#include <cstring>
#include <filesystem>
#include <set>

#include "core/halvora.h"
#include "core/parameter_table.h"
#include "platform/files.h"
#include "support/temp_folder.h"

namespace {

using namespace clap_test;
namespace clap = qm::clap;

TEST_F(ClapBundle, TheFactoryDescribesOneInstrument) {
  const clap::PluginFactory* factory = module().pluginFactory();
  ASSERT_TRUE(factory);
  ASSERT_EQ(factory->getPluginCount(factory), 1u);
  const clap::PluginDescriptor* d = factory->getPluginDescriptor(factory, 0);
  ASSERT_TRUE(d);
  EXPECT_TRUE(clap::versionIsCompatible(d->clapVersion));
  EXPECT_STREQ(d->id, "com.quillmere.halvora");
  EXPECT_STREQ(d->name, "Halvora");
  EXPECT_STREQ(d->vendor, halvora::kVendorName);
  EXPECT_STREQ(d->version, halvora::kVersionText);
  std::vector<std::string> features;
  for (const char* const* f = d->features; f && *f; ++f) features.emplace_back(*f);
  EXPECT_EQ(features, (std::vector<std::string>{"instrument", "synthesizer", "stereo"}));
  EXPECT_EQ(factory->getPluginDescriptor(factory, 1), nullptr);
  std::string error;
  EXPECT_FALSE(claphost::Instance::create(factory, "com.example.other", {}, error));
}

TEST_F(ClapBundle, PortsCarryTheFourStereoOutputsAndMidiInAndThru) {
  ASSERT_TRUE(instance);
  const auto* audio = instance->extension<clap::PluginAudioPorts>(clap::kExtAudioPorts);
  ASSERT_TRUE(audio);
  EXPECT_EQ(audio->count(instance->plugin(), true), 0u);
  ASSERT_EQ(audio->count(instance->plugin(), false), 4u);
  const char* names[] = {"Total", "Synth", "Brass", "Strings"};
  for (uint32_t i = 0; i < 4; ++i) {
    clap::AudioPortInfo info{};
    ASSERT_TRUE(audio->get(instance->plugin(), i, false, &info));
    EXPECT_EQ(info.id, i);
    EXPECT_STREQ(info.name, names[i]);
    EXPECT_EQ(info.channelCount, 2u);
    EXPECT_STREQ(info.portType, clap::kPortStereo);
    EXPECT_EQ((info.flags & clap::kAudioPortIsMain) != 0, i == 0);
  }
  clap::AudioPortInfo none{};
  EXPECT_FALSE(audio->get(instance->plugin(), 4, false, &none));

  const auto* notes = instance->extension<clap::PluginNotePorts>(clap::kExtNotePorts);
  ASSERT_TRUE(notes);
  ASSERT_EQ(notes->count(instance->plugin(), true), 1u);
  ASSERT_EQ(notes->count(instance->plugin(), false), 1u);
  clap::NotePortInfo in{}, out{};
  ASSERT_TRUE(notes->get(instance->plugin(), 0, true, &in));
  ASSERT_TRUE(notes->get(instance->plugin(), 0, false, &out));
  EXPECT_EQ(in.preferredDialect, clap::kNoteDialectClap);
  EXPECT_TRUE(in.supportedDialects & clap::kNoteDialectMidi);
  EXPECT_EQ(out.supportedDialects, clap::kNoteDialectMidi);
}

// Installed as ./run install lays it out, in a folder of ~/.clap, the
// module is found by a host's scan and finds its resources beside itself:
// its instance starts on the first factory program of the bank there.
TEST(ClapInstalled, AHostsScanFindsTheModuleAndItsResources) {
  bundle_test::ScratchSettings settings;
  test_support::TempFolder home;
  test_support::ScopedEnv homeEnv("HOME", home.path());
  test_support::ScopedEnv pathEnv("CLAP_PATH", std::nullopt);
  const std::string built = std::filesystem::path(HALVORA_CLAP_MODULE_PATH).parent_path();
  std::filesystem::create_directories(home / ".clap");
  std::filesystem::copy(built, home / ".clap/Halvora", std::filesystem::copy_options::recursive);
  const std::vector<std::string> found = claphost::scanForModules();
  ASSERT_EQ(found, std::vector<std::string>{home / ".clap/Halvora/Halvora.clap"});
  std::string error;
  auto module = claphost::Module::load(found.front(), error);
  ASSERT_TRUE(module) << error;
  auto instance = claphost::Instance::create(module->pluginFactory(), halvora::kClapId, {}, error);
  ASSERT_TRUE(instance) << error;
  const auto saved = instance->saveState();
  ASSERT_TRUE(saved);
  const std::string text(saved->begin(), saved->end());
  EXPECT_NE(text.find("Bass Under Brass & Strings"), std::string::npos)
      << "the bank beside the module was loaded";
}

// The 93 parameters with the VST 3 binding's ids and ranges, their texts
// (units included) the VST 3 texts, both ways.
TEST_F(ClapBundle, ParametersMatchTheVst3BindingIdsRangesAndTexts) {
  ASSERT_TRUE(instance);
  auto vst3 = lv2_test::openVst3();
  ASSERT_TRUE(vst3);
  const auto table = parameterTable();
  ASSERT_EQ(instance->paramCount(), static_cast<uint32_t>(kNumParams));
  for (int i = 0; i < kNumParams; ++i) {
    const ParamSpec& entry = table[static_cast<size_t>(i)];
    SCOPED_TRACE(entry.name);
    const auto info = instance->paramInfo(static_cast<uint32_t>(i));
    ASSERT_TRUE(info);
    EXPECT_EQ(info->id, static_cast<clap::Id>(i));
    EXPECT_STREQ(info->name, entry.name);
    EXPECT_DOUBLE_EQ(info->minValue, entry.min);
    EXPECT_DOUBLE_EQ(info->maxValue, entry.max);
    EXPECT_DOUBLE_EQ(info->defaultValue, entry.defaultValue);
    EXPECT_TRUE(info->flags & clap::kParamIsAutomatable);
    const bool stepped = entry.kind != ParamKind::Double;
    EXPECT_EQ((info->flags & clap::kParamIsStepped) != 0, stepped);
    EXPECT_EQ((info->flags & clap::kParamIsEnum) != 0, entry.kind == ParamKind::Enum);
    for (const double normalized : {0.0, 0.3, 0.75, 1.0}) {
      const double plain = vst3->toPlain(static_cast<Steinberg::Vst::ParamID>(i), normalized);
      const auto text = instance->valueText(static_cast<clap::Id>(i), plain);
      const auto expected = vst3->valueToText(static_cast<Steinberg::Vst::ParamID>(i), normalized);
      ASSERT_TRUE(text && expected);
      EXPECT_EQ(*text, *expected);
      const auto back = instance->textValue(static_cast<clap::Id>(i), *text);
      const auto expectedBack = vst3->textToValue(static_cast<Steinberg::Vst::ParamID>(i), *text);
      ASSERT_TRUE(back && expectedBack);
      EXPECT_NEAR(*back, vst3->toPlain(static_cast<Steinberg::Vst::ParamID>(i), *expectedBack),
                  1e-9);
    }
  }
  // Units where the value has one.
  const std::pair<const char*, const char*> units[] = {
      {"Flanger Speed", "Hz"}, {"VCA Attenuator", "dB"}, {"VCA Release", "s"}};
  for (const auto& [name, unit] : units) {
    const int idx = findParameter(name);
    const auto info = instance->paramInfo(static_cast<uint32_t>(idx));
    const auto text = instance->valueText(static_cast<clap::Id>(idx), info->defaultValue);
    ASSERT_TRUE(text);
    EXPECT_NE(text->find(unit), std::string::npos) << name << ": " << *text;
  }
  EXPECT_FALSE(instance->paramInfo(kNumParams));
  EXPECT_FALSE(instance->paramValue(kNumParams));
  EXPECT_FALSE(instance->valueText(kNumParams, 0.0));
  EXPECT_FALSE(instance->valueText(0, std::nan("")));
}

// Same engine, same blocks: the CLAP and VST 3 bundles play a phrase alike
// to the last bit, on several programs, at host block sizes that do and do
// not line up with the control blocks, and at the common rates.
TEST_F(ClapBundle, RendersThePhraseSampleForSampleLikeTheVst3Bundle) {
  struct Case {
    int program;
    int blockSize;
    double rate;
  };
  const Case cases[] = {{-1, 256, 48000.0},
                        {0, 256, 44100.0},
                        {23, 100, 48000.0},
                        {45, 37, 96000.0},
                        {63, 512, 48000.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE("program " + std::to_string(c.program) + ", blocks of " +
                 std::to_string(c.blockSize) + " at " + std::to_string(c.rate));
    auto clapInstance = open(c.rate);
    ASSERT_TRUE(clapInstance);
    auto vst3 = lv2_test::openVst3(kMaxBlock, c.rate);
    ASSERT_TRUE(vst3);
    if (c.program >= 0) {
      const auto* load = clapInstance->extension<clap::PluginPresetLoad>(clap::kExtPresetLoad);
      ASSERT_TRUE(load);
      char key[16];
      std::snprintf(key, sizeof key, "%02d", c.program);
      ASSERT_TRUE(
          load->fromLocation(clapInstance->plugin(), clap::kPresetLocationPlugin, nullptr, key));
      ASSERT_TRUE(vst3->setNormalized(bundle_test::kPresetParam, c.program / 63.0));
    }
    const auto fromClap = render(*clapInstance, c.blockSize);
    const auto fromVst3 = lv2_test::renderVst3(*vst3, c.blockSize);
    double energy = 0.0;
    for (size_t ch = 0; ch < fromClap.size(); ++ch) {
      ASSERT_EQ(fromClap[ch].size(), fromVst3[ch].size());
      for (size_t i = 0; i < fromClap[ch].size(); ++i)
        ASSERT_EQ(fromClap[ch][i], fromVst3[ch][i]) << "channel " << ch << ", sample " << i;
    }
    for (float s : fromClap[0]) energy += s * s;
    EXPECT_GT(energy, 1.0) << "the phrase was heard";
    expectThreadRuleKept(*clapInstance);
  }
}

// Hosts that hand 64-bit buffers get the same sound, unrounded.
TEST_F(ClapBundle, SixtyFourBitBuffersCarryTheSameSound) {
  auto narrow = open();
  auto wide = open();
  ASSERT_TRUE(narrow && wide);
  double energy = 0.0;
  for (int block = 0; block < 8; ++block) {
    for (auto* which : {narrow.get(), wide.get()}) {
      if (block == 0) which->noteOn(10, 55, 0.9);
      if (block == 5) which->noteOff(3, 55);
    }
    ASSERT_TRUE(narrow->process(256, false));
    ASSERT_TRUE(wide->process(256, true));
    for (int c = 0; c < 8; ++c) {
      for (int i = 0; i < 256; ++i) {
        const double sample = wide->output64(c / 2, c % 2)[static_cast<size_t>(i)];
        ASSERT_EQ(static_cast<float>(sample), narrow->output(c / 2, c % 2)[static_cast<size_t>(i)])
            << "channel " << c << ", block " << block << ", sample " << i;
        energy += sample * sample;
      }
    }
  }
  EXPECT_GT(energy, 0.0);
}

// A parameter event takes effect at its own sample, not at the block's
// start: a volume cut half-way through a block leaves the first half as
// it was.
TEST_F(ClapBundle, AParameterEventAppliesFromItsSample) {
  const int volume = findParameter("Total Volume");
  const auto played = [&](bool cut) {
    auto which = open();
    which->noteOn(0, 60, 1.0);
    for (int i = 0; i < 20; ++i) which->process(256); // past the attack
    if (cut) which->paramValue(128, static_cast<clap::Id>(volume), 0.0);
    which->process(256);
    return which->output(0, 0);
  };
  const auto steady = played(false);
  const auto cut = played(true);
  for (int i = 0; i < 128; ++i)
    ASSERT_EQ(cut[static_cast<size_t>(i)], steady[static_cast<size_t>(i)]) << i;
  double before = 0.0, after = 0.0;
  for (int i = 192; i < 256; ++i) {
    before += std::abs(steady[static_cast<size_t>(i)]);
    after += std::abs(cut[static_cast<size_t>(i)]);
  }
  EXPECT_GT(before, 0.0);
  EXPECT_LT(after, before * 0.1) << "the cut is heard after its sample";
  ASSERT_TRUE(instance);
  // The host reads the value back as it sent it.
  instance->paramValue(0, static_cast<clap::Id>(volume), 0.25);
  instance->process(16);
  EXPECT_DOUBLE_EQ(*instance->paramValue(static_cast<clap::Id>(volume)), 0.25);
}

// Raw MIDI on the note port: program changes select programs, notes play,
// and with MIDI thru on every message comes back out at its sample.
TEST_F(ClapBundle, RawMidiPlaysSelectsProgramsAndPassesThru) {
  ASSERT_TRUE(instance);
  instance->midi(5, 0xC0, 12);
  instance->process(64);
  instance->process(64);
  EXPECT_EQ(bundle_test::stateProgram(state()), 12);

  const std::string folder = settings.path() + "/Quillmere";
  platform::createFolders(folder);
  ASSERT_TRUE(platform::replaceFile(folder + "/halvora.ini", "[MIDI Global]\nMIDI Thru=true\n"));
  auto thru = open();
  thru->midi(17, 0x90, 64, 99);
  thru->noteOff(40, 64);
  ASSERT_TRUE(thru->process(64));
  std::vector<claphost::OutEvent> midi;
  for (const auto& e : thru->outEvents())
    if (e.type == clap::kEventMidi) midi.push_back(e);
  ASSERT_EQ(midi.size(), 2u);
  EXPECT_EQ(midi[0].time, 17u);
  EXPECT_EQ(std::vector<uint8_t>(midi[0].midi, midi[0].midi + 3),
            (std::vector<uint8_t>{0x90, 64, 99}));
  EXPECT_EQ(midi[1].time, 40u);
  EXPECT_EQ(midi[1].midi[0], 0x80);
  double energy = 0.0;
  thru->process(512);
  for (float s : thru->output(0, 0)) energy += s * s;
  EXPECT_GT(energy, 0.0);
}

// A program chosen by MIDI on the audio thread reaches the host's view of
// the parameters from the main thread: at the idle tick on the host's
// timer, or, for a host without timers, at its next main-thread call.
TEST_F(ClapBundle, AMidiProgramChangeMakesTheHostRereadTheValues) {
  for (const bool timers : {true, false}) {
    SCOPED_TRACE(timers ? "with timer support" : "without");
    claphost::HostOptions options;
    options.timerSupport = timers;
    auto which = open(kRate, true, options);
    ASSERT_TRUE(which);
    const int rescans = which->records().paramRescans;
    which->midi(0, 0xC0, 30);
    ASSERT_TRUE(which->process(64));
    if (timers)
      EXPECT_TRUE(
          which->runMainLoopUntil([&] { return which->records().paramRescans > rescans; }, 1000));
    else
      which->saveState();
    EXPECT_GT(which->records().paramRescans, rescans);
    const auto cutoff = static_cast<clap::Id>(findParameter("VCF Cutoff"));
    auto vst3 = lv2_test::openVst3();
    ASSERT_TRUE(vst3->setNormalized(bundle_test::kPresetParam, 30 / 63.0));
    EXPECT_NEAR(*which->paramValue(cutoff), vst3->toPlain(cutoff, vst3->normalized(cutoff)), 1e-12);
    expectThreadRuleKept(*which);
  }
}

// A state saved in CLAP opens in VST 3 and LV2 and comes back byte for
// byte, and theirs open here.
TEST_F(ClapBundle, StateTravelsBetweenTheFormatsByteForByte) {
  ASSERT_TRUE(instance);
  const auto* load = instance->extension<clap::PluginPresetLoad>(clap::kExtPresetLoad);
  ASSERT_TRUE(load->fromLocation(instance->plugin(), clap::kPresetLocationPlugin, nullptr, "17"));
  instance->paramValue(0, static_cast<clap::Id>(findParameter("VCF Cutoff")), 0.25);
  instance->paramValue(0, static_cast<clap::Id>(findParameter("Brass 16'")), 0.0);
  instance->process(64);
  const std::vector<uint8_t> fromClap = state();
  EXPECT_EQ(bundle_test::stateProgram(fromClap), 17);

  auto vst3 = lv2_test::openVst3();
  ASSERT_TRUE(vst3);
  ASSERT_TRUE(vst3->setState(fromClap));
  auto fromVst3 = vst3->getState();
  ASSERT_TRUE(fromVst3);
  EXPECT_EQ(*fromVst3, fromClap);

  lv2host::World world;
  std::string error;
  ASSERT_TRUE(world.loadBundle(HALVORA_LV2_BUNDLE_PATH, error)) << error;
  auto lv2 = lv2host::Instance::open(world, halvora_lv2::kPluginUri, kRate, kMaxBlock, error);
  ASSERT_TRUE(lv2) << error;
  EXPECT_EQ(
      lv2->restoreState(halvora_lv2::kStateKey, fromClap, "http://lv2plug.in/ns/ext/atom#Chunk"),
      0);
  std::string key, type;
  std::vector<uint8_t> fromLv2;
  ASSERT_TRUE(lv2->saveState(key, fromLv2, type));
  EXPECT_EQ(fromLv2, fromClap);

  // Every context a host names (preset, duplicate, project) carries the
  // same bytes.
  const auto* context = instance->extension<clap::PluginStateContext>(clap::kExtStateContext);
  ASSERT_TRUE(context);
  for (const uint32_t type : {clap::kStateContextForPreset, clap::kStateContextForDuplicate,
                              clap::kStateContextForProject}) {
    std::vector<uint8_t> bytes;
    clap::OStream out{&bytes, [](const clap::OStream* s, const void* data, uint64_t size) {
                        auto* to = static_cast<std::vector<uint8_t>*>(s->ctx);
                        to->insert(to->end(), static_cast<const uint8_t*>(data),
                                   static_cast<const uint8_t*>(data) + size);
                        return static_cast<int64_t>(size);
                      }};
    ASSERT_TRUE(context->save(instance->plugin(), &out, type));
    EXPECT_EQ(bytes, fromClap) << type;
  }

  // And back: a program chosen in VST 3 and an edit in LV2, each restored
  // into a fresh CLAP instance, read in small pieces.
  ASSERT_TRUE(vst3->setNormalized(bundle_test::kPresetParam, 40 / 63.0));
  auto program40 = vst3->getState();
  ASSERT_TRUE(program40);
  ASSERT_TRUE(lv2->setControl("vcf_resonance", 0.5f));
  lv2->run(64);
  std::vector<uint8_t> edited;
  ASSERT_TRUE(lv2->saveState(key, edited, type));
  for (const auto* bytes : {&*program40, &edited}) {
    auto other = open();
    ASSERT_TRUE(other->loadState(*bytes, 7));
    EXPECT_EQ(state(*other), *bytes);
    expectThreadRuleKept(*other);
  }
}

// Whatever a host hands over that is not our state fails clearly and
// leaves the instance playing what it had.
TEST_F(ClapBundle, DamagedStatesFailAndChangeNothing) {
  ASSERT_TRUE(instance);
  const auto* load = instance->extension<clap::PluginPresetLoad>(clap::kExtPresetLoad);
  ASSERT_TRUE(load->fromLocation(instance->plugin(), clap::kPresetLocationPlugin, nullptr, "05"));
  instance->process(64);
  const std::vector<uint8_t> before = state();
  const std::vector<uint8_t> foreign(100, 0x5A);
  std::vector<uint8_t> longer = before;
  longer.resize(before.size() + 3);
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  const Case cases[] = {
      {"an empty state", {}},
      {"a state cut inside the marker", {before.begin(), before.begin() + 5}},
      {"half a state", {before.begin(), before.begin() + static_cast<long>(before.size() / 2)}},
      {"another plug-in's bytes", foreign},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const size_t logged = instance->records().log.size();
    EXPECT_FALSE(instance->loadState(c.bytes));
    EXPECT_GT(instance->records().log.size(), logged) << "the failure is said";
    EXPECT_NE(instance->logText().find("keeping the current sound"), std::string::npos);
    instance->process(64);
    EXPECT_EQ(state(), before);
  }
  // Trailing bytes after a whole state are a host's padding, not damage,
  // and a state without the bypass word (as LV2 reads one) is whole.
  EXPECT_TRUE(instance->loadState(longer));
  EXPECT_EQ(state(), before);
  EXPECT_TRUE(instance->loadState({before.begin(), before.end() - 4}));
  EXPECT_EQ(state(), before);
  expectThreadRuleKept(*instance);
}

// Voices, latency, tail, render and the controller pages, as a host asks.
TEST_F(ClapBundle, VoicesTailLatencyRenderAndPagesAnswerAsHostsAsk) {
  ASSERT_TRUE(instance);
  const auto* voices = instance->extension<clap::PluginVoiceInfo>(clap::kExtVoiceInfo);
  ASSERT_TRUE(voices);
  const int trident = findParameter("Trident Mode");
  for (const double on : {1.0, 0.0}) {
    instance->paramValue(0, static_cast<clap::Id>(trident), on);
    instance->process(64);
    clap::VoiceInfo info{};
    ASSERT_TRUE(voices->get(instance->plugin(), &info));
    EXPECT_EQ(info.voiceCount, on > 0.5 ? 8u : 64u);
    EXPECT_EQ(info.voiceCapacity, 64u);
  }
  const auto* latency = instance->extension<clap::PluginLatency>(clap::kExtLatency);
  ASSERT_TRUE(latency);
  EXPECT_EQ(latency->get(instance->plugin()), 0u);

  // The tail grows with the longest release and covers the effects.
  const auto* tail = instance->extension<clap::PluginTail>(clap::kExtTail);
  ASSERT_TRUE(tail);
  const int release = findParameter("VCA Release");
  instance->paramValue(0, static_cast<clap::Id>(release), 0.0);
  instance->process(64);
  const uint32_t shortTail = tail->get(instance->plugin());
  instance->paramValue(0, static_cast<clap::Id>(release), 0.6);
  instance->process(64);
  const uint32_t longTail = tail->get(instance->plugin());
  EXPECT_GE(shortTail, static_cast<uint32_t>(kRate * 0.5));
  EXPECT_GT(longTail, shortTail + static_cast<uint32_t>(kRate * 2));

  const auto* render = instance->extension<clap::PluginRender>(clap::kExtRender);
  ASSERT_TRUE(render);
  EXPECT_FALSE(render->hasHardRealtimeRequirement(instance->plugin()));
  EXPECT_TRUE(render->set(instance->plugin(), clap::kRenderOffline));
  EXPECT_TRUE(render->set(instance->plugin(), clap::kRenderRealtime));
  EXPECT_FALSE(render->set(instance->plugin(), 7));

  const auto* pages = instance->extension<clap::PluginRemoteControls>(clap::kExtRemoteControls);
  ASSERT_TRUE(pages);
  const uint32_t count = pages->count(instance->plugin());
  ASSERT_GE(count, 5u);
  std::set<std::string> sections;
  for (uint32_t p = 0; p < count; ++p) {
    clap::RemoteControlsPage page{};
    ASSERT_TRUE(pages->get(instance->plugin(), p, &page));
    EXPECT_EQ(page.pageId, p);
    sections.insert(page.sectionName);
    for (clap::Id id : page.paramIds)
      if (id != clap::kInvalidId) {
        EXPECT_LT(id, static_cast<clap::Id>(kNumParams)) << page.pageName;
      }
  }
  EXPECT_EQ(sections, (std::set<std::string>{"Synthe", "Brass", "Strings", "Flanger", "Global"}));
  clap::RemoteControlsPage outside{};
  EXPECT_FALSE(pages->get(instance->plugin(), count, &outside));
  expectThreadRuleKept(*instance);
}

// Calls in an order the format forbids are refused with a word in the log,
// never a crash.
TEST_F(ClapBundle, CallsInAWrongOrderAreRefused) {
  auto fresh = open(kRate, false);
  ASSERT_TRUE(fresh);
  // Processing before activation, activation twice, a rate of nothing.
  EXPECT_FALSE(fresh->startProcessing());
  EXPECT_FALSE(fresh->process(64));
  EXPECT_FALSE(fresh->activate(0.0, 512));
  EXPECT_FALSE(fresh->activate(48000.0, 0));
  EXPECT_TRUE(fresh->activate(48000.0, 512));
  EXPECT_FALSE(fresh->plugin()->activate(fresh->plugin(), 48000.0, 1, 512));
  EXPECT_NE(fresh->logText().find("already active"), std::string::npos);
  EXPECT_TRUE(fresh->startProcessing());
  EXPECT_TRUE(fresh->process(64));
  // A block longer than activation promised is rendered in pieces.
  fresh->noteOn(0, 60, 1.0);
  EXPECT_TRUE(fresh->process(2000));
  double energy = 0.0;
  for (int i = 1500; i < 2000; ++i) energy += std::abs(fresh->output(0, 0)[static_cast<size_t>(i)]);
  EXPECT_GT(energy, 0.0);
  fresh->stopProcessing();
  fresh->deactivate();
  fresh->deactivate(); // twice: nothing more happens
  // Unknown extensions and parameters.
  EXPECT_EQ(fresh->plugin()->getExtension(fresh->plugin(), "clap.no-such-thing"), nullptr);
  EXPECT_EQ(fresh->plugin()->getExtension(fresh->plugin(), nullptr), nullptr);
  // Events for parameters that do not exist, or NaN values, are dropped.
  fresh->paramValue(0, 9999, 1.0);
  fresh->paramValue(0, 0, std::nan(""));
  fresh->flush();
  expectThreadRuleKept(*fresh);
}

} // namespace
