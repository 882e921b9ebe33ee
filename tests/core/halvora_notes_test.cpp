/*
 * Tests how keys become notes: split ranges, voice reuse and stealing, when the Brass envelope
 * starts, the sustain pedal, auto damp, key counting and all-notes-off. noteOn and noteOff each
 * render one control block, so the state read just after them is already the rendered state.
 */
#include "core_fixture.h"

namespace {

using test_support::CoreTest;

class NotesTest : public CoreTest {};

TEST_F(NotesTest, SplitKeySendsEachSectionItsRange) {
  set(kSplitKey, 60);
  set(kOutputBrass, 1);
  set(kRangeSynthe, 0); // "Lower"
  set(kRangeBrass, 2);  // "Upper"
  // With the split at 60, key 59 reaches only the lower section and 60 only the upper, so the
  // split key belongs to the upper range.
  noteOn(59);
  EXPECT_EQ(plug.syntheKeys(), 1);
  EXPECT_EQ(plug.brassKeys(), 0);
  noteOn(60);
  EXPECT_EQ(plug.syntheKeys(), 1);
  EXPECT_EQ(plug.brassKeys(), 1);
  EXPECT_TRUE(plug.brassEG().isOn());
}

TEST_F(NotesTest, KeyAssignOneReusesTheKeysVoiceAndStealsTheOldest) {
  ASSERT_EQ(plug.getNumVoices(), 8);
  noteOn(70);
  const int first = [&] {
    for (int v = 0; v < 8; ++v)
      if (voice(v).note() == 70) return v;
    return -1;
  }();
  ASSERT_GE(first, 0);
  for (int repeat = 0; repeat < 3; ++repeat) {
    // Each return of a key that is still releasing lands on its old voice, whose sequence takes
    // the newest serial.
    noteOff(70); // still releasing when the key comes back
    noteOn(70);
    EXPECT_EQ(voice(first).note(), 70);
    EXPECT_EQ(voice(first).sequence(), plug.noteSerial());
  }
  noteOff(70);

  // Fill all eight voices, oldest first on voice 0 ... then a ninth key.
  set(kVCARelease, 1);
  // The long release keeps all eight voices active, so the ninth key must steal; the oldest is the
  // smallest sequence.
  for (int k = 0; k < 8; ++k) noteOn(80 + k);
  int oldest = 0;
  for (int v = 1; v < 8; ++v)
    if (voice(v).sequence() < voice(oldest).sequence()) oldest = v;
  for (int v = 0; v < 8; ++v) ASSERT_TRUE(voice(v).isActive());
  noteOn(100);
  EXPECT_EQ(voice(oldest).note(), 100);
}

TEST_F(NotesTest, KeyAssignTwoCountsHeldKeys) {
  set(kKeyAssign, 0); // "2"
  noteOn(60);         // A on voice 0
  noteOn(64);         // B on voice 1
  EXPECT_EQ(voice(0).note(), 60);
  EXPECT_EQ(voice(1).note(), 64);
  noteOff(60);
  noteOn(67); // one key held: C takes voice 1, B's voice
  EXPECT_EQ(voice(1).note(), 67);
  EXPECT_TRUE(voice(1).gate());
  noteOff(64); // B finds no voice to release
  EXPECT_TRUE(voice(1).gate());
}

TEST_F(NotesTest, TriggerSelectStartsTheBrassEnvelopeFromTheFourthKey) {
  set(kOutputBrass, 1);
  set(kBrassTriggerSelect, 1);
  set(kBrassSilentNotes, 1); // "4"
  set(kBrassSustain, 0.5);
  // Index 1 stores a threshold of 3, so the envelope waits for the fourth held key.
  ASSERT_EQ(plug.brassSilentNotes(), 3);
  for (int note : {60, 62, 64}) {
    noteOn(note);
    EXPECT_FALSE(plug.brassEG().isOn()) << note;
  }
  noteOn(65);
  EXPECT_EQ(plug.brassEG().state(), EG::kAttack);
  // One second brings the envelope into decay; a further key beyond the threshold starts the
  // attack again.
  render(44100); // into the decay
  ASSERT_EQ(plug.brassEG().state(), EG::kDecay);
  noteOn(67);
  EXPECT_EQ(plug.brassEG().state(), EG::kAttack);
}

TEST_F(NotesTest, SingleTriggerStartsOnceForLegatoAndPerNoteWhenDetached) {
  set(kOutputBrass, 1);
  set(kBrassSustain, 0.5);
  set(kBrassRelease, 1);
  // Renders a second first so the envelope has left its attack, then reports whether the played
  // keys put it back into attack.
  auto startsAfter = [&](auto play) {
    render(44100);
    const bool before = plug.brassEG().state() == EG::kAttack;
    play();
    return !before && plug.brassEG().state() == EG::kAttack;
  };
  noteOn(60);
  render(44100);
  // Legato: the next key goes down before the previous comes up.
  EXPECT_FALSE(startsAfter([&] {
    noteOn(62);
    noteOff(60);
  }));
  EXPECT_FALSE(startsAfter([&] {
    noteOn(64);
    noteOff(62);
  }));
  // Detached: every note starts it again.
  EXPECT_TRUE(startsAfter([&] {
    noteOff(64);
    noteOn(65);
  }));
  EXPECT_TRUE(startsAfter([&] {
    noteOff(65);
    noteOn(67);
  }));
}

TEST_F(NotesTest, SustainPedalKeepsTheSharedEnvelopesUntilItIsLifted) {
  set(kOutputBrass, 1);
  set(kOutputStrings, 1);
  set(kStringsBowing, 1);
  set(kBrassSustain, 1);
  // With the pedal down before the note, its release leaves the Brass and bowing envelopes running
  // and outside release.
  midi(qm::IMidiMsg::ControlChange(64, 1, 0));
  noteOn(60);
  noteOff(60);
  EXPECT_TRUE(plug.sustainPedal());
  EXPECT_TRUE(plug.brassEG().isOn());
  EXPECT_NE(plug.brassEG().state(), EG::kRelease);
  EXPECT_TRUE(plug.bowingEG().isOn());
  EXPECT_NE(plug.bowingEG().state(), EG::kRelease);
  midi(qm::IMidiMsg::ControlChange(64, 0, 0));
  render(44);
  EXPECT_FALSE(plug.sustainPedal());
  EXPECT_EQ(plug.brassEG().state(), EG::kRelease);
  // The bowing envelope may already have finished once the pedal is lifted, so either state
  // passes.
  EXPECT_TRUE(plug.bowingEG().state() == EG::kRelease || !plug.bowingEG().isOn());
}

TEST_F(NotesTest, AutoDampClosesOtherGatesOnANewPhrase) {
  set(kVCAAutoDamp, 1);
  set(kVCARelease, 1);
  noteOn(60);
  noteOff(60);
  ASSERT_TRUE(voice(0).isActive());
  ASSERT_TRUE(voice(0).egSynthGate().state() == EG::kAttack ||
              voice(0).egSynthGate().state() == EG::kDecay);
  noteOn(64);
  // The releasing voice's gate envelope was stopped by the new phrase.
  EXPECT_NE(voice(0).egSynthGate().state(), EG::kAttack);
  EXPECT_NE(voice(0).egSynthGate().state(), EG::kDecay);
}

// Two note-ons on one key share one held key but add two to the count, so one note-off leaves the
// count at 1 and two more take it to -1.
TEST_F(NotesTest, RepeatedNoteOnsShareOneHeldKeyButCountTwice) {
  noteOn(64);
  noteOn(64);
  noteOff(64);
  EXPECT_EQ(plug.heldKeys().velocity(64) != 0, false);
  EXPECT_EQ(plug.syntheKeys(), 1);
  // The next note with no key held starts counting afresh.
  noteOff(64);
  noteOff(64);
  EXPECT_EQ(plug.syntheKeys(), -1);
  noteOn(50);
  EXPECT_EQ(plug.syntheKeys(), 1);
}

TEST_F(NotesTest, AllNotesOffReleasesEveryVoiceAndForgetsTheKeys) {
  for (int note : {60, 64, 67}) noteOn(note);
  midi(qm::IMidiMsg::ControlChange(123, 0, 0));
  EXPECT_TRUE(plug.heldKeys().empty());
  for (int v = 0; v < 8; ++v) EXPECT_FALSE(voice(v).gate()) << v;
  // All-notes-off clears keys and gates but leaves the count as it was.
  EXPECT_EQ(plug.syntheKeys(), 3); // left for the next note to clear
}

TEST(NotesBeforeParameters, NoteOnWithoutAVoicePoolIsIgnored) {
  const test_support::InstanceFixture scratch;
  test_support::InspectableHalvora fresh;
  fresh.SetupProcessing(64, 44100.0, 512); // set up, never activated
  ASSERT_EQ(fresh.getNumVoices(), 0);
  fresh.ProcessMidiMsg(qm::IMidiMsg::NoteOn(60, 100, 0));
  test_support::Block block(128);
  fresh.ProcessBlock(nullptr, block.pointers.data(), block.frames);
  EXPECT_TRUE(fresh.heldKeys().empty());
  // Block starts at 1.0, so all zeros show that a never-activated instance wrote silence and kept
  // no key.
  for (const auto& ch : block.channels)
    for (double x : ch) ASSERT_EQ(x, 0.0);
}

} // namespace
