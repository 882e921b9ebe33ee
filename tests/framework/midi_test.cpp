/*
 * Checks IMidiMsg and IMidiQueue. Messages decode their type and channel from the status byte, and
 * the named constructors clamp their arguments. The queue keeps messages ordered by sample offset,
 * keeping arrival order for equal offsets; it grows in fixed steps, reclaims consumed room, shifts
 * offsets on Flush and does not allocate while it has room. The last tests cover turning a host's
 * 0..1 values into MIDI data bytes, and the sizes of channel messages. Each test message carries a
 * tag in its first data byte, so drain can report the order it came out in.
 */
#include "framework/midi.h"

#include <vector>

#include <gtest/gtest.h>

#include <cmath>

#include "support/allocation_counter.h"

namespace {

using qm::IMidiMsg;
using qm::IMidiQueue;

// The pending messages as (offset, tag) pairs, tag = data 1.
std::vector<std::pair<int, int>> drain(IMidiQueue& queue) {
  std::vector<std::pair<int, int>> out;
  // Peek and Remove work from the front, so the pairs come out in queue order and the queue is
  // left empty for any later Peek check.
  while (!queue.Empty()) {
    out.emplace_back(queue.Peek().mOffset, queue.Peek().mData1);
    queue.Remove();
  }
  return out;
}

// A control change with the tag as controller number and value 0, so mData1 identifies the message
// after sorting.
IMidiMsg tagged(int offset, int tag) {
  return IMidiMsg::ControlChange(tag, 0, offset);
}

TEST(IMidiMsg, TypeAndChannelComeFromTheStatusByte) {
  struct Case {
    uint8_t status;
    IMidiMsg::EStatusMsg type;
    int channel;
  };
  // The upper nibble picks the type and the lower one the channel. 0x7F is a data byte and 0xF0
  // and 0xFE are system messages, so all three give kNone, yet the channel is still read from the
  // low nibble (15, 0, 14).
  const Case cases[] = {
      {0x93, IMidiMsg::kNoteOn, 3},
      {0x80, IMidiMsg::kNoteOff, 0},
      {0xAF, IMidiMsg::kPolyAftertouch, 15},
      {0xB0, IMidiMsg::kControlChange, 0},
      {0xC2, IMidiMsg::kProgramChange, 2},
      {0xD0, IMidiMsg::kChannelAftertouch, 0},
      {0xEF, IMidiMsg::kPitchWheel, 15},
      {0x7F, IMidiMsg::kNone, 15},
      {0xF0, IMidiMsg::kNone, 0},
      {0xFE, IMidiMsg::kNone, 14},
  };
  for (const auto& c : cases) {
    const IMidiMsg msg(0, c.status, 0, 0);
    EXPECT_EQ(msg.StatusMsg(), c.type) << int(c.status);
    EXPECT_EQ(msg.Channel(), c.channel) << int(c.status);
  }
}

TEST(IMidiMsg, ConstructorsBuildAndClampTheBytes) {
  // Arguments are note, velocity, offset, channel: velocity 200 is clamped to 127 and channel 1
  // gives status 0x91.
  EXPECT_EQ(IMidiMsg::NoteOn(60, 200, 7, 1), IMidiMsg(7, 0x91, 60, 127));
  EXPECT_EQ(IMidiMsg::NoteOff(60, 3), IMidiMsg(3, 0x80, 60, 0));
  EXPECT_EQ(IMidiMsg::ControlChange(64, 1, 0, 15), IMidiMsg(0, 0xBF, 64, 1));
  EXPECT_EQ(IMidiMsg::ProgramChange(5, 0), IMidiMsg(0, 0xC0, 5, 0));
  // The 14-bit value is split into its low 7 bits and then its high 7 bits: 8192 is 0x2000, giving
  // data bytes 0 and 64; -5 clamps to 0 and 16383 is the top.
  EXPECT_EQ(IMidiMsg::PitchWheel(8192, 0), IMidiMsg(0, 0xE0, 0, 64));
  EXPECT_EQ(IMidiMsg::PitchWheel(16383, 0), IMidiMsg(0, 0xE0, 127, 127));
  EXPECT_EQ(IMidiMsg::PitchWheel(-5, 0), IMidiMsg(0, 0xE0, 0, 0));
  EXPECT_EQ(IMidiMsg::PitchWheel(12345, 0).PitchWheelValue(), 12345);
}

TEST(IMidiQueue, KeepsMessagesSortedAndEqualOffsetsInArrivalOrder) {
  IMidiQueue queue;
  // Offsets 5 and 3 repeat, and tags 1, 3 and 7 at offset 5 must come out in the order they were
  // added.
  const std::pair<int, int> added[] = {{5, 1}, {3, 2}, {5, 3}, {0, 4}, {3, 5}, {9, 6}, {5, 7}};
  for (auto [offset, tag] : added) EXPECT_TRUE(queue.Add(tagged(offset, tag)));
  EXPECT_EQ(queue.ToDo(), 7);
  const std::vector<std::pair<int, int>> expected = {{0, 4}, {3, 2}, {3, 5}, {5, 1},
                                                     {5, 3}, {5, 7}, {9, 6}};
  EXPECT_EQ(drain(queue), expected);
  EXPECT_EQ(queue.Peek(), IMidiMsg()); // an empty queue peeks a zero message
}

TEST(IMidiQueue, InsertionIgnoresMessagesAlreadyTaken) {
  IMidiQueue queue;
  queue.Add(tagged(10, 1));
  queue.Add(tagged(20, 2));
  queue.Remove(); // offset 10 taken
  // Insertion compares only against pending messages, so offset 5 goes ahead of the pending 20 and
  // the consumed 10 plays no part.
  queue.Add(tagged(5, 3));
  const std::vector<std::pair<int, int>> expected = {{5, 3}, {20, 2}};
  EXPECT_EQ(drain(queue), expected);
}

TEST(IMidiQueue, FlushDropsTakenMessagesAndShiftsTheRest) {
  IMidiQueue queue;
  for (int offset : {10, 50, 100}) queue.Add(tagged(offset, offset));
  queue.Remove();
  // Flush(44) drops the consumed message at 10 and subtracts 44 from the rest: 50 becomes 6 and
  // 100 becomes 56.
  queue.Flush(44);
  const std::vector<std::pair<int, int>> expected = {{6, 50}, {56, 100}};
  EXPECT_EQ(drain(queue), expected);
}

TEST(IMidiQueue, GrowsInStepsWhenFullAndDropsWhenItCannot) {
  IMidiQueue queue;
  // The default capacity is 512; the 513th Add grows it by one 512 step to 1024.
  EXPECT_EQ(queue.GetSize(), 512);
  for (int i = 0; i < 513; ++i) ASSERT_TRUE(queue.Add(tagged(i, i & 0x7F)));
  EXPECT_EQ(queue.GetSize(), 1024);
  EXPECT_EQ(queue.ToDo(), 513);

  // Size 2 with growth 0 cannot grow, so the third Add fails until Remove frees a slot.
  IMidiQueue fixed(2, 0);
  EXPECT_TRUE(fixed.Add(tagged(1, 1)));
  EXPECT_TRUE(fixed.Add(tagged(2, 2)));
  EXPECT_FALSE(fixed.Add(tagged(3, 3)));
  // Room taken by consumed messages is reclaimed before giving up.
  fixed.Remove();
  EXPECT_TRUE(fixed.Add(tagged(0, 4)));
  EXPECT_EQ(fixed.GetSize(), 2);
  const std::vector<std::pair<int, int>> expected = {{0, 4}, {2, 2}};
  EXPECT_EQ(drain(fixed), expected);
}

TEST(IMidiQueue, ResizeSizesForTheBlockAndKeepsPendingMessages) {
  struct Case {
    int pending;
    int taken;
    int blockSize;
    int capacity;
    int growth;
  };
  // Growth is the block size rounded up to a multiple of 512, never below 512. Capacity then holds
  // the untaken messages in whole growth steps: 1500 pending with block 600 gives growth 1024 and
  // capacity 2048, while 600 pending with 100 taken leaves 500, which fits in 512.
  const Case cases[] = {
      {0, 0, 100, 512, 512},    {0, 0, 512, 512, 512},     {0, 0, 513, 1024, 1024},
      {600, 0, 100, 1024, 512}, {600, 100, 100, 512, 512}, {1500, 0, 600, 2048, 1024},
      {0, 0, 0, 512, 512}, // a block size of 0 still leaves room to queue
  };
  for (const auto& c : cases) {
    IMidiQueue queue;
    for (int i = 0; i < c.pending; ++i) queue.Add(tagged(i, i & 0x7F));
    for (int i = 0; i < c.taken; ++i) queue.Remove();
    queue.Resize(c.blockSize);
    EXPECT_EQ(queue.GetSize(), c.capacity) << c.pending << " " << c.blockSize;
    EXPECT_EQ(queue.GetGrowth(), c.growth) << c.pending << " " << c.blockSize;
    EXPECT_EQ(queue.ToDo(), c.pending - c.taken);
    if (c.pending > c.taken) {
      // Resize keeps the order, so the first pending message has the offset equal to the count
      // taken.
      EXPECT_EQ(queue.Peek().mOffset, c.taken);
    }
  }
}

TEST(IMidiQueue, AddDoesNotAllocateWhileThereIsRoom) {
  IMidiQueue queue;
  queue.Resize(1024);
  test_support::AllocationScope scope;
  // Descending offsets put each new message ahead of all the others, the costliest insertion.
  for (int i = 0; i < 1024; ++i) queue.Add(tagged(1024 - i, 0)); // worst case: always in front
  for (int block = 0; block < 4; ++block) {
    while (!queue.Empty()) queue.Remove();
    // Draining and then flushing mimics one processing block, and the freed room must be reused
    // without allocating.
    queue.Flush(64);
    for (int i = 0; i < 1024; ++i) queue.Add(tagged(i % 7, 0));
  }
  EXPECT_EQ(scope.allocations(), 0u);
}

// A host's 0..1 values as data bytes: truncated, clamped, NaN as 0, and a
// quiet note still a note.
TEST(MidiDataBytes, HostValuesBecomeDataBytesAndQuietNotesStayNotes) {
  struct Case {
    double value;
    uint8_t data;
    uint8_t velocity;
  };
  // Data bytes are value*127 truncated after clamping, so 0.5 gives 63 and 100.5/127 gives 100.
  // Velocity differs only in that a positive value below one step gives 1, because a note-on with
  // velocity 0 means note-off.
  const Case cases[] = {
      {0.0, 0, 0},     {0.001, 0, 1},   {0.5, 63, 63}, {100.5 / 127.0, 100, 100},
      {1.0, 127, 127}, {7.0, 127, 127}, {-1.0, 0, 0},  {std::nan(""), 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(qm::MidiDataByte(c.value), c.data) << c.value;
    EXPECT_EQ(qm::MidiNoteVelocity(c.value), c.velocity) << c.value;
  }
}

TEST(MidiDataBytes, ChannelMessagesHaveTheirSizesAndOthersNone) {
  // Note, aftertouch, controller and pitch wheel messages take three bytes, program change and
  // channel pressure take two, and system or data bytes give 0.
  const std::pair<uint8_t, int> cases[] = {{0x80, 3}, {0x9F, 3}, {0xA0, 3}, {0xB5, 3},
                                           {0xC0, 2}, {0xD3, 2}, {0xE0, 3}, {0xF0, 0},
                                           {0xF8, 0}, {0x40, 0}, {0x00, 0}};
  for (const auto& [status, size] : cases)
    EXPECT_EQ(qm::MidiChannelMessageSize(status), size) << int(status);
}

} // namespace
