/*
 * Tests how MIDI input reaches the instance: bend timing and decoding, note timing, controllers,
 * thru and MIDI learn. Each test queues messages with midi() and then renders 44-sample blocks,
 * the fixture's control block at 44100 Hz, so that messages held for a control-block start can
 * take effect. Bend and learned controllers are checked to land on control-block starts, while
 * notes land on their own sample.
 */
#include "core_fixture.h"
#include "framework/fake_host_link.h"

#include <algorithm>

namespace {

using test_support::CoreTest;

class MidiTest : public CoreTest {};

// At the first control-block start at or after its sample, so a bend acts on
// the same sample whatever the host's block size.
TEST_F(MidiTest, PitchBendActsAtTheFirstControlBlockStartAtOrAfterIt) {
  struct Case {
    int offset;
    int appliedAt; // first sample rendered with the new bend
  };
  // Worked cases: offset 30 falls inside the block [0, 44), so the bend waits for the start at 44;
  // 45 just misses 44 and waits for 88; 0 and 44 fall exactly on a start.
  const Case cases[] = {{0, 0}, {30, 44}, {44, 44}, {45, 88}, {70, 88}};
  for (const Case& c : cases) {
    // Re-centres the wheel and renders one block so each case starts from zero bend.
    midi(qm::IMidiMsg::PitchWheel(8192, 0));
    render(44);
    ASSERT_EQ(plug.pitchBend(), 0.0);
    midi(qm::IMidiMsg::PitchWheel(16383, c.offset));
    // Render one control block at a time and note when the bend changed.
    int seenAt = -1;
    // Three control blocks; seenAt keeps the start of the first block after which the bend reads
    // non-zero.
    for (int start = 0; start < 132; start += 44) {
      render(44);
      if (seenAt < 0 && plug.pitchBend() != 0.0) seenAt = start;
    }
    EXPECT_EQ(seenAt, c.appliedAt) << c.offset;
  }
}

TEST_F(MidiTest, PitchBendDataGivesThePosition) {
  struct Case {
    uint8_t lsb, msb;
    double bend;
  };
  // The 14-bit value msb*128+lsb less the centre 8192, over 8192: msb 96 gives 12288-8192=4096, so
  // 0.5; 127,127 gives 8191/8192.
  const Case cases[] = {{0, 64, 0.0}, {0, 0, -1.0}, {127, 127, 8191.0 / 8192.0}, {0, 96, 0.5}};
  for (const Case& c : cases) {
    // Status 0xE3 is a bend on a channel other than the first, so position decoding is checked
    // apart from the channel.
    midi(qm::IMidiMsg(0, 0xE3, c.lsb, c.msb));
    render(44);
    EXPECT_EQ(plug.pitchBend(), c.bend);
  }
}

TEST_F(MidiTest, NoteSoundsAtItsOwnSample) {
  midi(qm::IMidiMsg::NoteOn(60, 100, 100));
  const test_support::Block block = render(128);
  // Block pre-fills every channel with 1.0, so these zeros show that the samples before the note's
  // offset of 100 were written as silence; 100 is not a multiple of 44, so the note is not held
  // for a block start.
  for (int i = 0; i < 100; ++i) ASSERT_EQ(block.channels[2][size_t(i)], 0.0) << i;
  EXPECT_TRUE(voice(0).isActive());
  double after = 0.0;
  for (int i = 100; i < 128; ++i) after += std::abs(block.channels[2][size_t(i)]);
  EXPECT_GT(after, 0.0);
}

TEST_F(MidiTest, SameOffsetNoteOffThenNoteOnEndsSounding) {
  noteOn(60);
  // Off then on at the same offset are taken in arrival order, so the key ends held and the voice
  // gated.
  midi(qm::IMidiMsg::NoteOff(60, 10));
  midi(qm::IMidiMsg::NoteOn(60, 90, 10));
  render(44);
  EXPECT_EQ(plug.heldKeys().velocity(60) != 0, true);
  EXPECT_TRUE(voice(0).gate());
}

TEST_F(MidiTest, VelocityZeroNoteOnIsANoteOff) {
  noteOn(60);
  // A note-on with velocity 0, here on a later channel, must count as a note-off.
  midi(qm::IMidiMsg(0, 0x95, 60, 0));
  render(44);
  EXPECT_TRUE(plug.heldKeys().empty());
  EXPECT_EQ(plug.syntheKeys(), 0);
}

TEST_F(MidiTest, ChannelModeControllersActAtOnceOrNotAtAll) {
  struct Case {
    int controller;
    bool clears;
  };
  // Controllers 120 and 123 clear the keys as soon as they arrive, despite offset 20; 121 and 127
  // leave them.
  for (const Case c : {Case{120, true}, Case{123, true}, Case{121, false}, Case{127, false}}) {
    noteOn(60);
    midi(qm::IMidiMsg::ControlChange(c.controller, 0, 20));
    EXPECT_EQ(plug.heldKeys().empty(), c.clears) << c.controller; // before rendering
    // Releases the key so the next case starts with none held.
    noteOff(60);
  }
}

TEST_F(MidiTest, SustainAndWheelFollowTheirControllers) {
  midi(qm::IMidiMsg::ControlChange(64, 1, 0));
  midi(qm::IMidiMsg::ControlChange(1, 127, 0));
  render(44);
  EXPECT_TRUE(plug.sustainPedal());
  EXPECT_EQ(plug.modWheel(), 1.0);
  midi(qm::IMidiMsg::ControlChange(64, 0, 0));
  render(44);
  EXPECT_FALSE(plug.sustainPedal());
}

TEST_F(MidiTest, LearnedControllerSetsItsParameterOnce) {
  plug.configFile().settings.setController(7, kPitchBend);
  set(kPitchBend, 1);
  midi(qm::IMidiMsg::ControlChange(7, 127, 0));
  render(44);
  // 127 drives the learned parameter to its top value, 12.
  EXPECT_EQ(plug.GetParam(kPitchBend)->Value(), 12.0);
  // Unmapped and channel-independent: controller 8 changes nothing.
  midi(qm::IMidiMsg(0, 0xB9, 8, 0));
  render(44);
  EXPECT_EQ(plug.GetParam(kPitchBend)->Value(), 12.0);
}

TEST_F(MidiTest, ThruPassesEverythingAndIgnoredProgramChangesRecallNothing) {
  plug.configFile().settings.midiThru = true;
  plug.configFile().settings.ignoreProgramChange = true;
  const qm::IMidiMsg messages[] = {qm::IMidiMsg::ProgramChange(5, 3), qm::IMidiMsg(4, 0xF8, 0, 0),
                                   qm::IMidiMsg::ControlChange(121, 0, 6)};
  for (const auto& m : messages) midi(m);
  auto& out = plug.GetMidiOutQueue();
  ASSERT_EQ(out.ToDo(), 3);
  for (const auto& m : messages) {
    EXPECT_EQ(out.Peek(), m);
    out.Remove();
  }
}

class MidiLearnTest : public CoreTest {
protected:
  test_support::RecordingHostLink host;
};

// After doMidiLearn, the editor's move picks the target and the next controller binds to it
// without setting the value.
TEST_F(MidiLearnTest, ControllerFromTheMidiInputCompletesTheRequestWithoutPlaying) {
  plug.SetHostLink(&host);
  set(kPitchBend, 1);
  plug.doMidiLearn(true);
  // The musician moves the control in the editor.
  plug.SetParameterValue(kPitchBend, plug.GetParam(kPitchBend)->ToNormalized(2));
  midi(qm::IMidiMsg::ControlChange(7, 127, 0));
  render(44);
  EXPECT_EQ(plug.settings().controller(7), kPitchBend);
  EXPECT_FALSE(plug.midiLearnWaiting());
  EXPECT_TRUE(plug.takeMidiLearnCompleted());
  EXPECT_EQ(plug.GetParam(kPitchBend)->Value(), 2.0) << "the learning message is not played";
  EXPECT_EQ(plug.NHostParamChanges(), 0);

  // From now on the controller plays the parameter at once, and reports it
  // once per value, from the block, not by calling the host.
  host.calls.clear();
  // The same value twice at offset 40 changes the parameter once, so one change is reported, at
  // 44, the first control-block start at or after 40.
  for (int repeat = 0; repeat < 2; ++repeat) {
    midi(qm::IMidiMsg::ControlChange(7, 127, 40));
    render(88);
  }
  EXPECT_EQ(plug.GetParam(kPitchBend)->Value(), 12.0);
  ASSERT_EQ(plug.NHostParamChanges(), 1);
  EXPECT_EQ(plug.GetHostParamChange(0).idx, kPitchBend);
  EXPECT_DOUBLE_EQ(plug.GetHostParamChange(0).normalized, 1.0);
  EXPECT_EQ(plug.GetHostParamChange(0).offset, 44) << "the control block that took it";
  EXPECT_TRUE(host.calls.empty());
}

TEST_F(MidiLearnTest, ChannelModeMessagesWhileLearningAreNotLearned) {
  plug.doMidiLearn(true);
  set(kPitchBend, 3);
  for (int controller : {120, 123}) {
    noteOn(60);
    midi(qm::IMidiMsg::ControlChange(controller, 0, 0));
    EXPECT_TRUE(plug.heldKeys().empty()) << controller;
    EXPECT_TRUE(plug.midiLearnWaiting()) << controller;
    EXPECT_EQ(plug.settings().controller(controller), ConfigSettings::kNoAssignment);
  }
  EXPECT_FALSE(plug.takeMidiLearnCompleted());
}

TEST_F(MidiLearnTest, ProgramRecallWhileLearningLearnsTheLastParameter) {
  // A second recall made while learning leaves the last parameter as the target, which controller
  // 21 then takes.
  ASSERT_TRUE(plug.RestorePreset(0)); // the first recall only names the program
  plug.doMidiLearn(true);
  ASSERT_TRUE(plug.RestorePreset(0));
  midi(qm::IMidiMsg::ControlChange(21, 64, 0));
  EXPECT_EQ(plug.settings().controller(21), kNumParams - 1);
}

TEST_F(MidiLearnTest, WheelAndSustainAssignmentsHaveNoEffect) {
  // Wheel and sustain keep their fixed roles, so the parameter stays at 1.
  plug.configFile().settings.setController(1, kPitchBend);
  plug.configFile().settings.setController(64, kPitchBend);
  set(kPitchBend, 1);
  midi(qm::IMidiMsg::ControlChange(1, 127, 0));
  midi(qm::IMidiMsg::ControlChange(64, 127, 0));
  render(44);
  EXPECT_EQ(plug.GetParam(kPitchBend)->Value(), 1.0);
  EXPECT_EQ(plug.modWheel(), 1.0);
  EXPECT_TRUE(plug.sustainPedal());
}

} // namespace
