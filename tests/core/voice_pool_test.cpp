// The voice pool renders its voices in groups of eight; a group of silent
// voices whose envelopes stand still sleeps until one of its voices is
// touched.
#include "core_fixture.h"

#include <gtest/gtest.h>

namespace {

using test_support::CoreTest;

class VoicePoolTest : public CoreTest {};

TEST_F(VoicePoolTest, SilentGroupsSleepAndANoteWakesTheGroupOfItsVoice) {
  set(kTridentMode, 0);
  render(512);
  EXPECT_EQ(plug.voices.awakeGroups(), 0) << "nothing plays";

  noteOn(60); // "Key Assign" 2 with no key held: voice 0
  render(512);
  EXPECT_EQ(plug.voices.awakeGroups(), 1);
  EXPECT_TRUE(voice(0).isActive());

  // Seventeen more keys reach voices 1..17: the third group wakes too.
  for (int n = 1; n < 18; ++n) midi(qm::IMidiMsg::NoteOn(60 + n, 100, 0));
  render(512);
  EXPECT_EQ(plug.voices.awakeGroups(), 3);

  for (int n = 0; n < 18; ++n) midi(qm::IMidiMsg::NoteOff(60 + n, 0));
  for (int b = 0; b < 200; ++b) render(512); // releases and gates run out
  EXPECT_EQ(plug.voices.awakeGroups(), 0);
  for (int v = 0; v < 18; ++v) EXPECT_FALSE(voice(v).isActive()) << v;
}

TEST_F(VoicePoolTest, TridentModePlaysOneGroup) {
  set(kTridentMode, 1);
  for (int n = 0; n < 8; ++n) midi(qm::IMidiMsg::NoteOn(60 + n, 100, 0));
  render(512);
  EXPECT_EQ(plug.voices.awakeGroups(), 1);
}

} // namespace
