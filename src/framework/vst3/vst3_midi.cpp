/*
 * Translates between the host's VST 3 MIDI forms and three-byte IMidiMsg values. A controller
 * parameter ID is split into a channel and a controller slot: slots 0..127 are control changes,
 * and the two slots after them are channel aftertouch and pitch bend. Host note and poly-pressure
 * events become messages. Messages going back out become note events or legacy controller-out
 * events. Every conversion reports false, rather than guessing, for input it cannot represent.
 */
#include "framework/vst3/vst3_midi.h"

#include <algorithm>
#include <cmath>

namespace qm::vst3 {

using namespace Steinberg::Vst;

namespace {
constexpr double kDataScale = 127.0;
constexpr int kWheelHalfRange = 8192;

// Channel must be 0..15 and pitch a 7-bit note.
bool validNote(int channel, int pitch) {
  return channel >= 0 && channel < kMidiChannels && pitch >= 0 && pitch <= 127;
}

// Places the message type in the high nibble and the channel in the low nibble.
uint8_t status(int type, int channel) {
  return static_cast<uint8_t>((type << 4) | channel);
}
} // namespace

uint8_t toDataByte(double normalized) {
  return MidiDataByte(normalized);
}

bool midiFromControllerParam(ParamID id, double value, int offset, IMidiMsg& msg) {
  if (id < kMidiCCParamID) return false;
  // k counts from the first MIDI controller ID. Example: id kMidiCCParamID + 131 gives k = 131, so
  // channel 1, controller 1 (a control change 1 on channel 1).
  const ParamID k = id - kMidiCCParamID;
  if (k >= static_cast<ParamID>(kMidiParamsPerChannel * kMidiChannels)) return false;
  const int channel = static_cast<int>(k / kMidiParamsPerChannel);
  const int controller = static_cast<int>(k % kMidiParamsPerChannel);
  // NaN and infinities are rejected before clamping, because clamping a NaN would give no usable
  // byte.
  if (!std::isfinite(value)) return false;
  value = std::clamp(value, 0.0, 1.0);

  if (controller == kPitchBendController) {
    // Maps 0..1 onto the 14-bit wheel range, with 0.5 at the centre. For 0.5: 0 × 8192 = 0, plus
    // 8192 is 8192, which is LSB 0 and MSB 64. For 1.0: 8192 is clamped to 8191, giving 16383,
    // which is LSB 127 and MSB 127. For 0.0 the result is 0.
    const int bend = std::clamp(static_cast<int>((value * 2.0 - 1.0) * kWheelHalfRange),
                                -kWheelHalfRange, kWheelHalfRange - 1) +
                     kWheelHalfRange;
    msg = IMidiMsg(offset, status(IMidiMsg::kPitchWheel, channel),
                   static_cast<uint8_t>(bend & 0x7F), static_cast<uint8_t>(bend >> 7));
  } else if (controller == kAftertouchController) {
    msg = IMidiMsg(offset, status(IMidiMsg::kChannelAftertouch, channel), toDataByte(value), 0);
  } else {
    msg = IMidiMsg(offset, status(IMidiMsg::kControlChange, channel),
                   static_cast<uint8_t>(controller), toDataByte(value));
  }
  return true;
}

bool midiFromEvent(const Event& event, IMidiMsg& msg) {
  // A negative sample offset is moved to the start of the block.
  const int offset = std::max(event.sampleOffset, 0);
  switch (event.type) {
  case Event::kNoteOnEvent: {
    const NoteOnEvent& on = event.noteOn;
    if (!validNote(on.channel, on.pitch)) return false;
    msg = IMidiMsg(offset, status(IMidiMsg::kNoteOn, on.channel), static_cast<uint8_t>(on.pitch),
                   MidiNoteVelocity(on.velocity));
    return true;
  }
  case Event::kNoteOffEvent: {
    const NoteOffEvent& off = event.noteOff;
    if (!validNote(off.channel, off.pitch)) return false;
    // The note-off velocity is dropped and always sent as 0.
    msg = IMidiMsg(offset, status(IMidiMsg::kNoteOff, off.channel), static_cast<uint8_t>(off.pitch),
                   0);
    return true;
  }
  case Event::kPolyPressureEvent: {
    const PolyPressureEvent& pressure = event.polyPressure;
    if (!validNote(pressure.channel, pressure.pitch)) return false;
    msg = IMidiMsg(offset, status(IMidiMsg::kPolyAftertouch, pressure.channel),
                   static_cast<uint8_t>(pressure.pitch), toDataByte(pressure.pressure));
    return true;
  }
  default:
    return false;
  }
}

bool eventFromMidi(const IMidiMsg& msg, Event& event) {
  // Resets the whole event so that fields not set below are zero. The data bytes are masked to 7
  // bits so a stray high bit cannot reach the host.
  event = Event{};
  event.busIndex = 0;
  event.sampleOffset = msg.mOffset;
  event.flags = 0;
  const auto channel = static_cast<Steinberg::int16>(msg.Channel());
  const uint8_t data1 = msg.mData1 & 0x7F;
  const uint8_t data2 = msg.mData2 & 0x7F;
  auto legacy = [&](int controller, uint8_t value, uint8_t value2) {
    event.type = Event::kLegacyMIDICCOutEvent;
    event.midiCCOut.controlNumber = static_cast<Steinberg::uint8>(controller);
    event.midiCCOut.channel = static_cast<Steinberg::int8>(channel);
    event.midiCCOut.value = static_cast<Steinberg::int8>(value);
    event.midiCCOut.value2 = static_cast<Steinberg::int8>(value2);
  };
  switch (msg.StatusMsg()) {
  case IMidiMsg::kNoteOff:
    event.type = Event::kNoteOffEvent;
    event.noteOff.channel = channel;
    event.noteOff.pitch = data1;
    // The velocity is scaled to 0..1. Example: a data byte of 64 gives 64/127, about 0.504.
    event.noteOff.velocity = static_cast<float>(data2 / kDataScale);
    event.noteOff.noteId = -1;
    return true;
  case IMidiMsg::kNoteOn:
    event.type = Event::kNoteOnEvent;
    event.noteOn.channel = channel;
    event.noteOn.pitch = data1;
    event.noteOn.velocity = static_cast<float>(data2 / kDataScale);
    event.noteOn.tuning = 0.0f;
    event.noteOn.length = 0;
    event.noteOn.noteId = -1;
    return true;
  case IMidiMsg::kPolyAftertouch:
    // Poly pressure passes the note as the first value and the pressure as value2.
    legacy(kLegacyPolyPressure, data1, data2);
    return true;
  case IMidiMsg::kControlChange:
    // A control change uses its controller number directly as the legacy control number.
    legacy(data1, data2, 0);
    return true;
  case IMidiMsg::kProgramChange:
    legacy(kLegacyProgramChange, data1, 0);
    return true;
  case IMidiMsg::kChannelAftertouch:
    legacy(kLegacyChannelPressure, data1, data2);
    return true;
  case IMidiMsg::kPitchWheel:
    // The wheel's LSB and MSB go unchanged into value and value2.
    legacy(kLegacyPitchBend, data1, data2);
    return true;
  default:
    return false;
  }
}

} // namespace qm::vst3
