// The LV2 binding in-process: run() keeps the thread rule (no allocation,
// no lock, whatever the host sends), host blocks longer than the stated
// maximum are rendered whole, and the idle-driven main loop the editor
// lives in.
#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/midi/midi.h>
#include <lv2/options/options.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/halvora.h"
#include "core/parameter_table.h"
#include "framework/lv2/idle_main_loop.h"
#include "framework/lv2/plugin_lv2.h"
#include "lv2host/lv2host.h"
#include "support/allocation_counter.h"
#include "support/lock_counter.h"
#include "support/temp_folder.h"

namespace {

// The factory the plugin class calls; each call makes a fresh Halvora.
qm::PluginProcessor* createHalvora() {
  return new Halvora();
}

// Test URIs for the plugin and its state key, together with the factory above.
constexpr qm::lv2::PluginClass kClass = {"urn:halvora-test", "urn:halvora-test#state",
                                         createHalvora};

// A host's side of one instance: features, port buffers and a MIDI input
// sequence it fills before each block.
class Host {
public:
  // The options state maxBlockLength as an instance option that points at maxBlock_, and a zeroed
  // entry ends the list; the features point into this object's members, so the Host must stay in
  // place while the plugin uses them.
  explicit Host(int maxBlock) : maxBlock_(maxBlock) {
    options_ = {
        {LV2_OPTIONS_INSTANCE, 0, urids.map(LV2_BUF_SIZE__maxBlockLength), sizeof(int32_t),
         urids.map(LV2_ATOM__Int), &maxBlock_},
        {LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr},
    };
    sequence_ = urids.map(LV2_ATOM__Sequence);
    chunk_ = urids.map(LV2_ATOM__Chunk);
    midiEvent_ = urids.map(LV2_MIDI__MidiEvent);
    mapFeature_ = {LV2_URID__map, urids.mapFeature()};
    optionsFeature_ = {LV2_OPTIONS__options, options_.data()};
    features_ = {&mapFeature_, &optionsFeature_, nullptr};
  }
  // A null-terminated array of the map and options features, passed to create.
  const LV2_Feature* const* features() const { return features_.data(); }

  // Each control starts at its parameter's default; frames is the capacity of every audio buffer,
  // so no later run may ask for more frames than that.
  void connect(qm::lv2::PluginLV2& plugin, int frames) {
    const qm::lv2::PortLayout& layout = plugin.layout();
    controls.resize(static_cast<size_t>(layout.nParams));
    for (int i = 0; i < layout.nParams; ++i) {
      controls[static_cast<size_t>(i)] =
          static_cast<float>(plugin.processor().GetParam(i)->GetDefault());
      plugin.connectPort(layout.param(i), &controls[static_cast<size_t>(i)]);
    }
    audio.assign(static_cast<size_t>(layout.nAudioOutputs),
                 std::vector<float>(static_cast<size_t>(frames)));
    for (int c = 0; c < layout.nAudioOutputs; ++c)
      plugin.connectPort(layout.audioOut(c), audio[static_cast<size_t>(c)].data());
    // The MIDI buffers are uint64_t vectors so the atoms are 8-byte aligned; 4096 words give 32768
    // bytes each.
    midiIn.assign(4096, 0);
    midiOut.assign(4096, 0);
    plugin.connectPort(layout.midiIn(), midiIn.data());
    plugin.connectPort(layout.midiOut(), midiOut.data());
    clearMidi();
  }

  // Resets the input to an empty sequence, with only the body header in its size, and gives the
  // output atom its capacity: 32768 bytes minus the 8-byte atom header = 32760.
  void clearMidi() {
    auto* seq = reinterpret_cast<LV2_Atom_Sequence*>(midiIn.data());
    seq->atom.type = sequence_;
    seq->atom.size = sizeof(LV2_Atom_Sequence_Body);
    auto* out = reinterpret_cast<LV2_Atom*>(midiOut.data());
    out->type = chunk_;
    out->size = static_cast<uint32_t>(midiOut.size() * 8 - sizeof(LV2_Atom));
  }
  // Appends one 3-byte MIDI event at the sequence's current end; each event takes the 16-byte
  // event header plus 3 bytes, padded to 24, so events must be added in time order and must fit in
  // the buffer.
  void addMidi(int64_t frame, uint8_t a, uint8_t b, uint8_t c) {
    auto* seq = reinterpret_cast<LV2_Atom_Sequence*>(midiIn.data());
    uint8_t* slot = reinterpret_cast<uint8_t*>(midiIn.data()) + sizeof(LV2_Atom) + seq->atom.size;
    LV2_Atom_Event event{};
    event.time.frames = frame;
    event.body.type = midiEvent_;
    event.body.size = 3;
    const uint8_t bytes[3] = {a, b, c};
    std::memcpy(slot, &event, sizeof event);
    std::memcpy(slot + sizeof event, bytes, sizeof bytes);
    seq->atom.size += lv2_atom_pad_size(sizeof(LV2_Atom_Event) + 3);
  }

  lv2host::UridMap urids;
  std::vector<float> controls;
  std::vector<std::vector<float>> audio;
  std::vector<uint64_t> midiIn, midiOut;

private:
  // Mapped once: the host's own work stays out of what run() is measured by.
  LV2_URID sequence_ = 0, chunk_ = 0, midiEvent_ = 0;
  int32_t maxBlock_;
  std::vector<LV2_Options_Option> options_;
  LV2_Feature mapFeature_{}, optionsFeature_{};
  std::vector<const LV2_Feature*> features_;
};

class PluginLV2Test : public ::testing::Test {
protected:
  test_support::TempFolder config;
  // Each test gets its own temporary folder as XDG_CONFIG_HOME, so any settings the plugin writes
  // land there.
  test_support::ScopedEnv configEnv{"XDG_CONFIG_HOME", config.path()};
};

TEST_F(PluginLV2Test, RunNeitherAllocatesNorLocksWhateverTheHostSends) {
  Host host(256);
  std::string error;
  auto plugin = qm::lv2::PluginLV2::create(kClass, 48000.0, host.features(), error);
  ASSERT_TRUE(plugin) << error;
  host.connect(*plugin, 1024);
  // Programs a MIDI program change can reach on the audio thread are used
  // ones; unused ones are named on the main thread.
  for (int program : {4, 7, 0}) plugin->processor().RestorePreset(program);
  plugin->activate();
  // The index of the control that each round sets to (k % 10) / 10, a value from 0.0 to 0.9.
  const auto volume = static_cast<size_t>(findParameter("VCF Cutoff"));
  // Each round sends 12 note-ons at frames 0 to 99, mod wheel, pitch bend, sometimes a program
  // change and one note-off. For example, round 4 has no program change and runs 37 frames.
  auto round = [&](int k) {
    host.clearMidi();
    for (int n = 0; n < 12; ++n)
      host.addMidi(n * 9, 0x90, static_cast<uint8_t>(40 + n * 3), static_cast<uint8_t>(60 + n));
    host.addMidi(100, 0xB0, 1, static_cast<uint8_t>(k * 5 % 128));
    host.addMidi(120, 0xE0, 0, static_cast<uint8_t>(k * 7 % 128));
    // Rounds where k is a multiple of 3 change program, to 4 when k is odd and to 7 when it is
    // even; the last such round, 27, picks 4, which the final check expects.
    if (k % 3 == 0) host.addMidi(150, 0xC0, static_cast<uint8_t>(k % 2 ? 4 : 7), 0);
    host.addMidi(200, 0x80, 40, 0);
    host.controls[volume] = static_cast<float>((k % 10) / 10.0);
    // Blocks under, at and over the stated maximum.
    plugin->run(k % 3 == 0 ? 1000 : k % 3 == 1 ? 256 : 37);
  };
  // Round 0 runs before the counters start, so the processor's first-use work is not counted.
  round(0); // warm-up
  const test_support::AllocationScope allocations;
  const test_support::LockScope locks;
  for (int k = 1; k < 30; ++k) round(k);
  EXPECT_EQ(allocations.allocations(), 0u);
  // Locks are checked only where the support code reports that lock counting works.
  if (test_support::lockCountingWorks()) {
    EXPECT_EQ(locks.locks(), 0u);
  }
  EXPECT_EQ(plugin->processor().GetCurrentPresetIdx(), 4) << "the program changes happened";
}

// A block longer than the host's stated maximum is rendered in pieces: the
// same sound as the same frames in blocks within the maximum.
TEST_F(PluginLV2Test, ABlockOverTheStatedMaximumIsRenderedWhole) {
  // Renders two notes with a stated maximum of 512, using the given block sizes, and returns
  // channel 0.
  auto render = [&](int maxBlock, std::vector<int> blocks) {
    Host host(maxBlock);
    std::string error;
    auto plugin = qm::lv2::PluginLV2::create(kClass, 48000.0, host.features(), error);
    EXPECT_TRUE(plugin) << error;
    std::vector<float> out;
    if (!plugin) return out;
    host.connect(*plugin, 2048);
    plugin->activate();
    int done = 0;
    for (int frames : blocks) {
      host.clearMidi();
      if (done == 0) host.addMidi(10, 0x90, 60, 100);
      // The second note falls at absolute frame 700: frame 700 of the single 2048 block, or frame
      // 700 − 512 = 188 of the second 512 block.
      if (done <= 700 && 700 < done + frames) host.addMidi(700 - done, 0x90, 67, 90);
      plugin->run(static_cast<uint32_t>(frames));
      out.insert(out.end(), host.audio[0].begin(), host.audio[0].begin() + frames);
      done += frames;
    }
    return out;
  };
  const std::vector<float> whole = render(512, {2048});
  const std::vector<float> pieces = render(512, {512, 512, 512, 512});
  ASSERT_EQ(whole.size(), 2048u);
  // Exact equality: the pieces the binding renders inside one long block must match the host's own
  // 512-frame blocks sample for sample.
  EXPECT_EQ(whole, pieces);
  double energy = 0.0;
  for (float s : whole) energy += s * s;
  // Nonzero energy keeps two equal silences from passing.
  EXPECT_GT(energy, 0.0);
}

TEST(IdleMainLoop, TimersAndDescriptorsRunWhenDueAndStopWhenRemoved) {
  qm::lv2::IdleMainLoop loop;
  using Clock = qm::lv2::IdleMainLoop::Clock;
  const Clock::time_point start = Clock::now();
  int ticks = 0, reads = 0;
  const auto timer = loop.AddTimer(20, [&] { ++ticks; });
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  // The handle is declared before the callback that captures it by reference, so the callback sees
  // the value AddFileDescriptor returns.
  qm::IMainLoop::Handle reader = 0;
  reader = loop.AddFileDescriptor(fds[0], [&] {
    char c;
    if (read(fds[0], &c, 1) == 1) ++reads;
    loop.Remove(reader); // a callback may remove itself
  });
  EXPECT_EQ(loop.Size(), 2);
  // At 10 ms the 20 ms timer is not yet due and the pipe is empty.
  loop.Turn(start + std::chrono::milliseconds(10));
  EXPECT_EQ(ticks, 0);
  EXPECT_EQ(reads, 0) << "nothing to read yet";
  ASSERT_EQ(write(fds[1], "x", 1), 1);
  // At 25 ms the timer fires once and the reader reads the byte and removes itself, which leaves
  // only the timer.
  loop.Turn(start + std::chrono::milliseconds(25));
  EXPECT_EQ(ticks, 1);
  EXPECT_EQ(reads, 1);
  EXPECT_EQ(loop.Size(), 1);
  // Late by several periods: one tick, not a burst.
  loop.Turn(start + std::chrono::milliseconds(200));
  EXPECT_EQ(ticks, 2);
  // This byte is never read because the reader is gone; once the timer is removed too, nothing
  // runs at 400 ms.
  ASSERT_EQ(write(fds[1], "y", 1), 1);
  loop.Remove(timer);
  loop.Turn(start + std::chrono::milliseconds(400));
  EXPECT_EQ(ticks, 2);
  EXPECT_EQ(reads, 1);
  EXPECT_EQ(loop.Size(), 0);
  // Handle 0 means the loop refused the entry: a timer with no period, or a negative descriptor.
  EXPECT_EQ(loop.AddTimer(0, [] {}), 0) << "no timer without a period";
  EXPECT_EQ(loop.AddFileDescriptor(-1, [] {}), 0);
  close(fds[0]);
  close(fds[1]);
}

} // namespace
