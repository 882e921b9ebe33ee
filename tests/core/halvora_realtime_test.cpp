// The audio thread's whole job, measured: rendering with notes, wheel, bend
// and sustain, host automation applied at block starts, learning a
// controller and playing it, and MIDI program changes recalling programs -
// without one heap allocation or one mutex lock.
#include "core_fixture.h"
#include "support/allocation_counter.h"
#include "support/lock_counter.h"

#include <mutex>

namespace {

using test_support::CoreTest;

class RealtimeTest : public CoreTest {
protected:
  // What the binding does with a host automation point: store, mark.
  void automate(int index, double normalized) {
    plug.GetParam(index)->SetNormalized(normalized);
    plug.OnParamChange(index, qm::kHost, 0);
  }
};

TEST_F(RealtimeTest, RenderingAutomationLearningAndProgramChangesNeitherAllocateNorLock) {
  for (int index : {kOutputBrass, kOutputStrings, kBrass8, kStrings16, kStringsBowing,
                    kFlangerSynthe, kFlangerStrings, kVibDelay, kStereoEnsemble})
    set(index, 1);
  set(kTridentMode, 0);
  plug.configFile().settings.setController(7, kVCFCutoff);
  // Programs a MIDI program change can reach on the audio thread are used
  // ones; unused ones are named on the main thread.
  for (int program : {3, 5, 0}) plug.RestorePreset(program);

  // Buffers made up front: the test measures the instrument, not itself.
  test_support::Block b256(256), b333(333), b17(17), b64(64), b19(19);
  auto renderInto = [&](test_support::Block& b) {
    plug.ProcessBlock(nullptr, b.pointers.data(), b.frames);
  };
  auto round = [&](int k) {
    for (int n = 0; n < 16; ++n) midi(qm::IMidiMsg::NoteOn(36 + n * 3, 30 + n * 5, n * 7));
    midi(qm::IMidiMsg::ControlChange(1, k % 128, 3));
    midi(qm::IMidiMsg::PitchWheel(4000 + 100 * k, 90));
    midi(qm::IMidiMsg::ControlChange(64, 127, 20));
    midi(qm::IMidiMsg::ControlChange(7, (k * 13) % 128, 50));
    automate(kBrassCutoff, (k % 10) / 10.0);
    automate(kPanStrings, (k % 7) / 7.0);
    automate(kTridentMode, k % 5 == 0 ? 1.0 : 0.0);
    renderInto(b256);
    for (int n = 0; n < 16; ++n) midi(qm::IMidiMsg::NoteOff(36 + n * 3, n * 11));
    midi(qm::IMidiMsg::ControlChange(64, 0, 100));
    if (k % 4 == 0) midi(qm::IMidiMsg::ProgramChange(k % 8 == 0 ? 3 : 5, 10));
    renderInto(b333);
    if (k == 6) {
      plug.doMidiLearn(true); // the editor's switch, between blocks
      automate(kFlangerManual, 0.3);
      midi(qm::IMidiMsg::ControlChange(21, 64, 5));
    }
    automate(kFlangerFeedback, k / 20.0);
    renderInto(b17);
    renderInto(k % 2 ? b64 : b19);
  };
  round(0); // warm-up: queues and tables reach their working size
  plug.OnIdle();
  plug.ClearHostParamChanges();

  const test_support::AllocationScope allocations;
  const test_support::LockScope locks;
  for (int k = 1; k < 20; ++k) {
    round(k);
    plug.ClearHostParamChanges(); // the binding empties it after every block
  }
  EXPECT_EQ(allocations.allocations(), 0u);
  if (test_support::lockCountingWorks()) {
    EXPECT_EQ(locks.locks(), 0u);
  }

  // What the rounds did happened.
  EXPECT_EQ(plug.settings().controller(21), kFlangerManual);
  EXPECT_EQ(plug.GetCurrentPresetIdx(), 3);
}

// The lock counter itself: a test that cannot see a lock proves nothing.
TEST(LockCounter, SeesAMutexTakenOnThisThread) {
  if (!test_support::lockCountingWorks()) GTEST_SKIP() << "not countable under this sanitizer";
  std::mutex mutex;
  const test_support::LockScope scope;
  { std::lock_guard<std::mutex> hold(mutex); }
  EXPECT_EQ(scope.locks(), 1u);
}

} // namespace
