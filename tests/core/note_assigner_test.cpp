// Note assignment: through a whole instance (voices, ranges, key assign,
// the Brass and bowing envelopes), and the note assigner on its own.
#include "core/note_assigner.h"
#include "core_fixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using test_support::CoreTest;

class NotesTest : public CoreTest {};

TEST_F(NotesTest, SplitKeySendsEachSectionItsRange) {
  set(kSplitKey, 60);
  set(kOutputBrass, 1);
  set(kRangeSynthe, 0); // "Lower"
  set(kRangeBrass, 2);  // "Upper"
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
    noteOff(70); // still releasing when the key comes back
    noteOn(70);
    EXPECT_EQ(voice(first).note(), 70);
    EXPECT_EQ(voice(first).sequence(), plug.noteSerial());
  }
  noteOff(70);

  // Fill all eight voices, oldest first on voice 0 ... then a ninth key.
  set(kVCARelease, 1);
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
  ASSERT_EQ(plug.brassSilentNotes(), 3);
  for (int note : {60, 62, 64}) {
    noteOn(note);
    EXPECT_FALSE(plug.brassEG().isOn()) << note;
  }
  noteOn(65);
  EXPECT_EQ(plug.brassEG().state(), EG::kAttack);
  render(44100); // into the decay
  ASSERT_EQ(plug.brassEG().state(), EG::kDecay);
  noteOn(67);
  EXPECT_EQ(plug.brassEG().state(), EG::kAttack);
}

TEST_F(NotesTest, SingleTriggerStartsOnceForLegatoAndPerNoteWhenDetached) {
  set(kOutputBrass, 1);
  set(kBrassSustain, 0.5);
  set(kBrassRelease, 1);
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
  for (const auto& ch : block.channels)
    for (double x : ch) ASSERT_EQ(x, 0.0);
}

} // namespace

// The note assigner on its own, wired to the sections it drives as the
// instance wires them: eight voices, every section played.
namespace {

constexpr double kRate = 44100.0;

struct Sections {
  Sections() {
    voices.setSampleRate(kRate, modulation.pwmSource());
    voices.setSize(8);
    brass.setSampleRate(kRate);
    brass.setSustain(0.5);
    strings.setSampleRate(kRate);
    modulation.setSampleRate();
  }

  // Steps the Brass envelope until it has left its attack.
  void finishBrassAttack() {
    for (int i = 0; i < 100000 && brass.envelope().state() == EG::kAttack; ++i) brass.controlStep();
  }

  VoicePool voices;
  BrassChain brass;
  StringsChain strings;
  GlobalModulation modulation;
  Tuning tuning;
  SectionSwitches switches{true, true, true};
  NoteAssigner notes{voices, brass, strings, modulation, tuning, switches};
};

struct TriggerCase {
  const char* name;
  bool multiTrigger, triggerSelect;
  int silentNotes;    // keys held before a Brass note restarts the envelope
  const char* starts; // for each of eight legato keys: 1 where it starts the envelope
};

TEST(NoteAssigner, BrassEnvelopeStartsByTheTriggerRule) {
  constexpr TriggerCase kCases[] = {
      {"single trigger: the first key of a phrase", false, false, 0, "10000000"},
      {"multi trigger: every key", true, false, 0, "11111111"},
      {"trigger select 2: from the second held key", false, true, 1, "01111111"},
      {"trigger select 4: from the fourth held key", false, true, 3, "00011111"},
      {"trigger select 6: from the sixth held key", false, true, 5, "00000111"},
      {"trigger select 8: the eighth held key", false, true, 7, "00000001"},
  };
  for (const TriggerCase& c : kCases) {
    SCOPED_TRACE(c.name);
    auto s = std::make_unique<Sections>();
    s->notes.settings.brassMultiTrigger = c.multiTrigger;
    s->notes.settings.brassTriggerSelect = c.triggerSelect;
    s->notes.settings.brassSilentNotes = c.silentNotes;
    s->notes.settings.rangeBrass = KeyboardSettings::kBoth;
    std::string starts;
    for (int key = 0; key < 8; ++key) {
      s->finishBrassAttack();
      s->notes.noteOn(60 + key, 100);
      starts += s->brass.envelope().state() == EG::kAttack ? '1' : '0';
    }
    EXPECT_EQ(starts, c.starts);
  }
}

TEST(NoteAssigner, EachSectionPlaysTheKeysOfItsRange) {
  struct Case {
    int range, note;
    bool plays;
  };
  constexpr int kSplit = 60;
  constexpr Case kCases[] = {
      {KeyboardSettings::kLower, 59, true},
      {KeyboardSettings::kLower, 60, false},
      {KeyboardSettings::kUpper, 59, false},
      {KeyboardSettings::kUpper, 60, true},
      {KeyboardSettings::kBoth, 0, true},
      {KeyboardSettings::kBoth, 127, true},
      {3, 60, false}, // no such range: plays nothing
  };
  for (const Case& c : kCases)
    EXPECT_EQ(NoteAssigner::isInRange(c.range, c.note, kSplit), c.plays)
        << "range " << c.range << ", note " << c.note;
}

TEST(NoteAssigner, ThePedalHoldsTheSectionEnvelopesUntilItIsLifted) {
  auto s = std::make_unique<Sections>();
  s->strings.setBowing(true);
  s->notes.settings.rangeBrass = s->notes.settings.rangeStrings = KeyboardSettings::kBoth;
  s->notes.noteOn(60, 100);
  for (int i = 0; i < 50; ++i) {
    s->brass.controlStep();
    s->strings.controlStep(true);
  }
  ASSERT_TRUE(s->brass.envelopeRunning());
  ASSERT_TRUE(s->strings.bowingEnvelope().isOn());

  s->notes.sustain(true);
  s->notes.noteOff(60);
  EXPECT_NE(s->brass.envelope().state(), EG::kRelease);
  EXPECT_NE(s->strings.bowingEnvelope().state(), EG::kRelease);
  EXPECT_EQ(s->notes.brassKeys(), 0);

  s->notes.sustain(false);
  EXPECT_EQ(s->brass.envelope().state(), EG::kRelease);
  EXPECT_EQ(s->strings.bowingEnvelope().state(), EG::kRelease);
}

} // namespace
