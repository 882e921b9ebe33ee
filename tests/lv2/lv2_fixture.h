// What the tests of the built Halvora.lv2 share: a settings folder of their
// own, the bundle loaded into our lilv host, and the VST 3 bundle beside it
// for comparisons.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "binding/bundle_fixture.h"
#include "host/block_processor.h"
#include "host/instance.h"
#include "lv2host/lv2host.h"
#include "products/lv2/halvora_lv2.h"

namespace lv2_test {

inline constexpr double kRate = 48000.0;
inline constexpr int kMaxBlock = 512;

// One note of a phrase: on and off at a sample.
struct Note {
  int key;
  int velocity;
  long on;
  long off;
};

// Chords, a lone low note and overlapping notes: the voice pool, the
// sections and the release tails all take part.
inline const std::vector<Note>& phrase() {
  static const std::vector<Note> notes = {
      {48, 100, 0, 30000},     {55, 90, 1200, 31000},   {64, 110, 2500, 20000},
      {36, 127, 9000, 40000},  {72, 60, 15000, 52000},  {67, 80, 33333, 60000},
      {60, 127, 41000, 70000}, {79, 100, 41000, 55555},
  };
  return notes;
}
inline constexpr long kPhraseFrames = 84000;

class Lv2Bundle : public ::testing::Test {
protected:
  void SetUp() override { instance = open(); }

  std::unique_ptr<lv2host::Instance> open(int maxBlock = kMaxBlock) {
    std::string error;
    if (!worldLoaded_) {
      worldLoaded_ = world.loadBundle(HALVORA_LV2_BUNDLE_PATH, error);
      EXPECT_TRUE(worldLoaded_) << error;
    }
    auto opened = lv2host::Instance::open(world, halvora_lv2::kPluginUri, kRate, maxBlock, error);
    EXPECT_TRUE(opened) << error;
    return opened;
  }

  std::vector<uint8_t> state(lv2host::Instance& which) {
    std::string key, type;
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(which.saveState(key, bytes, type));
    EXPECT_EQ(key, halvora_lv2::kStateKey);
    EXPECT_EQ(type, "http://lv2plug.in/ns/ext/atom#Chunk");
    return bytes;
  }
  std::vector<uint8_t> state() { return state(*instance); }

  int restore(const std::vector<uint8_t>& bytes) {
    return instance->restoreState(halvora_lv2::kStateKey, bytes,
                                  "http://lv2plug.in/ns/ext/atom#Chunk");
  }

  // Renders the phrase in blocks of blockSize; all eight outputs,
  // channel after channel.
  std::vector<std::vector<float>> render(lv2host::Instance& which, int blockSize) {
    std::vector<std::vector<float>> out(static_cast<size_t>(which.nAudioOutputs()));
    for (long start = 0; start < kPhraseFrames; start += blockSize) {
      const long n = std::min<long>(blockSize, kPhraseFrames - start);
      for (const Note& note : phrase()) {
        if (note.on >= start && note.on < start + n)
          which.sendMidi(
              static_cast<uint32_t>(note.on - start),
              {0x90, static_cast<uint8_t>(note.key), static_cast<uint8_t>(note.velocity)});
        if (note.off >= start && note.off < start + n)
          which.sendMidi(static_cast<uint32_t>(note.off - start),
                         {0x80, static_cast<uint8_t>(note.key), 0});
      }
      which.run(static_cast<uint32_t>(n));
      for (int c = 0; c < which.nAudioOutputs(); ++c)
        out[static_cast<size_t>(c)].insert(out[static_cast<size_t>(c)].end(),
                                           which.audio(c).begin(), which.audio(c).begin() + n);
    }
    return out;
  }

  bundle_test::ScratchSettings settings;
  lv2host::World world;
  std::unique_ptr<lv2host::Instance> instance;

private:
  bool worldLoaded_ = false;
};

// The VST 3 bundle with every output bus on, processing 32-bit like a host.
inline std::unique_ptr<vst3host::Instance> openVst3(int maxBlock = kMaxBlock, double rate = kRate) {
  auto loaded = vst3host::Instance::load(HALVORA_BUNDLE_PATH);
  EXPECT_TRUE(loaded) << loaded.message();
  if (!loaded) return nullptr;
  std::unique_ptr<vst3host::Instance> instance = std::move(*loaded);
  for (int bus = 0; bus < 4; ++bus)
    instance->activateBus(Steinberg::Vst::kAudio, Steinberg::Vst::kOutput, bus, true);
  vst3host::ProcessSettings settings;
  settings.sampleSize = Steinberg::Vst::kSample32;
  settings.sampleRate = rate;
  settings.maxBlockSize = maxBlock;
  EXPECT_TRUE(instance->setupProcessing(settings));
  EXPECT_TRUE(instance->setActive(true));
  EXPECT_TRUE(instance->setProcessing(true));
  return instance;
}

inline std::vector<std::vector<float>> renderVst3(vst3host::Instance& instance, int blockSize) {
  vst3host::BlockProcessor block(instance);
  std::vector<std::vector<float>> out(8);
  for (long start = 0; start < kPhraseFrames; start += blockSize) {
    const long n = std::min<long>(blockSize, kPhraseFrames - start);
    for (const Note& note : phrase()) {
      if (note.on >= start && note.on < start + n)
        // The binding truncates velocity * 127: half a step up lands on it.
        block.addNoteOn(static_cast<int>(note.on - start), 0, static_cast<int16_t>(note.key),
                        (static_cast<float>(note.velocity) + 0.5f) / 127.0f);
      if (note.off >= start && note.off < start + n)
        block.addNoteOff(static_cast<int>(note.off - start), 0, static_cast<int16_t>(note.key),
                         0.0f);
    }
    EXPECT_TRUE(block.process(static_cast<int32_t>(n)));
    for (int c = 0; c < 8; ++c) {
      const auto samples = block.output32(c / 2, c % 2);
      out[static_cast<size_t>(c)].insert(out[static_cast<size_t>(c)].end(), samples.begin(),
                                         samples.begin() + n);
    }
  }
  return out;
}

} // namespace lv2_test
