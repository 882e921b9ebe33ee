/*
 * Builds channel messages from clamped values and implements IMidiQueue as one realloc'd array,
 * with a read index (front_) and a write index (back_). Add keeps the pending range sorted by
 * offset, using a backward scan and memmove. When the back is full, Add first reclaims taken slots
 * by compacting and grows only if none were taken. Flush and Resize both compact first; Flush
 * rebases the remaining offsets, and Resize sizes the buffer for a block size. Free helpers map
 * normalized values to data bytes and give channel-message lengths.
 */
#include "framework/midi.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace qm {

namespace {
// Out-of-range values are clamped, not masked: 200 becomes 127 and -5 becomes 0.
uint8_t dataByte(int value) {
  return static_cast<uint8_t>(std::clamp(value, 0, 127));
}
// The channel is masked to its low 4 bits, so channel 17 becomes 1.
uint8_t statusByte(int type, int channel) {
  return static_cast<uint8_t>((type << 4) | (channel & 0x0F));
}

// n rounded up to a multiple of step (step > 0), saturating instead of overflowing.
int roundUp(int n, int step) {
  // Worked: n=700 and step=512 give (700+511)/512*512 = 1024. The sum is computed in long long, so
  // n near INT_MAX cannot overflow, and the result is capped at the largest multiple of step that
  // fits in an int.
  const long long rounded = (static_cast<long long>(std::max(n, 0)) + step - 1) / step * step;
  return static_cast<int>(std::min<long long>(rounded, INT_MAX / step * step));
}
} // namespace

IMidiMsg IMidiMsg::NoteOn(int note, int velocity, int offset, int channel) {
  return {offset, statusByte(kNoteOn, channel), dataByte(note), dataByte(velocity)};
}

IMidiMsg IMidiMsg::NoteOff(int note, int offset, int channel, int velocity) {
  return {offset, statusByte(kNoteOff, channel), dataByte(note), dataByte(velocity)};
}

IMidiMsg IMidiMsg::ControlChange(int controller, int value, int offset, int channel) {
  return {offset, statusByte(kControlChange, channel), dataByte(controller), dataByte(value)};
}

IMidiMsg IMidiMsg::ProgramChange(int program, int offset, int channel) {
  return {offset, statusByte(kProgramChange, channel), dataByte(program), 0};
}

// Worked: 8192 (the centre) gives data1 0 and data2 64.
IMidiMsg IMidiMsg::PitchWheel(int value14, int offset, int channel) {
  const int v = std::clamp(value14, 0, 16383);
  return {offset, statusByte(kPitchWheel, channel), static_cast<uint8_t>(v & 0x7F),
          static_cast<uint8_t>(v >> 7)};
}

IMidiQueue::IMidiQueue(int capacity, int growth) : growth_(std::max(growth, 0)) {
  reallocate(std::max(capacity, 0));
}

IMidiQueue::~IMidiQueue() {
  std::free(buffer_);
}

// Capacity 0 frees the buffer. When realloc fails, the old buffer, its capacity and its messages
// stay as they were, and false is returned.
bool IMidiQueue::reallocate(int capacity) {
  if (capacity == 0) {
    std::free(buffer_);
    buffer_ = nullptr;
    capacity_ = 0;
    return true;
  }
  void* grown = std::realloc(buffer_, sizeof(IMidiMsg) * static_cast<std::size_t>(capacity));
  if (!grown) return false;
  buffer_ = static_cast<IMidiMsg*>(grown);
  capacity_ = capacity;
  return true;
}

bool IMidiQueue::Add(const IMidiMsg& msg) {
  if (back_ >= capacity_) {
    if (front_ > 0) {
      Compact();
    } else {
      // Grows to the next multiple of growth above the capacity: capacity 512 with growth 512
      // gives 1024. With growth 0, or a size that would overflow int, the message is dropped.
      if (growth_ == 0 || capacity_ > INT_MAX - growth_) return false;
      if (!reallocate((capacity_ / growth_ + 1) * growth_)) return false;
    }
  }
  int pos = back_;
  // Step back over every pending message that is due later.
  while (pos > front_ && buffer_[pos - 1].mOffset > msg.mOffset) --pos;
  if (pos < back_) {
    std::memmove(buffer_ + pos + 1, buffer_ + pos,
                 sizeof(IMidiMsg) * static_cast<std::size_t>(back_ - pos));
  }
  buffer_[pos] = msg;
  ++back_;
  return true;
}

void IMidiQueue::Compact() {
  if (front_ == 0) return;
  const int pending = back_ - front_;
  if (pending > 0) {
    std::memmove(buffer_, buffer_ + front_, sizeof(IMidiMsg) * static_cast<std::size_t>(pending));
  }
  front_ = 0;
  back_ = pending;
}

// Compacting first means only pending messages are rebased: a message at 600 in a 512-frame block
// becomes 88.
void IMidiQueue::Flush(int nFrames) {
  Compact();
  for (int i = 0; i < back_; ++i) buffer_[i].mOffset -= nFrames;
}

void IMidiQueue::Resize(int blockSize) {
  Compact();
  // Worked: blockSize 1000 gives growth 1024. With 1500 messages pending the capacity becomes
  // 2048; otherwise it is 1024.
  const int growth = roundUp(std::max(blockSize, 1), kDefaultGrowth);
  const int capacity = std::max(growth, roundUp(back_, growth));
  // On a failed reallocation the old buffer stays and still holds every
  // pending message; only the new sizing is lost.
  if (capacity != capacity_ && !reallocate(capacity)) return;
  growth_ = growth;
}

uint8_t MidiDataByte(double normalized) {
  // The negated test sends NaN, and anything not above 0, to 0. Values of 1.0 or more give 127,
  // and the rest truncate, so 0.5 gives 63.
  if (!(normalized > 0.0)) return 0;
  return static_cast<uint8_t>(std::min(normalized, 1.0) * 127.0);
}

uint8_t MidiNoteVelocity(double normalized) {
  const uint8_t velocity = MidiDataByte(normalized);
  return velocity == 0 && normalized > 0.0 ? 1 : velocity;
}

int MidiChannelMessageSize(uint8_t status) {
  // The switch looks only at the high nibble, so a data byte such as 0x45, or a system status such
  // as 0xF0, gives 0.
  switch (status >> 4) {
  case 0x8:
  case 0x9:
  case 0xA:
  case 0xB:
  case 0xE:
    return 3;
  case 0xC:
  case 0xD:
    return 2;
  default:
    return 0;
  }
}

} // namespace qm
