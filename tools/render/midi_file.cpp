/*
 * Checks a Standard MIDI File's header, chunks and every track event byte by byte, and only then
 * hands the bytes to libsmf to turn channel messages into a sorted Score. checkMidiFileLayout
 * walks the chunks that follow the header and passes each track chunk's bounds to checkTrack,
 * which reads delta times and lengths with readVarLen. The first fault found is returned as a
 * sentence and stops the walk. midiBytesToScore refuses any bytes the check faults, and
 * readMidiFile adds file reading and puts the path in front of parse faults.
 */
#include "render/midi_file.h"

#include <smf.h>

#include <memory>

#include "render/read_file.h"

namespace render {

namespace {

using vst3host::Result;
using vst3host::Status;

// Reads `bytes` bytes from `at`, most significant first. There is no bounds check, so callers must
// first show the bytes lie inside `b`.
std::uint32_t bigEndian(const std::vector<std::uint8_t>& b, std::size_t at, int bytes) {
  std::uint32_t v = 0;
  for (int i = 0; i < bytes; ++i) v = (v << 8) | b[at + static_cast<std::size_t>(i)];
  return v;
}

// Positions are offsets from the start of the whole file, because checkTrack is given absolute
// positions.
std::string hereAt(std::size_t position) {
  return " at byte " + std::to_string(position);
}

// Reads a variable-length quantity of at most four bytes ending before `end`.
bool readVarLen(const std::vector<std::uint8_t>& b, std::size_t& pos, std::size_t end,
                std::uint32_t& value) {
  value = 0;
  for (int i = 0; i < 4; ++i) {
    if (pos >= end) return false;
    const std::uint8_t byte = b[pos++];
    // Each byte adds its low seven bits below the earlier ones, and a clear top bit ends the
    // quantity, so 0x81 0x00 gives 128. Reaching `end`, or a fourth byte with its top bit set,
    // fails.
    value = (value << 7) | (byte & 0x7Fu);
    if ((byte & 0x80u) == 0) return true;
  }
  return false;
}

// Validates one track's events between `pos` and `end` and returns either an empty string or the
// first fault; `track` is zero-based but shown one-based.
std::string checkTrack(const std::vector<std::uint8_t>& b, std::size_t pos, std::size_t end,
                       int track) {
  const std::string where = "track " + std::to_string(track + 1);
  // The last channel status, kept for running status. Zero means none is in force, and meta and
  // system exclusive events reset it to zero.
  std::uint8_t running = 0;
  bool ended = false;
  while (pos < end) {
    // Any byte after the end-of-track meta event, padding included, is a fault.
    if (ended) return where + " has events after its end-of-track marker" + hereAt(pos);
    std::uint32_t delta = 0;
    if (!readVarLen(b, pos, end, delta)) return where + " ends inside a delta time" + hereAt(pos);
    if (pos >= end) return where + " ends after a delta time without its event" + hereAt(pos);
    std::uint8_t status = b[pos];
    // A set top bit marks a new status byte, which is consumed. Otherwise the byte is the first
    // data byte of a message that reuses the running status, so `pos` stays on it.
    if (status & 0x80u) {
      ++pos;
    } else if (running == 0) {
      return where + " has a data byte without a status byte" + hereAt(pos);
    } else {
      status = running;
    }
    // Meta (0xFF) and system exclusive (0xF0, 0xF7) events carry a variable-length byte count, and
    // a meta event has a type byte before that count.
    if (status == 0xFF || status == 0xF0 || status == 0xF7) {
      running = 0;
      if (status == 0xFF) {
        if (pos >= end) return where + " ends inside a meta event" + hereAt(pos);
        const std::uint8_t type = b[pos++];
        // Meta type 0x2F is the end-of-track marker that the check after the loop requires.
        if (type == 0x2F) ended = true;
      }
      std::uint32_t length = 0;
      // Comparing against `end - pos`, rather than adding to `pos`, keeps a huge length from
      // wrapping the sum.
      if (!readVarLen(b, pos, end, length) || length > end - pos) {
        return where + " has an event longer than the track" + hereAt(pos);
      }
      pos += length;
      continue;
    }
    // The remaining system statuses (0xF1..0xFE) are rejected rather than sized.
    if (status >= 0xF0) return where + " has a system message inside a track" + hereAt(pos);
    running = status;
    // Program change (0xC_) and channel pressure (0xD_) carry one data byte; the other channel
    // messages carry two.
    const std::size_t dataBytes = (status & 0xF0u) == 0xC0 || (status & 0xF0u) == 0xD0 ? 1 : 2;
    if (dataBytes > end - pos) return where + " ends inside a channel message" + hereAt(pos);
    for (std::size_t i = 0; i < dataBytes; ++i) {
      // Every data byte must have its top bit clear. A set bit means a status byte cut the message
      // short.
      if (b[pos + i] & 0x80u) return where + " has a status byte inside a message" + hereAt(pos);
    }
    pos += dataBytes;
  }
  if (!ended) return where + " has no end-of-track marker";
  return {};
}

// libsmf reports through GLib; its messages would only repeat ours.
void quietLog(const gchar*, GLogLevelFlags, const gchar*, gpointer) {}

} // namespace

// The checks run in header order, so a file with several faults reports only the earliest. Chunks
// after the last declared track are not examined.
std::string checkMidiFileLayout(const std::vector<std::uint8_t>& b) {
  // Fourteen bytes cover the chunk id, the four-byte header length and the three two-byte fields
  // read below.
  if (b.size() < 14 || bigEndian(b, 0, 4) != 0x4D546864) return "not a MIDI file (no MThd header)";
  const std::uint32_t headerLength = bigEndian(b, 4, 4);
  // The header length must cover the six bytes of format, track count and division and must fit in
  // what follows the first eight bytes. Any extra header bytes are skipped.
  if (headerLength < 6 || headerLength > b.size() - 8) return "the MThd header is malformed";
  const std::uint32_t format = bigEndian(b, 8, 2);
  const std::uint32_t tracks = bigEndian(b, 10, 2);
  const std::uint32_t division = bigEndian(b, 12, 2);
  if (format > 1) return "MIDI file format " + std::to_string(format) + " is not supported";
  if (tracks == 0) return "the MIDI file declares no tracks";
  if (format == 0 && tracks != 1) return "a format 0 MIDI file must hold exactly one track";
  if (division == 0) return "the MIDI file's time division is 0";

  // Chunks start after the header's declared length, not after a fixed 14 bytes.
  std::size_t pos = 8 + headerLength;
  std::uint32_t found = 0;
  while (found < tracks) {
    // `pos` never passes the end of the bytes, because each step only moves past a chunk already
    // shown to fit, so this subtraction cannot wrap.
    if (b.size() - pos < 8) {
      return "the MIDI file is truncated: it declares " + std::to_string(tracks) +
             " tracks but holds " + std::to_string(found);
    }
    const std::uint32_t id = bigEndian(b, pos, 4);
    const std::uint32_t length = bigEndian(b, pos + 4, 4);
    // A chunk's length is checked against the bytes left after its eight-byte id and length before
    // it is used.
    if (length > b.size() - pos - 8) {
      return "the MIDI file is truncated: a chunk" + hereAt(pos) + " claims " +
             std::to_string(length) + " bytes but " + std::to_string(b.size() - pos - 8) +
             " remain";
    }
    // Only chunks with the track id are checked and counted toward `tracks`. Any other chunk is
    // stepped over by its length.
    if (id == 0x4D54726B) {
      if (std::string fault = checkTrack(b, pos + 8, pos + 8 + length, static_cast<int>(found));
          !fault.empty()) {
        return fault;
      }
      ++found;
    }
    pos += 8 + length;
  }
  return {};
}

Result<Score> midiBytesToScore(const std::vector<std::uint8_t>& bytes) {
  if (std::string fault = checkMidiFileLayout(bytes); !fault.empty()) return Status::fail(fault);
  // The default GLib log handler is replaced by the silent one only for the load. It is restored
  // straight after, whether the load succeeds or not.
  const GLogFunc previous = g_log_set_default_handler(quietLog, nullptr);
  // The unique_ptr frees the libsmf object with smf_delete on every return path.
  std::unique_ptr<smf_t, void (*)(smf_t*)> smf(
      smf_load_from_memory(bytes.data(), static_cast<int>(bytes.size())), smf_delete);
  g_log_set_default_handler(previous, nullptr);
  if (!smf) return Status::fail("the MIDI file could not be read");

  Score score;
  while (smf_event_t* e = smf_get_next_event(smf.get())) {
    // Meta events and events shorter than a status byte plus one data byte are skipped.
    if (smf_event_is_metadata(e) || e->midi_buffer_length < 2) continue;
    const std::uint8_t status = e->midi_buffer[0];
    const int d1 = e->midi_buffer[1];
    const int d2 = e->midi_buffer_length > 2 ? e->midi_buffer[2] : 0;
    Event out;
    out.seconds = e->time_seconds;
    // Masking off the low nibble drops the channel, so messages on every channel merge into one
    // stream.
    switch (status & 0xF0) {
    case 0x90:
      // A note-on with velocity 0 is a note-off under the MIDI convention, and falls through to
      // that case.
      if (d2 > 0) {
        out.kind = EventKind::noteOn;
        out.number = d1;
        out.value = velocityFromMidi(d2);
        break;
      }
      [[fallthrough]];
    case 0x80:
      out.kind = EventKind::noteOff;
      out.number = d1;
      break;
    case 0xB0:
      out.kind = EventKind::controller;
      out.number = d1;
      out.value = controllerFromMidi(d2);
      break;
    case 0xC0:
      out.kind = EventKind::programChange;
      out.number = d1;
      break;
    case 0xD0:
      out.kind = EventKind::controller;
      // Channel pressure has a single data byte, so its value comes from d1. It is reported as a
      // controller numbered kChannelPressure.
      out.number = kChannelPressure;
      out.value = controllerFromMidi(d1);
      break;
    case 0xE0:
      out.kind = EventKind::controller;
      out.number = kPitchBend;
      // Pitch bend is fourteen bits with the low seven bits first: d1 = 0 and d2 = 64 give 64 *
      // 128 + 0 = 8192, the centre.
      out.value = pitchBendFromMidi(d2 * 128 + d1);
      break;
    default:
      continue; // polyphonic pressure, system messages
    }
    score.events.push_back(out);
  }
  // A single sort at the end orders the merged events by the Score's own rule.
  score.sort();
  return score;
}

Result<Score> readMidiFile(const std::string& path) {
  Result<std::vector<std::uint8_t>> bytes = readWholeFile(path, "MIDI file");
  if (!bytes) return bytes.status();
  Result<Score> score = midiBytesToScore(*bytes);
  // Read failures come back unchanged from readWholeFile; only parse failures get the path in
  // front.
  if (!score) return Status::fail(path + ": " + score.message());
  return score;
}

} // namespace render
