// Two threads on one instance, as in a DAW: the audio thread renders blocks
// with notes and automation while the main thread recalls programs, reads
// and restores the host's state, loads a bank, learns and unlearns
// controllers and toggles "Trident Mode". Built with ThreadSanitizer
// (./run test --thread) it must report nothing; in every build the audio
// must stay finite.
#include "framework/vst3/plugin_vst3.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "binding/bundle_fixture.h"
#include "core/halvora.h"
#include "host/component_handler.h"
#include "host/event_list.h"
#include "host/host_application.h"
#include "host/memory_stream.h"
#include "host/parameter_changes.h"

namespace {

using namespace Steinberg;
using namespace Steinberg::Vst;

// One block size serves as the maximum block announced in setupProcessing, as numSamples for every
// process call and as the length of each output channel, so the buffers always hold exactly one
// block.
constexpr int32 kBlock = 128;
// Program choices are sent as n/63 on this id: the audio thread sends 0/63 to 7/63 and the main
// thread 0/63 to 11/63.
constexpr ParamID kPresetParam = 65537;

// Builds a note event at a sample offset inside the block; the velocity is always 0.8 and the note
// id is -1.
Event note(bool on, int32 offset, int16 pitch) {
  Event event{};
  event.type = on ? Event::kNoteOnEvent : Event::kNoteOffEvent;
  event.sampleOffset = offset;
  if (on) {
    event.noteOn.pitch = pitch;
    event.noteOn.velocity = 0.8f;
    event.noteOn.noteId = -1;
  } else {
    event.noteOff.pitch = pitch;
    event.noteOff.noteId = -1;
  }
  return event;
}

TEST(ThreadStress, AudioAndMainThreadShareAnInstanceWithoutRaces) {
  bundle_test::ScratchSettings settings;
  auto* plug = new Halvora();
  auto* binding = new qm::PluginVST3(plug);
  auto host = vst3host::makeHostObject<vst3host::HostApplication>();
  auto handler = vst3host::makeHostObject<vst3host::ComponentHandler>();
  // The order initialize, handler, setupProcessing, setActive, setProcessing must come before any
  // process call, and teardown undoes it in reverse.
  ASSERT_EQ(binding->initialize(static_cast<IHostApplication*>(host.get())), kResultOk);
  ASSERT_EQ(binding->setComponentHandler(handler.get()), kResultOk);
  ProcessSetup setup{kRealtime, kSample64, kBlock, 48000.0};
  ASSERT_EQ(binding->setupProcessing(setup), kResultOk);
  ASSERT_EQ(binding->setActive(true), kResultOk);
  ASSERT_EQ(binding->setProcessing(true), kResultOk);
  // The bank file is written before the audio thread starts, so each later LoadBankFromFXB reads a
  // complete file.
  const std::string bank = settings.path() + "/bank.fxb";
  ASSERT_TRUE(plug->SaveBankAsFXB(bank));
  plug->configFile().settings.setController(7, 13);

  // finite starts true and is only ever cleared; blocks lets the main thread see how far the audio
  // thread has got.
  std::atomic<bool> stop{false};
  std::atomic<bool> finite{true};
  std::atomic<long> blocks{0};
  std::thread audio([&] {
    // Four stereo 64-bit output buses, eight channel vectors in all; buses points into pointers,
    // which points into samples, so all three must live as long as data.
    std::array<std::vector<double>, 8> samples;
    std::array<std::array<double*, 2>, 4> pointers{};
    AudioBusBuffers buses[4] = {};
    for (int b = 0; b < 4; ++b) {
      for (int c = 0; c < 2; ++c) {
        samples[static_cast<size_t>(b * 2 + c)].assign(kBlock, 0.0);
        pointers[static_cast<size_t>(b)][static_cast<size_t>(c)] =
            samples[static_cast<size_t>(b * 2 + c)].data();
      }
      buses[b].numChannels = 2;
      buses[b].channelBuffers64 = pointers[static_cast<size_t>(b)].data();
    }
    auto changes = vst3host::makeHostObject<vst3host::ParameterChanges>();
    auto outChanges = vst3host::makeHostObject<vst3host::ParameterChanges>();
    auto events = vst3host::makeHostObject<vst3host::EventList>();
    auto outEvents = vst3host::makeHostObject<vst3host::EventList>();
    ProcessData data{};
    data.processMode = kRealtime;
    data.symbolicSampleSize = kSample64;
    data.numSamples = kBlock;
    data.numOutputs = 4;
    data.outputs = buses;
    data.inputParameterChanges = changes.get();
    data.outputParameterChanges = outChanges.get();
    data.inputEvents = events.get();
    data.outputEvents = outEvents.get();
    // Example: at k=5 note 45 starts at sample 3, and note 42 (sent at k=2) stops at sample 60; no
    // note-offs are sent before k=4.
    for (long k = 0; !stop.load(); ++k) {
      const int16 pitch = static_cast<int16>(40 + k % 40);
      events->add(note(true, 3, pitch));
      if (k > 3) events->add(note(false, 60, static_cast<int16>(40 + (k - 3) % 40)));
      changes->add(13, 10, (k % 17) / 17.0);          // "VCF Cutoff"
      changes->add(68, 0, 0.3 + (k % 5) / 10.0);      // "Total Volume"
      changes->add(65538 + 7, 20, (k % 128) / 127.0); // a learned controller
      // Every 50th block also changes the program: k=100 sends 2/63.
      if (k % 50 == 0) changes->add(kPresetParam, 0, (k / 50 % 8) / 63.0);
      // A failed process call counts as a failure, just like a non-finite sample.
      if (binding->process(data) != kResultOk) finite = false;
      for (const auto& channel : samples)
        for (double x : channel)
          if (!std::isfinite(x)) finite = false;
      // Clearing after each block means each call carries only that block's notes and changes
      // instead of adding to earlier ones.
      changes->clear();
      outChanges->clear();
      events->clear();
      outEvents->clear();
      ++blocks;
    }
  });

  for (int round = 0; round < 200; ++round) {
    binding->setParamNormalized(kPresetParam, (round % 12) / 63.0);
    // Alternates 0 and 1 each round.
    binding->setParamNormalized(0, round % 2); // "Trident Mode"
    auto saved = vst3host::makeHostObject<vst3host::MemoryStream>();
    EXPECT_EQ(static_cast<IComponent*>(binding)->getState(saved.get()), kResultOk);
    // getState leaves the stream at its end; seeking back lets setState read the same bytes from
    // the start.
    saved->seek(0, IBStream::kIBSeekSet, nullptr);
    EXPECT_EQ(static_cast<IComponent*>(binding)->setState(saved.get()), kResultOk);
    if (round % 10 == 0) {
      EXPECT_TRUE(plug->LoadBankFromFXB(bank));
    }
    // Learning starts on rounds 0, 4, 8…, unlearning on rounds 2, 6, 10…, and any finished learn
    // is collected on every round.
    if (round % 4 == 0) plug->doMidiLearn(true);
    if (round % 4 == 2) plug->doMidiUnlearn(true);
    plug->takeMidiLearnCompleted();
    plug->changePreset(round % 6);
    (void)binding->getParamNormalized(13);
    std::this_thread::yield();
  }
  // The audio thread must have had its turn meanwhile.
  while (blocks.load() < 200) std::this_thread::yield();
  // The audio thread is stopped and joined before finite is read and before processing is turned
  // off, so no process call overlaps the teardown.
  stop = true;
  audio.join();

  EXPECT_TRUE(finite.load());
  EXPECT_EQ(binding->setProcessing(false), kResultOk);
  EXPECT_EQ(binding->setActive(false), kResultOk);
  // terminate pairs with the earlier initialize and comes before the final release.
  binding->terminate();
  binding->release();
}

} // namespace
