/*
 * Renders one instance through the fixture and checks where sound reaches the eight outputs:
 * silence when the outputs or footages are off, the synth pan against the total pair, flanger
 * sends that change only the total pair, and mono against stereo ensemble. The fixture's set, midi
 * and render calls act on one instance in order, so a later render continues from the state an
 * earlier one left. The last tests check that messages placed inside host blocks, and the host
 * block sizes themselves, leave every rendered sample identical to a reference render.
 */
#include "core_fixture.h"

#include <cmath>

namespace {

using test_support::Block;
using test_support::CoreTest;

// Largest absolute sample; an empty or silent channel gives 0.0, so both pass the silence checks.
double peak(const std::vector<double>& channel) {
  double p = 0.0;
  for (double x : channel) p = std::max(p, std::abs(x));
  return p;
}

class ProcessTest : public CoreTest {
protected:
  // Every section on, every footage that feeds them.
  void allSections() {
    set(kOutputBrass, 1);
    set(kOutputStrings, 1);
    set(kBrass8, 1);
    set(kStrings16, 1);
    set(kStrings4, 1);
  }
  // The four note-ons are queued at offset 0, so they land at the start of the first block this
  // render plays.
  Block playChord(int frames) {
    for (int note : {48, 55, 60, 64}) midi(qm::IMidiMsg::NoteOn(note, 100, 0));
    return render(frames);
  }
};

// Sections and footages are enabled first, so the silence can come only from the three output
// switches, and it must hold on every channel, the total pair included.
TEST_F(ProcessTest, AllOutputsOffGiveEightSilentChannels) {
  allSections();
  set(kOutputSynthe, 0);
  set(kOutputBrass, 0);
  set(kOutputStrings, 0);
  const Block block = playChord(2048);
  for (const auto& channel : block.channels) EXPECT_EQ(peak(channel), 0.0);
}

// With pan 0 all of the synth goes to total left and none to total right, scaled by twice the
// total volume: 0.3 gives 0.6 times synth left, sample for sample.
TEST_F(ProcessTest, SyntheHardLeftReachesTotalLeftTimesTwiceTheVolume) {
  set(kPanSynthe, 0);
  set(kTotalVolume, 0.3);
  const Block block = playChord(2048);
  ASSERT_GT(peak(block.channels[2]), 0.01);
  for (int i = 0; i < block.frames; ++i) {
    EXPECT_DOUBLE_EQ(block.channels[0][size_t(i)], 2 * 0.3 * block.channels[2][size_t(i)]) << i;
    EXPECT_EQ(block.channels[1][size_t(i)], 0.0);
    EXPECT_EQ(block.channels[3][size_t(i)], 0.0);
  }
}

// Two fresh renders of the same chord differ only in the three flanger sends, so any difference
// must come from the flanger.
TEST(ProcessFlanger, SendsLeaveTheSectionChannelsDry) {
  const test_support::Settings sections = {
      {kOutputBrass, 1}, {kOutputStrings, 1}, {kBrass8, 1}, {kStrings16, 1}, {kStrings4, 1}};
  test_support::Settings sends = sections;
  for (int index : {kFlangerSynthe, kFlangerBrass, kFlangerStrings}) sends.push_back({index, 1});
  const std::vector<qm::IMidiMsg> chord = {qm::IMidiMsg::NoteOn(48, 100, 0),
                                           qm::IMidiMsg::NoteOn(60, 100, 0)};
  // Keeps the configuration in the scratch folder while both renders build their instances.
  const test_support::InstanceFixture scratch;
  const auto dry = test_support::renderFresh(sections, chord, 4096);
  const auto wet = test_support::renderFresh(sends, chord, 4096);

  // Guards against comparing silence with silence: brass left and strings left must sound in the
  // dry render.
  ASSERT_GT(peak(dry[4]), 0.001);
  ASSERT_GT(peak(dry[6]), 0.001);
  // The section channels 2 to 7 stay bit-identical and only the total pair changes.
  for (size_t ch = 2; ch < 8; ++ch) EXPECT_EQ(wet[ch], dry[ch]) << ch;
  EXPECT_NE(wet[0], dry[0]);
  EXPECT_NE(wet[1], dry[1]);
}

// Only the strings 8' footage is switched off here. The level is read before any audio is rendered
// and must already be zero on both sides.
TEST_F(ProcessTest, StringsWithoutFootagesAreSilent) {
  set(kOutputSynthe, 0);
  set(kOutputStrings, 1);
  set(kStrings8, 0);
  EXPECT_EQ(plug.stringsLevel().left, 0.0);
  EXPECT_EQ(plug.stringsLevel().right, 0.0);
  const Block block = playChord(2048);
  for (const auto& channel : block.channels) EXPECT_EQ(peak(channel), 0.0);
}

TEST_F(ProcessTest, MonoEnsembleGivesIdenticalStringsChannels) {
  set(kOutputSynthe, 0);
  set(kOutputStrings, 1);
  set(kStringsBowing, 1);
  set(kStereoEnsemble, 0);
  const Block block = playChord(4096);
  ASSERT_GT(peak(block.channels[6]), 0.001);
  EXPECT_EQ(block.channels[6], block.channels[7]);

  set(kStereoEnsemble, 1);
  // No new notes: the chord from the first render still sounds, and only the stereo ensemble
  // setting has changed.
  const Block stereo = render(4096);
  EXPECT_NE(stereo.channels[6], stereo.channels[7]);
}

// At 44.1 kHz a control block is 44 samples, so after a 10-sample render 34 are left. The next
// block's offset 3 therefore falls at position 13 (44 - 34 + 3), and after the second render 24
// remain. The note must start at its own offset inside the running control block: samples 0 to 2
// stay silent and later ones sound.
TEST_F(ProcessTest, ANoteInsideAnUnfinishedControlBlockSoundsInTheBlockItArrivesIn) {
  ASSERT_EQ(plug.getControlBlockSize(), 44);
  render(10);
  EXPECT_EQ(plug.getControlBlockLeft(), 34);
  // Offset 3 of this host block is position 13 of the running control block.
  midi(qm::IMidiMsg::NoteOn(60, 100, 3));
  const Block block = render(10);
  EXPECT_EQ(plug.getControlBlockLeft(), 24);
  EXPECT_TRUE(voice(0).isActive());
  for (int i = 0; i < 3; ++i) EXPECT_EQ(block.channels[0][size_t(i)], 0.0) << "before the note";
  EXPECT_GT(peak(block.channels[0]), 0.0);
}

// One performance timed in samples from the start: each message reaches the
// instrument in the host block that holds its sample, at its offset there.
struct TimedMessage {
  // Absolute sample position from the start of the performance; messages must be sorted by it.
  int sample;
  qm::IMidiMsg msg;
  // When this is 0 or more, msg is ignored and value is set on that parameter.
  int param = -1; // a host parameter change instead of the message
  double value = 0.0;
};

// Plays the messages on a fresh instance in host blocks of blockSize, with a shorter last block
// when total is not a multiple. The cursor next only moves forward, taking each message whose
// sample falls before the block's end and rebasing it to the block start. For example, with blocks
// of 64, sample 130 goes to the block starting at 128, at offset 2.
std::array<std::vector<double>, Halvora::kNumOutputs>
renderTimed(const test_support::Settings& settings, const std::vector<TimedMessage>& messages,
            int total, int blockSize) {
  test_support::InspectableHalvora p;
  // Setup, then activation, then the settings, each applied with Set followed by OnParamChange.
  p.SetupProcessing(64, 44100.0, 512);
  p.SetActive(true);
  for (auto [index, value] : settings) {
    p.GetParam(index)->Set(value);
    p.OnParamChange(index);
  }
  std::array<std::vector<double>, Halvora::kNumOutputs> out;
  std::size_t next = 0;
  for (int start = 0; start < total; start += blockSize) {
    const int n = std::min(blockSize, total - start);
    for (; next < messages.size() && messages[next].sample < start + n; ++next) {
      const TimedMessage& m = messages[next];
      if (m.param >= 0) {
        p.GetParam(m.param)->Set(m.value);
        // A parameter change carries its in-block offset as a host change, just as MIDI carries
        // mOffset.
        p.OnParamChange(m.param, qm::kHost, m.sample - start);
      } else {
        qm::IMidiMsg msg = m.msg;
        msg.mOffset = m.sample - start;
        p.ProcessMidiMsg(msg);
      }
    }
    Block block(n);
    // No inputs are passed; Block supplies the eight output pointers.
    p.ProcessBlock(nullptr, block.pointers.data(), n);
    for (size_t c = 0; c < out.size(); ++c)
      out[c].insert(out[c].end(), block.channels[c].begin(), block.channels[c].end());
  }
  return out;
}

TEST_F(ProcessTest, MessagesTimedInsideHostBlocksSoundTheSameAtAnyBlockSize) {
  const test_support::Settings settings = {
      {kTridentMode, 0},    {kOutputBrass, 1},    {kOutputStrings, 1}, {kBrass8, 1},
      {kStringsBowing, 1},  {kFlangerStrings, 1}, {kBrassAttack, 0.2}, {kVCFEGIntensity, 3000},
      {kStereoEnsemble, 1}, {kVCFCutoff, 0.5}};
  using Msg = qm::IMidiMsg;
  // Off the 44-sample control grid and off every block size's grid.
  const std::vector<TimedMessage> messages = {
      {5, Msg::NoteOn(48, 90, 0)},           {130, Msg::NoteOn(55, 60, 0)},
      {131, Msg::ControlChange(1, 100, 0)},  {401, Msg::PitchWheel(11000, 0)},
      {577, Msg::NoteOn(64, 120, 0)},        {700, {}, kVCFCutoff, 0.8},
      {733, Msg::ControlChange(64, 127, 0)}, {901, Msg::NoteOff(48, 0)},
      {1003, {}, kOutputSynthe, 0.0},        {1290, Msg::NoteOff(55, 0)},
      {1500, {}, kOutputSynthe, 1.0},        {1777, Msg::ControlChange(64, 0, 0)},
      {2051, Msg::NoteOn(67, 100, 0)},
  };
  const int total = 6000;
  // In one-sample blocks every message lands at offset 0, so this render is the reference the
  // other block sizes must match exactly.
  const auto reference = renderTimed(settings, messages, total, 1);
  ASSERT_GT(peak(reference[0]), 0.01);
  // 44 lines blocks up with the control grid and 7 and 333 do not; every channel must match for
  // each size.
  for (int blockSize : {7, 44, 64, 333, 512}) {
    const auto out = renderTimed(settings, messages, total, blockSize);
    for (size_t c = 0; c < out.size(); ++c) {
      EXPECT_EQ(out[c], reference[c]) << "channel " << c << ", blocks of " << blockSize;
    }
  }
}

TEST_F(ProcessTest, RenderedAudioDoesNotDependOnHostBlockSizes) {
  const test_support::Settings settings = {{kTridentMode, 0},        {kOutputBrass, 1},
                                           {kOutputStrings, 1},      {kBrass8, 1},
                                           {kStrings16, 1},          {kStringsBowing, 1},
                                           {kFlangerStrings, 1},     {kFlangerSynthe, 1},
                                           {kVibDelay, 1},           {kStereoEnsemble, 1},
                                           {kBrassAttack, 0.4},      {kVCFEGIntensity, 3000},
                                           {kVelocityBrassVCF, 0.5}, {kBrassEGIntensity, 2000}};
  // All MIDI arrives with the first block, which may be a single sample.
  std::vector<qm::IMidiMsg> midi;
  // Twelve note-ons three semitones apart, notes 48 to 81, with velocities rising from 40 to 117.
  for (int k = 0; k < 12; ++k) midi.push_back(qm::IMidiMsg::NoteOn(48 + 3 * k, 40 + 7 * k, 0));
  midi.push_back(qm::IMidiMsg::ControlChange(64, 127, 0));
  // Note 51, the second key, is released while the sustain pedal is down.
  midi.push_back(qm::IMidiMsg::NoteOff(51, 0));
  midi.push_back(qm::IMidiMsg::PitchWheel(9000, 0));
  midi.push_back(qm::IMidiMsg::ControlChange(1, 90, 0));
  const int total = 6000;

  const auto reference = test_support::renderFresh(settings, midi, total, {512});
  ASSERT_GT(peak(reference[0]), 0.01);
  // Each variant hands different host block sizes to renderFresh, the last one several sizes in
  // one render, and each must match the 512-sample reference in all eight channels.
  const std::vector<std::vector<int>> variants = {{1}, {7}, {44}, {64}, {5, 130, 1, 44, 77, 300}};
  for (const auto& sizes : variants) {
    const auto out = test_support::renderFresh(settings, midi, total, sizes);
    for (size_t c = 0; c < 8; ++c) EXPECT_EQ(out[c], reference[c]) << "channel " << c;
  }
}

} // namespace
