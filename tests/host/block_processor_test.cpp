/*
 * Drives the fake synth through BlockProcessor at both sample sizes. SetUp loads an Instance, sets
 * it up at 48 kHz with 32-sample blocks, activates it, starts processing, and wraps it in a
 * BlockProcessor. Each test queues parameter changes, events or transport settings, calls process
 * with a length, and then reads the outputs, the output events, or what the fake plug-in's probe
 * recorded. The expectations read channel 0 as the current gain value, and channel 1 as that value
 * with the polarity applied.
 */
#include "host/block_processor.h"

#include <gtest/gtest.h>

#include "fake_probe.h"

namespace {

using namespace Steinberg;
using namespace Steinberg::Vst;
using vst3host::BlockProcessor;
using vst3host::Instance;

constexpr ParamID kGain = 0;
constexpr ParamID kPolarity = 1;
// kBlock is both the largest block the setup allows and the usual length passed to process.
constexpr int32 kBlock = 32;

// Runs every case at both sample sizes; the values are exact in floats.
class Processing : public testing::TestWithParam<SymbolicSampleSizes> {
protected:
  // setupProcessing, setActive and setProcessing come in that order before any block is processed.
  void SetUp() override {
    ASSERT_TRUE(probe.loaded());
    auto loaded = Instance::load(FAKE_SYNTH_PATH);
    ASSERT_TRUE(loaded) << loaded.message();
    instance = std::move(*loaded);
    ASSERT_TRUE(instance->setupProcessing(
        {.sampleSize = GetParam(), .sampleRate = 48000.0, .maxBlockSize = kBlock}));
    ASSERT_TRUE(instance->setActive(true));
    ASSERT_TRUE(instance->setProcessing(true));
    block = std::make_unique<BlockProcessor>(*instance);
  }
  // block refers to *instance, so it is released here before the fixture's members are destroyed.
  void TearDown() override { block.reset(); }

  // Picks the output buffer that matches the sample size under test and widens it to double, so
  // one expectation covers both.
  double sample(int32 channel, int32 index) const {
    if (GetParam() == kSample64) return block->output64(0, channel)[static_cast<size_t>(index)];
    return block->output32(0, channel)[static_cast<size_t>(index)];
  }

  // The probe opens the same fake library before SetUp runs, so tests can read what the plug-in
  // was last called with.
  fake::Probe probe{FAKE_SYNTH_PATH};
  std::unique_ptr<Instance> instance;
  std::unique_ptr<BlockProcessor> block;
};

TEST_P(Processing, ParameterPointsTakeEffectAtTheirSampleOffsets) {
  ASSERT_EQ(block->outputBusCount(), 1);
  ASSERT_EQ(block->outputChannelCount(0), 2);
  // Added out of order on purpose: the queue keeps offset order.
  ASSERT_TRUE(block->addParameterChange(kGain, 10, 0.75));
  // The change at offset 0 is added after the one at 10. The expectations show 0.25 over samples
  // 0..9 and 0.75 from 10 on.
  ASSERT_TRUE(block->addParameterChange(kGain, 0, 0.25));
  ASSERT_TRUE(block->addParameterChange(kPolarity, 5, 1.0));
  ASSERT_TRUE(block->process(kBlock));
  EXPECT_DOUBLE_EQ(sample(0, 0), 0.25);
  EXPECT_DOUBLE_EQ(sample(0, 9), 0.25);
  EXPECT_DOUBLE_EQ(sample(0, 10), 0.75);
  EXPECT_DOUBLE_EQ(sample(0, kBlock - 1), 0.75);
  EXPECT_DOUBLE_EQ(sample(1, 4), 0.25);
  // The polarity change at offset 5 flips channel 1 only: +0.25 at sample 4, -0.25 at 5, and -0.75
  // once the gain changes at 10.
  EXPECT_DOUBLE_EQ(sample(1, 5), -0.25);
  EXPECT_DOUBLE_EQ(sample(1, 10), -0.75);

  // Changes belong to one block: the next one starts from the last value.
  ASSERT_TRUE(block->process(kBlock));
  // No changes are queued for this block, so it starts at the 0.75 left by the previous one.
  EXPECT_DOUBLE_EQ(sample(0, 0), 0.75);
}

// A block's outputs start silent: a short block after a long one leaves
// none of the long block's samples behind, and writes its own.
TEST_P(Processing, EachBlockStartsFromSilentOutputs) {
  ASSERT_TRUE(block->addParameterChange(kGain, 0, 0.5));
  ASSERT_TRUE(block->process(kBlock));
  ASSERT_DOUBLE_EQ(sample(0, kBlock - 1), 0.5);
  ASSERT_TRUE(block->addParameterChange(kGain, 0, 0.25));
  ASSERT_TRUE(block->process(8));
  for (int32 channel : {0, 1}) {
    EXPECT_DOUBLE_EQ(sample(channel, 7), 0.25) << channel;
    // Samples 8..31 were 0.5 in the previous block. Reading 0 here shows the buffers are cleared
    // for each block, not merely overwritten up to its length.
    for (int32 s = 8; s < kBlock; ++s) ASSERT_EQ(sample(channel, s), 0.0) << channel << " " << s;
  }
}

TEST_P(Processing, InputEventsComeBackAsOutputEventsInOffsetOrder) {
  // The events are added at offsets 20, 3 and 3 but come back ordered 3, 3, 20. The two at offset
  // 3 keep the order they were added in.
  block->addNoteOff(20, 0, 60, 0.0f);
  block->addNoteOn(3, 1, 64, 0.5f, 7);
  block->addLegacyMidiEvent(3, 0, 1, 100);
  ASSERT_TRUE(block->process(kBlock));
  const auto& out = block->outputEvents().events();
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(out[0].type, Event::kNoteOnEvent);
  EXPECT_EQ(out[0].sampleOffset, 3);
  EXPECT_EQ(out[0].noteOn.channel, 1);
  EXPECT_EQ(out[0].noteOn.pitch, 64);
  EXPECT_FLOAT_EQ(out[0].noteOn.velocity, 0.5f);
  EXPECT_EQ(out[0].noteOn.noteId, 7);
  EXPECT_EQ(out[1].type, Event::kLegacyMIDICCOutEvent);
  EXPECT_EQ(out[1].midiCCOut.controlNumber, 1);
  EXPECT_EQ(out[1].midiCCOut.value, 100);
  EXPECT_EQ(out[2].type, Event::kNoteOffEvent);
  EXPECT_EQ(out[2].sampleOffset, 20);

  // The next block has no input events, so nothing comes back.
  ASSERT_TRUE(block->process(kBlock));
  EXPECT_TRUE(block->outputEvents().events().empty());
}

TEST_P(Processing, MidiControllerBecomesTheParameterThePluginMapsItTo) {
  ASSERT_TRUE(block->addMidiController(4, 0, 7, 1.0));
  ASSERT_TRUE(block->process(kBlock));
  // Controller 7 sets the gain from offset 4 on. Sample 3 still shows the 0.5 gain from before.
  EXPECT_DOUBLE_EQ(sample(0, 3), 0.5);
  EXPECT_DOUBLE_EQ(sample(0, 4), 1.0);
  // Controller 74 is refused when it is queued, because the plug-in maps no parameter to it.
  EXPECT_FALSE(block->addMidiController(0, 0, 74, 1.0));
}

TEST_P(Processing, OffsetOutsideTheBlockIsRefusedBeforeThePluginRuns) {
  ASSERT_TRUE(block->process(8));
  ASSERT_TRUE(block->addParameterChange(kGain, 16, 0.125));
  const auto refused = block->process(8);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.message(), "parameter 0 changes at sample 16, outside a block of 8");
  // The refused block does not count, so the count stays at the one earlier block.
  EXPECT_EQ(block->blocksProcessed(), 1);
  // The change is still queued and lands in a block long enough for it.
  ASSERT_TRUE(block->process(kBlock));
  EXPECT_DOUBLE_EQ(sample(0, 16), 0.125);

  // A negative offset is refused as well.
  block->addNoteOn(-1, 0, 60, 1.0f);
  EXPECT_FALSE(block->process(kBlock));
}

TEST_P(Processing, BlockLengthMustFitTheSetUp) {
  // A length of 0 and a length above the set-up maximum are both refused. So is any block once
  // processing is stopped.
  EXPECT_FALSE(block->process(0));
  EXPECT_FALSE(block->process(kBlock + 1));
  ASSERT_TRUE(instance->setProcessing(false));
  EXPECT_FALSE(block->process(kBlock));
}

TEST_P(Processing, ParameterFlushDeliversChangesWithoutAudio) {
  ASSERT_TRUE(block->addParameterChange(kGain, 0, 0.625));
  ASSERT_TRUE(block->flushParameters());
  // A flush calls the plug-in with zero samples, and the parameter still takes its new value.
  EXPECT_EQ(probe.lastNumSamples(), 0);
  EXPECT_DOUBLE_EQ(instance->normalized(kGain), 0.625);
  EXPECT_EQ(block->blocksProcessed(), 0);
  // A flush does not move the transport.
  ASSERT_TRUE(block->process(kBlock));
  EXPECT_EQ(probe.lastProjectTime(), 0);
  EXPECT_DOUBLE_EQ(sample(0, 0), 0.625);
}

TEST_P(Processing, ContextCarriesTempoAndAdvancesWhilePlaying) {
  block->setTempo(90.0);
  ASSERT_TRUE(block->process(kBlock));
  EXPECT_DOUBLE_EQ(probe.lastTempo(), 90.0);
  EXPECT_EQ(probe.lastProjectTime(), 0);
  ASSERT_TRUE(block->process(kBlock));
  // The plug-in sees each block's start. After two blocks, context() already holds the next start:
  // 2·32 / 48000 s × 90 / 60 beats per second = 0.002 quarter notes.
  EXPECT_EQ(probe.lastProjectTime(), kBlock);
  EXPECT_DOUBLE_EQ(block->context().projectTimeMusic, 2 * kBlock / 48000.0 * 90.0 / 60.0);

  // While stopped, the project time stays at 64, but continuous time keeps counting every block: 4
  // × 32 = 128 samples.
  block->setPlaying(false);
  ASSERT_TRUE(block->process(kBlock));
  ASSERT_TRUE(block->process(kBlock));
  EXPECT_EQ(probe.lastProjectTime(), 2 * kBlock);
  EXPECT_EQ(block->context().continousTimeSamples, 4 * kBlock);
}

// Test names end in Bits32 or Bits64 instead of the parameter's index.
INSTANTIATE_TEST_SUITE_P(SampleSizes, Processing, testing::Values(kSample32, kSample64),
                         [](const auto& info) {
                           return std::string(info.param == kSample64 ? "Bits64" : "Bits32");
                         });

} // namespace
