// MIDI input. Messages wait in midiQueue, sorted by their offset from the
// next control-block start (negative inside the unfinished control block a
// host block may begin with). Each control block takes those due in it:
// notes and sustain move to midiEvents and are applied at their own sample
// by the rendering loop; bend, wheel and learned controllers were moved to
// the first control-block start at or after their sample and act there.
#include "core/halvora.h"

#include <algorithm>

namespace {
constexpr int kSustainController = 64;
constexpr int kModWheelController = 1;
constexpr int kAllSoundOff = 120;
constexpr int kAllNotesOff = 123;
constexpr int kFirstChannelMode = 120;
constexpr double kMidiValueMax = 127.0;
constexpr double kBendCentre = 8192.0;
constexpr uint8_t kNoteOffStatus = 0x80;
} // namespace

void Halvora::ProcessMidiMsg(const qm::IMidiMsg& msg) {
  if (settings().midiThru.load(std::memory_order_relaxed)) SendMidiMsg(msg);

  qm::IMidiMsg m = msg;
  m.mOffset = fromNextControlBlock(std::max(m.mOffset, 0));
  switch (m.StatusMsg()) {
  case qm::IMidiMsg::kNoteOff:
    break;
  case qm::IMidiMsg::kNoteOn:
    if (m.mData2 == 0) m.mStatus = kNoteOffStatus;
    break;
  case qm::IMidiMsg::kControlChange: {
    const int controller = m.mData1;
    if (controller >= kFirstChannelMode) {
      if (controller == kAllSoundOff || controller == kAllNotesOff) allNotesOff();
      return;
    }
    if (midiLearnWaiting()) {
      setMidiLearnCC(controller);
      return;
    }
    if (controller == kSustainController) break;
    m.mOffset = roundUpToControlBlock(m.mOffset);
    break;
  }
  case qm::IMidiMsg::kPitchWheel:
    m.mOffset = roundUpToControlBlock(m.mOffset);
    break;
  case qm::IMidiMsg::kProgramChange:
    if (!settings().ignoreProgramChange.load(std::memory_order_relaxed))
      midiProgramChange(m.mData1);
    return;
  default:
    return;
  }
  midiQueue.Add(m);
}

void Halvora::takeMidiOfUnfinishedControlBlock() {
  const int started = controlBlockSize - controlBlockLeft;
  while (!midiQueue.Empty() && midiQueue.Peek().mOffset < 0) {
    qm::IMidiMsg m = midiQueue.Peek();
    midiQueue.Remove();
    m.mOffset += controlBlockSize;
    // Only notes and sustain are queued before the next start; one that
    // would fall before the samples already rendered sounds at once.
    m.mOffset = std::max(m.mOffset, started);
    midiEvents.push(m);
  }
  midiQueue.Compact();
}

void Halvora::handleMidiEvents(int blockOffset) {
  while (!midiQueue.Empty() && midiQueue.Peek().mOffset < controlBlockSize) {
    qm::IMidiMsg m = midiQueue.Peek();
    midiQueue.Remove();
    switch (m.StatusMsg()) {
    case qm::IMidiMsg::kNoteOff:
    case qm::IMidiMsg::kNoteOn:
      if (m.mData2 == 0) m.mStatus = kNoteOffStatus;
      midiEvents.push(m);
      break;
    case qm::IMidiMsg::kControlChange:
      if (m.mData1 == kSustainController)
        midiEvents.push(m);
      else if (m.mData1 == kModWheelController)
        modulation.setModWheel(m.mData2 / kMidiValueMax);
      else
        applyMidiController(m.mData1, m.mData2, blockOffset);
      break;
    case qm::IMidiMsg::kPitchWheel:
      modulation.setPitchBend((m.mData2 * 128.0 + m.mData1 - kBendCentre) / kBendCentre);
      break;
    default:
      break;
    }
  }
  midiQueue.Flush(controlBlockSize);
}
