/*
 * Runs the pool's voices in groups of lanes so that a group's voices are stepped and rendered
 * together, and puts each sample's lanes back into three mono sums. State lives in two places:
 * `lanesStale_` means the voices hold the newest state and must be exported into the lanes before
 * a run, while `envelopesInLanes_` and `statesInLanes_` mean the lanes are newer and `giveBack()`
 * must import them into the voices. `update()` and `renderChunk()` set these flags, and
 * `giveBack()` clears them. Groups fall asleep once silent and settled, and every loop skips them.
 */
#include "core/voice_pool.h"

#include <algorithm>

namespace {

// The eight lanes of one sample, in one fixed order on every target.
double laneSum(const double* lanes) {
  // Adds in a fixed pairwise tree rather than left to right, so each target gets the same bits
  // whatever its vector width.
  return ((lanes[0] + lanes[1]) + (lanes[2] + lanes[3])) +
         ((lanes[4] + lanes[5]) + (lanes[6] + lanes[7]));
}

bool groupSettled(const std::array<Voice, VoicePool::kMaxVoices>& voices, int group) {
  for (int lane = 0; lane < VoiceLanes::kLanes; ++lane)
    if (!voices[static_cast<size_t>(group * VoiceLanes::kLanes + lane)].isSettled()) return false;
  return true;
}

} // namespace

void VoicePool::giveBack() const {
  if (!envelopesInLanes_ && !statesInLanes_) return;
  for (int g = 0; g < groupCount(); ++g) {
    if (!awake_[static_cast<size_t>(g)]) continue;
    const VoiceLanes& lanes = lanes_[static_cast<size_t>(g)];
    for (int lane = 0; lane < kGroupSize; ++lane) {
      Voice& voice = voices_[static_cast<size_t>(g * kGroupSize + lane)];
      // Imports only the part the lanes hold newer, leaving the voices' own newer part untouched.
      if (envelopesInLanes_ && statesInLanes_)
        voice.importLane(lanes, lane);
      else if (envelopesInLanes_)
        voice.importEnvelopes(lanes, lane);
      else
        voice.importStates(lanes, lane);
    }
  }
  envelopesInLanes_ = statesInLanes_ = false;
}

void VoicePool::update(int pitchOffset, const VoiceContext& context) {
  if (lanesStale_) {
    // The voices hold the newest state: they update themselves, and the
    // lanes take it all before the next run.
    for (int v = 0; v < size_; ++v) {
      // A sleeping group has no active voice, and an inactive voice's
      // update does nothing.
      if (!awake_[static_cast<size_t>(v / kGroupSize)]) {
        // The loop's ++ then lands on the next group's first voice, so a sleeping group's voices
        // are skipped as a whole.
        v += kGroupSize - 1;
        continue;
      }
      voices_[static_cast<size_t>(v)].update(pitchOffset, false, context);
    }
    return;
  }
  // The lanes hold the envelopes: the update happens there.
  for (int g = 0; g < groupCount(); ++g)
    if (awake_[static_cast<size_t>(g)])
      Voice::updateInLanes(&voices_[static_cast<size_t>(g * kGroupSize)],
                           lanes_[static_cast<size_t>(g)], pitchOffset, context);
  // The voices' envelopes are now older than the lanes' until giveBack() imports them.
  envelopesInLanes_ = true;
}

int VoicePool::awakeGroups() const {
  int count = 0;
  for (int g = 0; g < groupCount(); ++g) count += awake_[static_cast<size_t>(g)] ? 1 : 0;
  return count;
}

bool VoicePool::render(int n, bool stepFirst, double* synthe, double* brass, double* strings) {
  bool sounded = false;
  for (int done = 0; done < n;) {
    const int chunk = std::min(n - done, kMaxRun);
    // The call comes before || so every chunk renders even after an earlier one sounded.
    sounded =
        renderChunk(chunk, stepFirst || done > 0, synthe + done, brass + done, strings + done) ||
        sounded;
    done += chunk;
  }
  return sounded;
}

bool VoicePool::renderChunk(int n, bool stepFirst, double* synthe, double* brass, double* strings) {
  const int groups = groupCount();
  if (lanesStale_) {
    for (int g = 0; g < groups; ++g) {
      if (!awake_[static_cast<size_t>(g)]) continue;
      for (int lane = 0; lane < kGroupSize; ++lane)
        voices_[static_cast<size_t>(g * kGroupSize + lane)].exportLane(
            lanes_[static_cast<size_t>(g)], lane);
    }
    // Cleared only after every awake group is exported, so the lanes hold the voices' newest state
    // for this run.
    lanesStale_ = false;
  }

  LaneRun run;
  run.samples = n;
  run.stepFirst = stepFirst;
  run.wave = patch_.wave;
  run.octave = patch_.octave;
  run.vco2Octave = patch_.vco2Octave;
  run.autoDamp = patch_.autoDamp;
  run.brass16 = patch_.brass16;
  run.brass8 = patch_.brass8;
  run.brassDetuneOn = patch_.brassDetuneOn;
  run.strings16 = patch_.strings16;
  run.strings8 = patch_.strings8;
  run.strings4 = patch_.strings4;
  run.stringsDetuneOn = patch_.stringsDetuneOn;

  bool rendered = false;
  for (int g = 0; g < groups; ++g) {
    if (!awake_[static_cast<size_t>(g)]) continue;
    VoiceLanes& lanes = lanes_[static_cast<size_t>(g)];
    // `rendered` is false only for the first awake group of the chunk.
    voice_lanes::render(lanes, run, synthe_, brass_, strings_, rendered);
    rendered = true;
  }
  if (rendered) envelopesInLanes_ = statesInLanes_ = true;

  // With no awake group, all three outputs are zero and the chunk reports no sound.
  if (!rendered) {
    std::fill(synthe, synthe + n, 0.0);
    std::fill(brass, brass + n, 0.0);
    std::fill(strings, strings + n, 0.0);
    return false;
  }
  for (int i = 0; i < n; ++i) {
    const size_t at = static_cast<size_t>(i) * kGroupSize;
    synthe[i] = laneSum(synthe_ + at);
    brass[i] = laneSum(brass_ + at);
    strings[i] = laneSum(strings_ + at);
  }

  // Silent groups whose envelopes stand still go to sleep, their state
  // given back to the voices.
  for (int g = 0; g < groups; ++g) {
    if (!awake_[static_cast<size_t>(g)]) continue;
    const VoiceLanes& lanes = lanes_[static_cast<size_t>(g)];
    bool silent = true;
    // A group is silent only if every lane's active flag is exactly zero.
    for (int lane = 0; lane < kGroupSize; ++lane) silent = silent && lanes.active[lane] == 0.0;
    if (!silent) continue;
    for (int lane = 0; lane < kGroupSize; ++lane)
      voices_[static_cast<size_t>(g * kGroupSize + lane)].importLane(lanes, lane);
    // A silent group whose voices have not settled stays awake and runs again in the next chunk.
    if (groupSettled(voices_, g)) awake_[static_cast<size_t>(g)] = false;
  }
  return true;
}
