// The CLAP binding in-process, where the counters see every allocation and
// lock: process keeps the thread rule whatever the host sends (no
// allocation, no lock, no call of the host), the editor's edits and the
// values learned controllers set reach the host as events in order, and
// the host's main loop seam keeps its registrations straight.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "claphost/claphost.h"
#include "core/halvora.h"
#include "core/parameter_table.h"
#include "framework/clap/clap_main_loop.h"
#include "framework/clap/plugin_clap.h"
#include "platform/files.h"
#include "support/allocation_counter.h"
#include "support/lock_counter.h"
#include "support/temp_folder.h"

namespace {

namespace clap = qm::clap;

constexpr clap::PluginDescriptor kDescriptor = {
    clap::kVersion, "org.example.halvora-test", "Halvora test", "", "", "", "", "0", "", nullptr};

constexpr clap::FactoryProgram kPrograms[] = {{"First", "Tests", "The first program"},
                                              {"Second", "Tests", "The second program"}};

clap::PluginClass testClass() {
  clap::PluginClass c{};
  c.descriptor = &kDescriptor;
  c.create = [] { return static_cast<qm::PluginProcessor*>(new Halvora()); };
  c.loadFactoryProgram = [](qm::PluginProcessor& plug, int index) {
    return static_cast<Halvora&>(plug).RestorePreset(index);
  };
  c.factoryPrograms = kPrograms;
  return c;
}
const clap::PluginClass kClass = testClass();

class PluginClapTest : public ::testing::Test {
protected:
  std::unique_ptr<claphost::Instance> open(bool activate = true) {
    const auto* factory = static_cast<const clap::PluginFactory*>(
        clap::moduleFactory(kClass, clap::kPluginFactoryId));
    std::string error;
    auto instance = claphost::Instance::create(factory, kDescriptor.id, {}, error);
    EXPECT_TRUE(instance) << error;
    if (instance && activate) {
      EXPECT_TRUE(instance->activate(48000.0, 512));
      EXPECT_TRUE(instance->startProcessing());
    }
    return instance;
  }

  static Halvora& halvora(claphost::Instance& instance) {
    return static_cast<Halvora&>(
        static_cast<clap::PluginClap*>(instance.plugin()->pluginData)->processor());
  }

  test_support::TempFolder settings;
  test_support::ScopedEnv config{"XDG_CONFIG_HOME", settings.path()};
};

TEST_F(PluginClapTest, ProcessNeitherAllocatesNorLocksNorCallsTheHost) {
  auto instance = open();
  ASSERT_TRUE(instance);
  size_t allocations = 0, locks = 0;
  std::optional<test_support::AllocationScope> allocationScope;
  std::optional<test_support::LockScope> lockScope;
  bool measuring = false;
  instance->setProcessProbe([&](bool entering) {
    if (!measuring) return;
    if (entering) {
      allocationScope.emplace();
      lockScope.emplace();
    } else {
      allocations += allocationScope->allocations();
      locks += lockScope->locks();
    }
  });
  // Programs recalled once, so their chunks exist: the audio thread recalls
  // used ones; unused ones are named on the main thread.
  for (int program : {4, 7, 0}) halvora(*instance).RestorePreset(program);
  const auto cutoff = static_cast<clap::Id>(findParameter("VCF Cutoff"));
  const auto round = [&](int k) {
    for (int n = 0; n < 12; ++n) instance->noteOn(static_cast<uint32_t>(n * 9), 40 + n * 3, 0.5);
    instance->midi(100, 0xB0, 1, static_cast<uint8_t>(k * 5 % 128));
    instance->midi(120, 0xE0, 0, static_cast<uint8_t>(k * 7 % 128));
    if (k % 3 == 0) instance->midi(150, 0xC0, static_cast<uint8_t>(k % 2 ? 4 : 7));
    instance->paramValue(30, cutoff, (k % 10) / 10.0);
    instance->paramValue(170, cutoff, (k % 7) / 7.0);
    instance->noteOff(200, 40);
    // The editor's edit, waiting for this block.
    halvora(*instance).BeginInformHostOfParamChangeFromUI(static_cast<int>(cutoff));
    halvora(*instance).SendParameterValueFromUI(static_cast<int>(cutoff), 0.5);
    halvora(*instance).EndInformHostOfParamChangeFromUI(static_cast<int>(cutoff));
    // Blocks under, at and over the stated maximum.
    instance->process(k % 3 == 0 ? 1000 : k % 3 == 1 ? 512 : 37);
  };
  round(0); // warm-up
  measuring = true;
  for (int k = 1; k < 30; ++k) round(k);
  EXPECT_EQ(allocations, 0u);
  if (test_support::lockCountingWorks()) {
    EXPECT_EQ(locks, 0u);
  }
  EXPECT_EQ(halvora(*instance).GetCurrentPresetIdx(), 4) << "the program changes happened";
  for (const std::string& violation : instance->records().threadViolations)
    ADD_FAILURE() << violation;
}

// What the editor did between two blocks reaches the host at the start of
// the next, in order; a learned controller's value follows at its sample,
// marked as not to be recorded (the host records the controller).
TEST_F(PluginClapTest, EditsAndLearnedValuesReachTheHostAsEvents) {
  const int volume = findParameter("Total Volume");
  platform::createFolders(settings.path() + "/Quillmere");
  ASSERT_TRUE(platform::replaceFile(settings.path() + "/Quillmere/halvora.ini",
                                    "[MIDI Control]\nCC20=" + std::to_string(volume) + "\n"));
  auto instance = open();
  ASSERT_TRUE(instance);
  Halvora& plug = halvora(*instance);
  const int cutoff = findParameter("VCF Cutoff");
  plug.BeginInformHostOfParamChangeFromUI(cutoff);
  plug.SendParameterValueFromUI(cutoff, 0.25);
  plug.SendParameterValueFromUI(cutoff, 0.5);
  plug.EndInformHostOfParamChangeFromUI(cutoff);
  instance->midi(40, 0xB0, 20, 127);
  ASSERT_TRUE(instance->process(64));
  const auto& events = instance->outEvents();
  ASSERT_GE(events.size(), 5u);
  const uint16_t expected[] = {clap::kEventParamGestureBegin, clap::kEventParamValue,
                               clap::kEventParamValue, clap::kEventParamGestureEnd};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(events[static_cast<size_t>(i)].type, expected[i]) << i;
    EXPECT_EQ(events[static_cast<size_t>(i)].paramId, static_cast<clap::Id>(cutoff));
    EXPECT_EQ(events[static_cast<size_t>(i)].time, 0u);
  }
  const double plain = plug.GetParam(cutoff)->Value();
  EXPECT_DOUBLE_EQ(events[2].value, plain);
  const claphost::OutEvent& learned = events[4];
  EXPECT_EQ(learned.type, clap::kEventParamValue);
  EXPECT_EQ(learned.paramId, static_cast<clap::Id>(volume));
  EXPECT_TRUE(learned.flags & clap::kEventDontRecord);
  EXPECT_GE(learned.time, 40u);
  EXPECT_DOUBLE_EQ(learned.value, plug.GetParam(volume)->GetMax());
  // Nothing twice.
  ASSERT_TRUE(instance->process(64));
  EXPECT_TRUE(instance->outEvents().empty());
}

// While the host is not processing, an edit asks for a flush, and the
// flush carries it; the values the host flushes in apply at once.
TEST_F(PluginClapTest, FlushCarriesEditsBothWaysWhileInactive) {
  auto instance = open(false);
  ASSERT_TRUE(instance);
  Halvora& plug = halvora(*instance);
  const int cutoff = findParameter("VCF Cutoff");
  const int requests = instance->records().flushRequests;
  plug.BeginInformHostOfParamChangeFromUI(cutoff);
  plug.SendParameterValueFromUI(cutoff, 0.75);
  plug.EndInformHostOfParamChangeFromUI(cutoff);
  EXPECT_GT(instance->records().flushRequests, requests);
  const int resonance = findParameter("VCF Resonance");
  instance->paramValue(0, static_cast<clap::Id>(resonance), 0.5);
  instance->noteOn(0, 60, 1.0); // notes wait for a block
  instance->flush();
  ASSERT_EQ(instance->outEvents().size(), 3u);
  EXPECT_EQ(instance->outEvents()[1].paramId, static_cast<clap::Id>(cutoff));
  EXPECT_DOUBLE_EQ(*instance->paramValue(static_cast<clap::Id>(resonance)), 0.5);
  EXPECT_TRUE(instance->records().threadViolations.empty());
}

// Two threads meet in an instance as in a host: the audio thread plays
// while the main thread edits, saves, restores and recalls programs. Under
// ThreadSanitizer (./run test --thread) this shows the two paths share
// nothing but what they hand each other through atomics and rings.
TEST_F(PluginClapTest, TheMainThreadWorksWhileTheAudioThreadPlays) {
  auto instance = open();
  ASSERT_TRUE(instance);
  Halvora& plug = halvora(*instance);
  const auto saved = instance->saveState();
  ASSERT_TRUE(saved);
  const int cutoff = findParameter("VCF Cutoff");
  std::atomic<bool> playing{true};
  std::thread audio([&] {
    for (int block = 0; playing || block < 50; ++block) {
      if (block % 8 == 0) instance->noteOn(3, 48 + block % 24, 0.8);
      if (block % 8 == 4) instance->noteOff(5, 48 + (block - 4) % 24);
      instance->paramValue(17, static_cast<qm::clap::Id>(cutoff), (block % 10) / 10.0);
      if (block % 40 == 20) instance->midi(9, 0xC0, static_cast<uint8_t>(block % 5));
      instance->process(128);
    }
  });
  const auto* load = instance->extension<qm::clap::PluginPresetLoad>(qm::clap::kExtPresetLoad);
  for (int round = 0; round < 40; ++round) {
    plug.BeginInformHostOfParamChangeFromUI(cutoff);
    plug.SendParameterValueFromUI(cutoff, (round % 7) / 7.0);
    plug.EndInformHostOfParamChangeFromUI(cutoff);
    EXPECT_TRUE(instance->valueText(static_cast<qm::clap::Id>(cutoff), 0.5));
    EXPECT_TRUE(instance->saveState());
    if (round % 5 == 0) {
      EXPECT_TRUE(instance->loadState(*saved));
    }
    if (round % 7 == 0 && load) {
      EXPECT_TRUE(load->fromLocation(instance->plugin(), qm::clap::kPresetLocationPlugin, nullptr,
                                     round % 2 ? "01" : "00"));
    }
  }
  playing = false;
  audio.join();
  for (const std::string& violation : instance->records().threadViolations)
    ADD_FAILURE() << violation;
}

// The host's thread check tells when it calls a main-thread function from
// another thread: the plug-in says so in the log, and still answers.
TEST_F(PluginClapTest, AMainThreadCallFromAnotherThreadIsLogged) {
  auto instance = open(false);
  ASSERT_TRUE(instance);
  EXPECT_EQ(instance->logText().find("another thread"), std::string::npos);
  std::optional<std::vector<uint8_t>> saved;
  std::thread([&] { saved = instance->saveState(); }).join();
  EXPECT_TRUE(saved);
  EXPECT_NE(instance->logText(qm::clap::kLogHostMisbehaving).find("another thread"),
            std::string::npos);
}

// The main loop seam: registrations reach the host's timer and descriptor
// support, callbacks run for their own registration only, one may remove
// itself, and everything left goes with the loop.
TEST(ClapHostMainLoop, RegistrationsFollowTheHostAndGoWithTheLoop) {
  struct Registry {
    std::vector<clap::Id> timers;
    std::vector<int> fds;
    clap::Id next = 7;
  } registry;
  clap::Host host{};
  host.hostData = &registry;
  clap::HostTimerSupport timers{
      [](const clap::Host* h, uint32_t, clap::Id* id) {
        auto& r = *static_cast<Registry*>(h->hostData);
        *id = r.next++;
        r.timers.push_back(*id);
        return true;
      },
      [](const clap::Host* h, clap::Id id) {
        auto& r = *static_cast<Registry*>(h->hostData);
        return std::erase(r.timers, id) == 1;
      },
  };
  clap::HostPosixFdSupport fds{
      [](const clap::Host* h, int fd, uint32_t) {
        static_cast<Registry*>(h->hostData)->fds.push_back(fd);
        return true;
      },
      [](const clap::Host*, int, uint32_t) { return true; },
      [](const clap::Host* h, int fd) {
        return std::erase(static_cast<Registry*>(h->hostData)->fds, fd) == 1;
      },
  };
  int ticks = 0, reads = 0;
  {
    clap::HostMainLoop loop(&host, &timers, &fds);
    const auto timer = loop.AddTimer(20, [&] { ++ticks; });
    qm::IMainLoop::Handle reader = 0;
    reader = loop.AddFileDescriptor(5, [&] {
      ++reads;
      loop.Remove(reader); // a callback may remove itself
    });
    EXPECT_NE(timer, 0);
    EXPECT_EQ(loop.AddFileDescriptor(5, [] {}), 0) << "one registration per descriptor";
    EXPECT_EQ(registry.timers, std::vector<clap::Id>{7});
    EXPECT_EQ(registry.fds, std::vector<int>{5});
    EXPECT_FALSE(loop.dispatchTimer(8)) << "not ours";
    EXPECT_TRUE(loop.dispatchTimer(7));
    EXPECT_TRUE(loop.dispatchFd(5));
    EXPECT_FALSE(loop.dispatchFd(5)) << "removed by its own callback";
    EXPECT_EQ(ticks, 1);
    EXPECT_EQ(reads, 1);
    EXPECT_TRUE(registry.fds.empty());
    loop.AddTimer(50, [] {});
    EXPECT_EQ(registry.timers.size(), 2u);
  }
  EXPECT_TRUE(registry.timers.empty()) << "the loop took its registrations along";
  clap::HostMainLoop without(&host, nullptr, nullptr);
  EXPECT_EQ(without.AddTimer(20, [] {}), 0);
  EXPECT_EQ(without.AddFileDescriptor(3, [] {}), 0);
}

} // namespace
