// Standard MIDI Files built byte by byte, so each test shows the file it
// plays: tracks of (delta ticks, event) with tempo changes where wanted.
#pragma once

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace render_test {

using Bytes = std::vector<std::uint8_t>;

// Builds one MIDI track's bytes in order. Each call takes an absolute tick, writes the gap since
// the previous event as a variable-length delta, and then writes the event. The methods return the
// track, so calls can be chained.
class MidiTrack {
public:
  // Absolute ticks; events must be added in time order.
  MidiTrack& noteOn(std::uint32_t tick, int note, int velocity = 100, int channel = 0) {
    // The channel goes in the status byte's low nibble: channel 3 gives 0x93.
    return channelMessage(tick, 0x90 | channel, note, velocity);
  }
  MidiTrack& noteOff(std::uint32_t tick, int note, int channel = 0) {
    return channelMessage(tick, 0x80 | channel, note, 0);
  }
  MidiTrack& controller(std::uint32_t tick, int number, int value, int channel = 0) {
    return channelMessage(tick, 0xB0 | channel, number, value);
  }
  MidiTrack& pitchBend(std::uint32_t tick, int value14, int channel = 0) {
    // The 14-bit bend is split into 7-bit halves, low half first. 0x3FFF becomes 0x7F 0x7F, and
    // 8192 becomes 0x00 0x40.
    return channelMessage(tick, 0xE0 | channel, value14 & 0x7F, value14 >> 7);
  }
  // Microseconds per quarter note.
  MidiTrack& tempo(std::uint32_t tick, std::uint32_t microseconds) {
    delta(tick);
    // A tempo meta event carries three data bytes, most significant first: 500000 is 0x07 0xA1
    // 0x20.
    append({0xFF, 0x51, 0x03, std::uint8_t(microseconds >> 16), std::uint8_t(microseconds >> 8),
            std::uint8_t(microseconds)});
    return *this;
  }
  // Raw bytes after a delta time, for malformed tracks.
  MidiTrack& raw(std::uint32_t tick, const Bytes& bytes) {
    delta(tick);
    append(bytes);
    return *this;
  }
  MidiTrack& end(std::uint32_t tick) {
    delta(tick);
    // The end-of-track meta event, which has no data.
    append({0xFF, 0x2F, 0x00});
    return *this;
  }
  const Bytes& bytes() const { return bytes_; }

private:
  MidiTrack& channelMessage(std::uint32_t tick, int status, int d1, int d2) {
    delta(tick);
    append({std::uint8_t(status), std::uint8_t(d1), std::uint8_t(d2)});
    return *this;
  }
  void delta(std::uint32_t tick) {
    // Deltas are relative, so now_ moves to this event's tick.
    std::uint32_t d = tick - now_;
    now_ = tick;
    Bytes varLen{std::uint8_t(d & 0x7F)};
    while (d >>= 7) varLen.insert(varLen.begin(), std::uint8_t(0x80 | (d & 0x7F)));
    append(varLen);
  }
  void append(const Bytes& b) { bytes_.insert(bytes_.end(), b.begin(), b.end()); }

  Bytes bytes_;
  // Tick of the last event written, which the next delta is measured from.
  std::uint32_t now_ = 0;
};

inline void putBigEndian(Bytes& out, std::uint32_t value, int bytes) {
  // Writes the lowest `bytes` bytes of `value`, highest first: 480 in two bytes becomes 0x01 0xE0.
  for (int i = bytes - 1; i >= 0; --i) out.push_back(std::uint8_t(value >> (8 * i)));
}

// The header chunk is "MThd", a length of 6, then format, track count and ticks per quarter note,
// two bytes each. Each track follows as "MTrk", its 4-byte byte count and its events.
inline Bytes midiFile(int format, int division, const std::vector<MidiTrack>& tracks) {
  Bytes out = {'M', 'T', 'h', 'd'};
  putBigEndian(out, 6, 4);
  putBigEndian(out, std::uint32_t(format), 2);
  putBigEndian(out, std::uint32_t(tracks.size()), 2);
  putBigEndian(out, std::uint32_t(division), 2);
  for (const MidiTrack& t : tracks) {
    out.insert(out.end(), {'M', 'T', 'r', 'k'});
    putBigEndian(out, std::uint32_t(t.bytes().size()), 4);
    out.insert(out.end(), t.bytes().begin(), t.bytes().end());
  }
  return out;
}

inline void writeBytes(const std::string& path, const Bytes& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

} // namespace render_test
