// The bridge between an audio device's callback and the instance: what
// MIDI passes the channel setting, what malformed input does, periods the
// scratch buffers cannot hold, and the thread rule with the real instrument
// playing notes, editor notes, a learned controller and program changes.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "core/halvora.h"
#include "core/instance_fixture.h"
#include "core/param_ids.h"
#include "framework/standalone/audio_settings.h"
#include "framework/standalone/plugin_runner.h"
#include "framework/test_plugin.h"
#include "support/allocation_counter.h"
#include "support/lock_counter.h"

namespace {

using qm::standalone::PluginRunner;

struct ChannelCase {
  int setting;
  std::vector<uint8_t> message;
  bool passes;
};

TEST(PluginRunner, MidiPassesTheChannelSettingAndMalformedMessagesAreDropped) {
  const ChannelCase cases[] = {
      {0, {0x90, 60, 100}, true}, // omni: every channel
      {0, {0x9F, 60, 100}, true},
      {1, {0x90, 60, 100}, true}, // channel 1 is status nibble 0
      {1, {0x91, 60, 100}, false},
      {16, {0x9F, 60, 100}, true},
      {16, {0xBE, 7, 100}, false},
      {3, {0xC2, 5}, true},   // a program change has one data byte
      {0, {0x90, 60}, false}, // a note without its velocity
      {0, {60, 100}, false},  // running status: no status byte
      {0, {0xF8}, false},     // clock: nothing for the instrument
      {0, {}, false},
  };
  for (const ChannelCase& c : cases) {
    test_support::RecordingPlugin plug;
    PluginRunner runner(plug);
    ASSERT_TRUE(runner.start(48000.0));
    runner.setMidiChannel(c.setting);
    runner.midiIn(c.message.data(), static_cast<int>(c.message.size()), 17);
    ASSERT_EQ(plug.midiIn.size(), c.passes ? 1u : 0u)
        << "channel setting " << c.setting << ", status "
        << int(c.message.empty() ? 0 : c.message[0]);
    if (!c.passes) continue;
    EXPECT_EQ(plug.midiIn[0].mStatus, c.message[0]);
    EXPECT_EQ(plug.midiIn[0].mData1, c.message[1]);
    EXPECT_EQ(plug.midiIn[0].mOffset, 17);
  }
}

TEST(PluginRunner, PeriodsBeyondTheBuffersAndMissingPortsPlaySilence) {
  test_support::InstanceFixture fixture;
  Halvora plug;
  PluginRunner runner(plug);
  ASSERT_TRUE(runner.start(48000.0));
  const uint8_t note[] = {0x90, 60, 127};
  std::vector<float> left(PluginRunner::kMaxFrames + 1, 1.0f), right(left.size(), 1.0f);
  float* outputs[] = {left.data(), right.data(), nullptr};
  runner.midiIn(note, 3, 0);
  runner.render(outputs, 3, PluginRunner::kMaxFrames + 1);
  for (float v : left) ASSERT_EQ(v, 0.0f);
  // The next period that fits plays the note.
  runner.render(outputs, 3, 4096);
  float peak = 0.0f;
  for (int i = 0; i < 4096; ++i) peak = std::max(peak, std::fabs(left[size_t(i)]));
  EXPECT_GT(peak, 0.001f);
}

TEST(PluginRunner, RenderingNotesEditorMidiLearnedControllersAndProgramsNeitherAllocatesNorLocks) {
  test_support::InstanceFixture fixture;
  Halvora plug;
  plug.configFile().settings.setController(20, kVCFCutoff);
  for (int program : {3, 5, 0}) plug.RestorePreset(program);
  PluginRunner runner(plug);
  ASSERT_TRUE(runner.start(48000.0));
  std::array<std::vector<float>, 8> channels;
  std::array<float*, 8> outputs{};
  for (size_t c = 0; c < channels.size(); ++c) {
    channels[c].assign(256, 0.0f);
    outputs[c] = channels[c].data();
  }
  // The editor's messages are queued on the main thread.
  plug.SendMidiMsgFromUI(qm::IMidiMsg::NoteOn(72, 100, 0));

  test_support::AllocationScope allocations;
  test_support::LockScope locks;
  for (int k = 0; k < 40; ++k) {
    const uint8_t on[] = {0x90, uint8_t(48 + k % 24), 100};
    const uint8_t off[] = {0x80, uint8_t(48 + (k + 12) % 24), 0};
    const uint8_t cc[] = {0xB0, 20, uint8_t(k * 3 % 128)};
    const uint8_t program[] = {0xC0, uint8_t(k % 2 ? 3 : 5)};
    runner.midiIn(on, 3, k);
    runner.midiIn(off, 3, 100);
    runner.midiIn(cc, 3, 200);
    if (k % 10 == 0) runner.midiIn(program, 2, 0);
    runner.render(outputs.data(), static_cast<int>(outputs.size()), 256);
  }
  EXPECT_EQ(allocations.allocations(), 0u);
  if (test_support::lockCountingWorks()) {
    EXPECT_EQ(locks.locks(), 0u);
  }
  EXPECT_GT(runner.meter().lastLoad(), 0.0f);
}

} // namespace
