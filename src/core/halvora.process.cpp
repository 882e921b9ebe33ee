// Block rendering. Time runs in control blocks of about a millisecond: at
// each start the MIDI due in it is taken and everything slow (LFOs, delay
// envelopes, pitch offsets, voice updates) advances once; then every sample
// sums the pool into the three sections and runs each section's chain.
//
//   voices --S--> pan ---------------------------------+--> Synth L/R
//          --B--> Brass VCF x Brass EG -> pan ---------+--> Brass L/R
//          --T--> vibrato -> ensemble -> EQ -> bowing -+--> Strings L/R
//                                     sends -> flanger (wet) -> Total L/R
//
// A control block may straddle host blocks: the rest of it is rendered at
// the start of the next host block, without control-rate work, and the new
// block's notes due in that rest are played there. Samples are counted from
// the control block's start, not the run's, so envelopes and note events
// fall on the same samples whatever the host's block size.
#include "core/halvora.h"

#include <algorithm>
#include <cstring>

void Halvora::ProcessBlock(double** inputs, double** outputs, int nFrames) {
  (void)inputs;
  // A program change that arrived while the main thread held the bank, then
  // every value stored since the last block, in index order.
  tryApplyPendingProgramChange();
  ApplyParamChanges();

  if (nFrames <= 0) return;
  for (int ch = 0; ch < kNumOutputs; ++ch)
    std::memset(outputs[ch], 0, sizeof(double) * static_cast<size_t>(nFrames));
  // Below 1000 Hz a control block has no samples and time cannot advance.
  if (controlBlockSize <= 0) return;

  if (controlBlockLeft > 0) takeMidiOfUnfinishedControlBlock();
  int offset = 0;
  int remaining = nFrames;
  while (remaining > 0) {
    int n;
    int position = 0; // of the run's first sample inside its control block
    if (controlBlockLeft > 0) {
      position = controlBlockSize - controlBlockLeft;
      n = std::min(controlBlockLeft, remaining);
      controlBlockLeft = std::max(controlBlockLeft - remaining, 0);
    } else {
      controlRateStep(offset);
      n = controlBlockSize;
      if (controlBlockSize > remaining) {
        controlBlockLeft = controlBlockSize - remaining;
        n = remaining;
      }
    }
    remaining -= n;
    renderRun(outputs, offset, position, n);
    offset += n;
  }
  publishVoiceMask();
}

void Halvora::publishVoiceMask() {
  constexpr int kShownVoices = 8;
  int mask = 0;
  for (int v = 0; v < voices.size(); ++v) {
    if (!voices.isActive(v)) continue;
    mask |= v < kShownVoices ? 1 << (kShownVoices - v) : 1;
  }
  voiceMask_.store(mask, std::memory_order_relaxed);
}

void Halvora::controlRateStep(int blockOffset) {
  startControlBlock();
  handleMidiEvents(blockOffset);
  modulation.pwmStep();
  brass.controlStep();
  strings.controlStep(sections.strings);
  const int pitchOffset = modulation.pitchStep();
  flanger.controlStep();
  if (voices.size() > 0) voices.update(pitchOffset, notes.context());
}

void Halvora::applyDueEvents(int pos) {
  // "<=" so that a message left over from an interrupted control block
  // (a reset in between) is applied late instead of holding up the rest.
  while (!midiEvents.empty() && midiEvents.front().mOffset <= pos) {
    const qm::IMidiMsg msg = midiEvents.front();
    midiEvents.pop();
    switch (msg.mStatus >> 4) {
    case qm::IMidiMsg::kNoteOff:
      notes.noteOff(msg.mData1);
      break;
    case qm::IMidiMsg::kNoteOn:
      notes.noteOn(msg.mData1, msg.mData2);
      break;
    case qm::IMidiMsg::kControlChange:
      notes.sustain(msg.mData2 != 0);
      break;
    default:
      break;
    }
  }
}

void Halvora::renderRun(double** outputs, int offset, int position, int n) {
  for (int i = 0; i < n;) {
    applyDueEvents(position + i);
    // The voices render up to the next event (or the end of the run) in one
    // go, lane group by lane group; the chains then follow sample by sample.
    int end = std::min(n, i + VoicePool::kMaxRun);
    if (!midiEvents.empty()) end = std::min(end, midiEvents.front().mOffset - position);
    const int length = end - i;
    const bool sounded = voices.render(length, position + i > 0, syntheSum_.data(),
                                       brassSum_.data(), stringsSum_.data());
    if (!sounded && chainsResting())
      restSections(position + i, length);
    else
      renderSections(outputs, offset + i, position + i, length);
    i = end;
  }
}

bool Halvora::chainsResting() const {
  return (!sections.brass || (brass.resting() && !brass.envelopeRunning())) &&
         (!sections.strings || strings.resting()) && (!flanger.active() || flanger.resting());
}

// Silence in and every chain at rest: the output is silence (the buffers
// are cleared already) and the chains only keep time.
void Halvora::restSections(int position, int n) {
  if (sections.brass) brass.rest();
  if (sections.strings) strings.rest(n, position);
  flanger.rest(n);
}

// Stage by stage over the run: the Strings chain, then the Brass chain's
// samples in the one pass that sums the sections, then the flanger and the
// outputs. Switches are read per run: they change only between runs. The
// outputs of sections that are off stay cleared.
void Halvora::renderSections(double** outputs, int offset, int position, int n) {
  double* totalL = outputs[0] + offset;
  double* totalR = outputs[1] + offset;
  double* syntheL = outputs[2] + offset;
  double* syntheR = outputs[3] + offset;
  double* brassL = outputs[4] + offset;
  double* brassR = outputs[5] + offset;
  double* stringsL = outputs[6] + offset;
  double* stringsR = outputs[7] + offset;
  double* dryL = dryRun_.left.data();
  double* dryR = dryRun_.right.data();
  double* sentL = sentRun_.left.data();
  double* sentR = sentRun_.right.data();

  const bool synthe = sections.synthe, brassOn = sections.brass, stringsOn = sections.strings;
  if (stringsOn)
    strings.processRun(stringsSum_.data(), position, n, stringsRun_.left.data(),
                       stringsRun_.right.data());

  // One pass: the Brass chain's samples (whose filter is one long chain of
  // dependent steps, which the sums' independent work fills), the Synthe
  // section, the section outputs, the dry mix and the sends, added in the
  // order Synthe, Brass, Strings.
  const Stereo level = syntheLevel;
  const bool sendSynthe = synthe && flanger.sendsSynthe();
  const bool sendBrass = brassOn && flanger.sendsBrass();
  const bool sendStrings = stringsOn && flanger.sendsStrings();
  auto mix = [&](auto brassStep) {
    for (int i = 0; i < n; ++i) {
      const auto k = static_cast<size_t>(i);
      double dl = 0.0, dr = 0.0, sl = 0.0, sr = 0.0;
      if (synthe) {
        dl = syntheSum_[k] * level.left;
        dr = syntheSum_[k] * level.right;
        syntheL[i] = dl;
        syntheR[i] = dr;
        if (sendSynthe) {
          sl = dl;
          sr = dr;
        }
      }
      auto add = [&](double l, double r, bool send, double* outL, double* outR) {
        if (send) {
          sl += l;
          sr += r;
        }
        dl += l;
        dr += r;
        outL[i] = l;
        outR[i] = r;
      };
      if (brassOn) {
        const Stereo b = brassStep(i);
        add(b.left, b.right, sendBrass, brassL, brassR);
      }
      if (stringsOn)
        add(stringsRun_.left[k], stringsRun_.right[k], sendStrings, stringsL, stringsR);
      dryL[i] = dl;
      dryR[i] = dr;
      sentL[i] = sl;
      sentR[i] = sr;
    }
  };
  if (brassOn) {
    BrassChain::Run run(brass, position);
    mix([&](int i) { return run.step(brassSum_[static_cast<size_t>(i)]); });
  } else {
    mix([](int) { return Stereo{}; });
  }

  flanger.mixRun(dryL, dryR, sentL, sentR, totalGain, totalL, totalR, n);
}
