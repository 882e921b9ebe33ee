// The built bundle in a host that holds a lock of its own while it calls the
// plug-in and takes it again in every component-handler callback, as Ardour 7
// does: a plug-in that calls back from inside such a call would freeze it.
// Everything the instrument tells the host must arrive after the host's call
// has returned.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "binding/bundle_fixture.h"
#include "host/block_processor.h"
#include "host/instance.h"
#include "host/run_loop.h"

namespace {

using namespace Steinberg;
using namespace Steinberg::Vst;
using bundle_test::expectHostCopiesMatchState;
using bundle_test::kPresetParam;
using bundle_test::stateProgram;
using vst3host::HandlerCall;

class ArdourLikeHost : public ::testing::Test {
protected:
  void SetUp() override { load({.lockLikeArdour = true}); }

  void load(vst3host::InstanceOptions options) {
    instance.reset();
    auto loaded = vst3host::Instance::load(HALVORA_BUNDLE_PATH, std::move(options));
    ASSERT_TRUE(loaded) << loaded.message();
    instance = std::move(*loaded);
  }

  vst3host::ComponentHandler& handler() { return instance->componentHandler(); }

  int restarts() {
    int count = 0;
    for (const HandlerCall& call : handler().calls())
      if (call.kind == HandlerCall::Kind::restartComponent) ++count;
    return count;
  }

  std::vector<uint8_t> state() {
    auto bytes = instance->getState();
    EXPECT_TRUE(bytes) << bytes.message();
    return bytes ? *bytes : std::vector<uint8_t>{};
  }

  void selectProgram(int program) {
    ASSERT_TRUE(instance->setNormalized(kPresetParam, program / 63.0));
  }

  void startProcessing() {
    ASSERT_TRUE(instance->setupProcessing({}));
    ASSERT_TRUE(instance->setActive(true));
    ASSERT_TRUE(instance->setProcessing(true));
  }

  // After the host's own call: nothing yet. At its next plain call: one
  // restart asking it to read the values again, and the values are those of
  // the program recalled.
  void expectOneRestartAtTheNextCall(int program) {
    EXPECT_EQ(restarts(), 0) << "the host heard of program " << program << " inside its call";
    const std::vector<uint8_t> saved = state();
    EXPECT_EQ(stateProgram(saved), program);
    expectHostCopiesMatchState(*instance, saved);
    EXPECT_EQ(restarts(), 1) << "program " << program;
    EXPECT_EQ(handler().restartCount(kParamValuesChanged), 1) << "program " << program;
  }

  bundle_test::ScratchSettings settings;
  std::unique_ptr<vst3host::Instance> instance;
};

TEST_F(ArdourLikeHost, EveryFactoryProgramRecallsAndTellsTheHostOnceAfterItsCall) {
  for (int program = 0; program < 64; ++program) {
    handler().clear();
    selectProgram(program);
    expectOneRestartAtTheNextCall(program);
    EXPECT_DOUBLE_EQ(instance->normalized(kPresetParam), program / 63.0);
  }
  EXPECT_TRUE(instance->callLockViolations().empty());
}

TEST_F(ArdourLikeHost, HostCopiesAnswerTheRecalledValuesBeforeTheRestart) {
  selectProgram(9);
  const std::vector<uint8_t> saved = state();
  selectProgram(0);
  (void)state();
  handler().clear();
  selectProgram(9);
  // The first thing the host reads after its call.
  expectHostCopiesMatchState(*instance, saved);
  EXPECT_TRUE(instance->callLockViolations().empty());
}

TEST_F(ArdourLikeHost, StateOfAnotherProgramRestoresAndTellsTheHostAfterward) {
  selectProgram(9);
  const std::vector<uint8_t> saved = state();
  selectProgram(30);
  (void)state();
  handler().clear();
  ASSERT_TRUE(instance->setState(saved));
  expectOneRestartAtTheNextCall(9);
  EXPECT_TRUE(instance->callLockViolations().empty());
}

TEST_F(ArdourLikeHost, ProgramChangeFromTheHostsMidiRecallsOnTheAudioThread) {
  startProcessing();
  vst3host::BlockProcessor block(*instance);
  (void)state();
  handler().clear();
  ASSERT_TRUE(block.addParameterChange(kPresetParam, 0, 12 / 63.0));
  ASSERT_TRUE(block.process(64));
  expectOneRestartAtTheNextCall(12);
  EXPECT_DOUBLE_EQ(instance->normalized(kPresetParam), 12 / 63.0);
  ASSERT_TRUE(block.process(64));
  EXPECT_TRUE(instance->callLockViolations().empty());
}

// The configuration file's MIDI options hold for a host's MIDI as well: a
// program change arrives as the program parameter inside process, a
// controller as its stand-in parameter.
TEST_F(ArdourLikeHost, TheConfigurationsMidiOptionsActOnTheHostsMidi) {
  constexpr ParamID kController20 = 65538 + 20; // channel 1
  const auto outputSynthe = instance->findParameter("Output Synthe");
  ASSERT_TRUE(outputSynthe);
  const std::string mapped = "[MIDI Control]\nCC20=" + std::to_string(outputSynthe->id) + "\n";
  struct Case {
    const char* name;
    std::string config;
    int program;         // as the state says afterwards
    double outputSynthe; // program 0 has it on; CC 20 at 0 turns it off where mapped
  } cases[] = {
      {"program change obeyed", "[MIDI Global]\nIgnore Program Change=false\n", 12, -1},
      {"program change ignored", "[MIDI Global]\nIgnore Program Change=true\n", 0, 1.0},
      {"controller mapped", mapped + "[MIDI Global]\nIgnore Program Change=true\n", 0, 0.0},
      {"controller not mapped", "[MIDI Global]\nIgnore Program Change=true\n", 0, 1.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bundle_test::ScratchSettings scratch;
    std::filesystem::create_directories(scratch.path() + "/Quillmere");
    std::ofstream(scratch.path() + "/Quillmere/halvora.ini") << c.config;
    load({.lockLikeArdour = true});
    startProcessing();
    vst3host::BlockProcessor block(*instance);
    ASSERT_TRUE(block.addParameterChange(kPresetParam, 0, 12 / 63.0));
    ASSERT_TRUE(block.addParameterChange(kController20, 0, 0.0));
    ASSERT_TRUE(block.process(64));
    ASSERT_TRUE(block.process(64));
    const std::vector<uint8_t> saved = state();
    EXPECT_EQ(stateProgram(saved), c.program);
    if (c.outputSynthe >= 0) {
      EXPECT_EQ(instance->toPlain(outputSynthe->id, instance->normalized(outputSynthe->id)),
                c.outputSynthe);
    }
    expectHostCopiesMatchState(*instance, saved);
    EXPECT_TRUE(instance->callLockViolations().empty());
  }
}

TEST_F(ArdourLikeHost, LifecycleCallsNeverCallBack) {
  startProcessing();
  vst3host::BlockProcessor block(*instance);
  block.addNoteOn(0, 0, 60, 1.0f);
  ASSERT_TRUE(block.process(64));
  ASSERT_TRUE(instance->setProcessing(false));
  ASSERT_TRUE(instance->setActive(false));
  ASSERT_TRUE(instance->setupProcessing({.sampleRate = 44100.0}));
  ASSERT_TRUE(instance->setActive(true));
  EXPECT_FALSE(instance->programLists().empty());
  EXPECT_TRUE(instance->programName(65537, 3));
  EXPECT_TRUE(instance->callLockViolations().empty());
}

// A host that offers its run loop on the context hears of a recall from the
// plug-in's timer, without making another call.
TEST_F(ArdourLikeHost, RunLoopOfTheContextDeliversWithoutAnotherCall) {
  auto loop = vst3host::makeHostObject<vst3host::RunLoop>();
  load({.lockLikeArdour = true, .contextRunLoop = loop});
  EXPECT_EQ(loop->timerCount(), 1u);
  handler().clear();
  selectProgram(5);
  EXPECT_EQ(restarts(), 0);
  loop->advance(100);
  EXPECT_EQ(restarts(), 1);
  EXPECT_EQ(handler().restartCount(kParamValuesChanged), 1);
  EXPECT_TRUE(instance->callLockViolations().empty());
  instance.reset();
  EXPECT_EQ(loop->timerCount(), 0u);
}

} // namespace
