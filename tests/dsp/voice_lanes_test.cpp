// The lane renderer against the scalar voice, and against itself on every
// SIMD target this build carries: eight voices in assorted states (every
// section, envelopes in every segment, silent and pending voices, a gliding
// filter) must give the same bits sample for sample.
#include "dsp/voice.h"
#include "dsp/voice_lanes.h"

#include <hwy/targets.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr double kRate = 48000.0;
constexpr int kBlock = 48; // one control block
constexpr int kLanes = VoiceLanes::kLanes;

constexpr VoiceSetting kLiveSettings[] = {
    VoiceSetting::vco1Shape,     VoiceSetting::vco2Detune, VoiceSetting::brassDetune,
    VoiceSetting::stringsDetune, VoiceSetting::cutoff,     VoiceSetting::resonance,
    VoiceSetting::vcfAttack,     VoiceSetting::vcfDecay,   VoiceSetting::vcfSustain,
    VoiceSetting::vcfRelease,    VoiceSetting::vcaAttack,  VoiceSetting::vcaDecay,
    VoiceSetting::vcaSustain,    VoiceSetting::vcaRelease, VoiceSetting::stringsAttack,
    VoiceSetting::stringsRelease};

struct PatchCase {
  const char* name;
  int32_t wave, octave, vco2Octave;
  bool autoDamp;
  int32_t brassDetune, stringsDetune;
  double envAmount, resonance;
};

// Each switch the renderer decides once per run, in both positions.
constexpr PatchCase kPatches[] = {
    {"saw 16', no VCO 2", 0, 0, 0, false, 0, 0, 0.0, 0.0},
    {"saw 8' + VCO 2 8', envelope on the cutoff", 0, 1, 2, true, 0, 0, 3000.0, 0.7},
    {"pulse 4' + VCO 2 4'", 1, 2, 3, false, 0, 0, -2500.0, 1.0},
    {"PWM 8' + VCO 2 16', detuned Brass and Strings", 2, 1, 1, true, 56, -120, 1200.0, 0.3},
    {"saw 4', no VCO 2, detuned Strings", 0, 2, 0, false, 0, 30, 800.0, 0.5},
    {"saw 16' + VCO 2 8', no auto-damp", 0, 0, 2, false, 0, 0, -600.0, 0.2},
    {"saw 4' + VCO 2 4'", 0, 2, 3, true, 0, 0, 1500.0, 0.8},
};

VoicePatch patchFor(const PatchCase& c) {
  VoicePatch p;
  p.wave = c.wave;
  p.octave = c.octave;
  p.vco2Octave = c.vco2Octave;
  p.vco2Detune = 20;
  p.pulseWidth = 0.3;
  p.cutoff = 9000;
  p.resonance = c.resonance;
  p.keyTrack = 64.0;
  p.envAmount = c.envAmount;
  p.vcfEnvelope = {0.05, 0.2, 0.3, 0.1};
  p.vcaEnvelope = {0.0, 0.2, 0.6, 0.05};
  p.attenuator = 0.8;
  p.autoDamp = c.autoDamp;
  p.brass16 = true;
  p.brass8 = c.wave != 1;
  p.brassDetune = c.brassDetune;
  p.brassDetuneOn = c.brassDetune != 0;
  p.strings16 = c.wave != 2;
  p.strings8 = true;
  p.strings4 = c.octave != 0;
  p.stringsDetune = c.stringsDetune;
  p.stringsDetuneOn = c.stringsDetune != 0;
  p.stringsAttack = 0.1;
  p.stringsRelease = 0.1;
  p.kbdBalance = 0.6;
  p.volumeSynthe = 0.9;
  p.volumeBrass = 0.7;
  p.volumeStrings = 0.8;
  p.velSynthe = 0.5;
  p.velBrass = 1.0;
  p.velStrings = 0.25;
  p.velSyntheVCF = 0.5;
  return p;
}

LaneRun runFor(const VoicePatch& p, int samples, bool stepFirst) {
  LaneRun run;
  run.samples = samples;
  run.stepFirst = stepFirst;
  run.wave = p.wave;
  run.octave = p.octave;
  run.vco2Octave = p.vco2Octave;
  run.autoDamp = p.autoDamp;
  run.brass16 = p.brass16;
  run.brass8 = p.brass8;
  run.brassDetuneOn = p.brassDetuneOn;
  run.strings16 = p.strings16;
  run.strings8 = p.strings8;
  run.strings4 = p.strings4;
  run.stringsDetuneOn = p.stringsDetuneOn;
  return run;
}

// How the eight voices start: each its own way (a vector of lanes doing
// different things), or a full chord of every section (a vector doing the
// same until the events between blocks set its voices apart).
enum class Start { assorted, fullChord };
constexpr Start kStarts[] = {Start::assorted, Start::fullChord};
const char* nameOf(Start start) {
  return start == Start::assorted ? "assorted voices" : "full chord";
}

// Eight voices of one patch.
struct Octet {
  explicit Octet(const VoicePatch& p, Start start = Start::assorted) : patch(p) {
    for (Voice& v : voices) {
      v.setPatch(&patch);
      v.setPwmSource(&pwm);
      v.setSampleRate(kRate);
      for (VoiceSetting s : kLiveSettings) v.patchChanged(s);
    }
    VoiceContext held{2, 2, true};
    if (start == Start::fullChord) {
      for (int v = 0; v < kLanes; ++v)
        voices[static_cast<size_t>(v)].setNoteOn(40 + 5 * v, (40 + 5 * v) * 128, 60 + 8 * v, v + 1,
                                                 true, true, true, false, held);
      return;
    }
    // note, velocity, synthe, brass, strings, brass pending
    voices[0].setNoteOn(36, 36 * 128, 127, 1, true, true, true, false, held);
    voices[1].setNoteOn(43, 43 * 128 + 5, 90, 2, true, false, false, false, held);
    voices[2].setNoteOn(50, 50 * 128, 64, 3, false, true, false, true, held);
    voices[3].setNoteOn(57, 57 * 128 - 9, 30, 4, false, false, true, false, held);
    voices[4].setNoteOn(64, 64 * 128, 100, 5, true, true, true, false, held);
    // voices[5] never plays: silent from the start.
    voices[6].setNoteOn(84, 84 * 128, 110, 6, true, false, true, false, held);
    voices[7].setNoteOn(96, 96 * 128, 1, 7, true, true, false, false, held);
  }

  // What happens to the voices between runs, block by block: releases, a
  // cutoff that glides, a resonance change, pedal and gates; then the
  // control-rate update.
  void betweenBlocks(int block) {
    events(block);
    for (int v = 0; v < kLanes; ++v)
      voices[static_cast<size_t>(v)].update(pitchOffset(block), false, context);
  }
  static int pitchOffset(int block) { return block % 5 - 2; }
  // The blocks at which events() changes a voice (rather than only the
  // context, the patch's levels and the modulation source).
  static bool touchesVoices(int block) {
    for (int b : {3, 5, 8, 10, 12, 14, 15, 20, 22})
      if (b == block) return true;
    return false;
  }
  void events(int block) {
    context.brassEnvelopeRunning = block % 7 < 4;
    if (block == 3) voices[4].setNoteOff(false);
    if (block == 5) {
      patch.cutoff = block % 2 ? 4000 : 12000;
      for (Voice& v : voices) v.patchChanged(VoiceSetting::cutoff);
    }
    if (block == 8) {
      patch.resonance = 0.95;
      for (Voice& v : voices) v.patchChanged(VoiceSetting::resonance);
    }
    if (block == 10) voices[7].setNoteOff(true);
    if (block == 12) voices[0].setGateSyntheOff();
    if (block == 14) voices[6].setSustain(true);
    if (block == 15) voices[6].setNoteOff(false);
    if (block == 20) voices[6].setSustain(false);
    if (block == 22) voices[1].setNoteOff(false);
    if (block == 17) {
      // Levels and the tone filter's key balance reach the voices with the
      // next update.
      patch.volumeSynthe = 0.5;
      patch.volumeBrass = 0.4;
      patch.volumeStrings = 0.6;
      patch.kbdBalance = 0.2;
    }
    pwm = (block % 10) / 10.0;
  }

  VoicePatch patch;
  double pwm = 0.5;
  VoiceContext context{1, 1, true};
  std::array<Voice, kLanes> voices;
};

// The loop shapes the renderer ran, each with and without the lanes'
// masks: every one must meet the scalar voice, however rarely a patch
// chooses it.
struct ShapesSeen {
  static constexpr int kShapes = static_cast<int>(LoopShape::kCount);
  std::array<bool, 2 * kShapes> seen{};

  // The vectors of `width` lanes the renderer is about to run.
  void note(const VoiceLanes& lanes, const LaneRun& run, int width) {
    for (int first = 0; first < kLanes; first += width) {
      const LaneSwitches sw = voice_lanes::switchesOf(lanes, run, first, width);
      if (sw.active)
        seen[static_cast<size_t>(2 * static_cast<int>(voice_lanes::loopShape(sw)) +
                                 (sw.everyLane ? 1 : 0))] = true;
    }
  }
  // A vector of one lane is never masked.
  void expectEveryShape(int width) const {
    for (int shape = 0; shape < kShapes; ++shape) {
      if (width > 1) {
        EXPECT_TRUE(seen[static_cast<size_t>(2 * shape)]) << "shape " << shape << " with masks";
      }
      EXPECT_TRUE(seen[static_cast<size_t>(2 * shape + 1)]) << "shape " << shape << " unmasked";
    }
  }
};

struct LaneOut {
  std::vector<double> synthe, brass, strings;
  explicit LaneOut(int samples)
      : synthe(static_cast<size_t>(samples) * kLanes), brass(synthe.size()),
        strings(synthe.size()) {}
};

bool sameBits(double a, double b) {
  return std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b);
}

// Blocks of one control block each, cut in two runs (as an event would cut
// it): the first starts a control block, the second continues it.
constexpr int kBlocks = 40;
constexpr int kCut = 17;

TEST(VoiceLanes, EveryLaneRendersItsVoiceBitForBit) {
  ShapesSeen shapes;
  for (const Start start : kStarts)
    for (const PatchCase& c : kPatches) {
      SCOPED_TRACE(nameOf(start));
      SCOPED_TRACE(c.name);
      const VoicePatch p = patchFor(c);
      Octet scalar(p, start);
      Octet laned(p, start);
      VoiceLanes lanes{};
      int mismatches = 0;
      for (int block = 0; block < kBlocks && mismatches == 0; ++block) {
        scalar.betweenBlocks(block);
        laned.betweenBlocks(block);
        for (auto [start, length] : {std::pair{0, kCut}, std::pair{kCut, kBlock - kCut}}) {
          for (int lane = 0; lane < kLanes; ++lane)
            laned.voices[static_cast<size_t>(lane)].exportLane(lanes, lane);
          LaneOut out(length);
          const LaneRun run = runFor(laned.patch, length, start > 0);
          shapes.note(lanes, run, voice_lanes::vectorLanes());
          voice_lanes::render(lanes, run, out.synthe.data(), out.brass.data(), out.strings.data(),
                              false);
          for (int lane = 0; lane < kLanes; ++lane)
            laned.voices[static_cast<size_t>(lane)].importLane(lanes, lane);

          for (int lane = 0; lane < kLanes; ++lane) {
            Voice& v = scalar.voices[static_cast<size_t>(lane)];
            for (int i = 0; i < length; ++i) {
              if (start + i > 0) v.updateEGs();
              const VoiceOutput want = v.process();
              const size_t at = static_cast<size_t>(i) * kLanes + static_cast<size_t>(lane);
              if (!sameBits(want.synthe, out.synthe[at]) || !sameBits(want.brass, out.brass[at]) ||
                  !sameBits(want.strings, out.strings[at])) {
                ADD_FAILURE() << "voice " << lane << ", block " << block << ", sample " << start + i
                              << ": scalar (" << want.synthe << ", " << want.brass << ", "
                              << want.strings << "), lanes (" << out.synthe[at] << ", "
                              << out.brass[at] << ", " << out.strings[at] << ")";
                ++mismatches;
                break;
              }
            }
          }
        }
      }
      // What went back into the voices is what the scalar voices hold.
      for (int lane = 0; lane < kLanes; ++lane) {
        const Voice& a = scalar.voices[static_cast<size_t>(lane)];
        const Voice& b = laned.voices[static_cast<size_t>(lane)];
        EXPECT_EQ(a.vco1().phase(), b.vco1().phase()) << lane;
        EXPECT_EQ(a.vco2().phase(), b.vco2().phase()) << lane;
        EXPECT_EQ(a.vcoBrass().phase(), b.vcoBrass().phase()) << lane;
        EXPECT_EQ(a.vcoStrings().phase(), b.vcoStrings().phase()) << lane;
        EXPECT_EQ(a.vcf().cutoffCurrent(), b.vcf().cutoffCurrent()) << lane;
        EXPECT_EQ(a.vcf().coefficientUpdates(), b.vcf().coefficientUpdates()) << lane;
        EXPECT_TRUE(sameBits(a.egVCF().value(), b.egVCF().value())) << lane;
        EXPECT_EQ(a.egVCA().state(), b.egVCA().state()) << lane;
        EXPECT_EQ(a.isActive(), b.isActive()) << lane;
      }
    }
  shapes.expectEveryShape(voice_lanes::vectorLanes());
}

// The renderer for one target: outputs of every run and the lanes after.
struct TargetRender {
  std::vector<double> out;
  VoiceLanes lanes;
};

TargetRender renderOn(int64_t target, const PatchCase& c, Start start, ShapesSeen& shapes) {
  hwy::SetSupportedTargetsForTest(target);
  EXPECT_EQ(voice_lanes::currentTarget(), target) << hwy::TargetName(target);
  Octet octet(patchFor(c), start);
  TargetRender r;
  std::memset(static_cast<void*>(&r.lanes), 0, sizeof r.lanes);
  for (int block = 0; block < kBlocks; ++block) {
    octet.betweenBlocks(block);
    for (auto [start, length] : {std::pair{0, kCut}, std::pair{kCut, kBlock - kCut}}) {
      for (int lane = 0; lane < kLanes; ++lane)
        octet.voices[static_cast<size_t>(lane)].exportLane(r.lanes, lane);
      LaneOut out(length);
      const LaneRun run = runFor(octet.patch, length, start > 0);
      shapes.note(r.lanes, run, voice_lanes::vectorLanes());
      voice_lanes::render(r.lanes, run, out.synthe.data(), out.brass.data(), out.strings.data(),
                          false);
      for (int lane = 0; lane < kLanes; ++lane)
        octet.voices[static_cast<size_t>(lane)].importLane(r.lanes, lane);
      for (const auto* section : {&out.synthe, &out.brass, &out.strings})
        r.out.insert(r.out.end(), section->begin(), section->end());
    }
  }
  hwy::SetSupportedTargetsForTest(0);
  return r;
}

TEST(VoiceLanes, EverySimdTargetGivesTheSameBits) {
  const std::vector<int64_t> targets = hwy::SupportedAndGeneratedTargets();
  ASSERT_FALSE(targets.empty());
  std::string names;
  for (int64_t t : targets) names += std::string(hwy::TargetName(t)) + " ";
  RecordProperty("targets", names);
  std::printf("SIMD targets compared: %s\n", names.c_str());

  std::vector<ShapesSeen> shapes(targets.size());
  for (const Start start : kStarts)
    for (const PatchCase& c : kPatches) {
      SCOPED_TRACE(nameOf(start));
      SCOPED_TRACE(c.name);
      const TargetRender reference = renderOn(targets.front(), c, start, shapes.front());
      for (size_t k = 1; k < targets.size(); ++k) {
        SCOPED_TRACE(hwy::TargetName(targets[k]));
        const TargetRender other = renderOn(targets[k], c, start, shapes[k]);
        ASSERT_EQ(other.out.size(), reference.out.size());
        size_t firstDifference = other.out.size();
        for (size_t i = 0; i < other.out.size() && firstDifference == other.out.size(); ++i)
          if (!sameBits(other.out[i], reference.out[i])) firstDifference = i;
        EXPECT_EQ(firstDifference, other.out.size())
            << "differs from " << hwy::TargetName(targets.front()) << " at value "
            << firstDifference;
        EXPECT_EQ(std::memcmp(&other.lanes, &reference.lanes, sizeof other.lanes), 0)
            << "lane state differs";
      }
    }
  for (size_t k = 0; k < targets.size(); ++k) {
    SCOPED_TRACE(hwy::TargetName(targets[k]));
    hwy::SetSupportedTargetsForTest(targets[k]);
    shapes[k].expectEveryShape(voice_lanes::vectorLanes());
  }
  hwy::SetSupportedTargetsForTest(0);
}

// The control-rate update done in the lanes (as the pool does it while the
// lanes hold the envelopes) against Voice::update on the scalar voices, on
// every target: the lanes are given back to the voices only around the
// blocks whose events change a voice. A long Strings release keeps
// released voices sounding until their damping closes the gates, while a
// Synthe voice falls silent with its VCF envelope still moving.
TEST(VoiceLanes, AnUpdateInTheLanesIsTheVoicesUpdate) {
  constexpr const EG& (Voice::*kEnvelopes[])() const = {
      &Voice::egSynthGate, &Voice::egBrassGate, &Voice::egVCF, &Voice::egVCA, &Voice::egStrings};
  constexpr int kDampedBlocks = 50; // past the damping of block 3's release
  for (const int64_t target : hwy::SupportedAndGeneratedTargets())
    for (const Start start : kStarts)
      for (const PatchCase& c : kPatches) {
        SCOPED_TRACE(hwy::TargetName(target));
        SCOPED_TRACE(nameOf(start));
        SCOPED_TRACE(c.name);
        hwy::SetSupportedTargetsForTest(target);
        VoicePatch p = patchFor(c);
        p.stringsRelease = 0.6;
        Octet scalar(p, start);
        Octet laned(p, start);
        for (Octet* octet : {&scalar, &laned})
          for (Voice& v : octet->voices) v.patchChanged(VoiceSetting::stringsRelease);
        VoiceLanes lanes{};
        for (int lane = 0; lane < kLanes; ++lane)
          laned.voices[static_cast<size_t>(lane)].exportLane(lanes, lane);
        int mismatches = 0;
        bool damped = false;
        for (int block = 0; block < kDampedBlocks && mismatches == 0; ++block) {
          scalar.betweenBlocks(block);
          damped = damped || scalar.voices[4].egSynthGate().state() == EG::kRelease;
          const bool touch = Octet::touchesVoices(block);
          if (touch)
            for (int lane = 0; lane < kLanes; ++lane)
              laned.voices[static_cast<size_t>(lane)].importLane(lanes, lane);
          laned.events(block);
          if (touch)
            for (int lane = 0; lane < kLanes; ++lane)
              laned.voices[static_cast<size_t>(lane)].exportLane(lanes, lane);
          Voice::updateInLanes(laned.voices.data(), lanes, Octet::pitchOffset(block),
                               laned.context);

          for (auto [start, length] : {std::pair{0, kCut}, std::pair{kCut, kBlock - kCut}}) {
            LaneOut out(length);
            voice_lanes::render(lanes, runFor(laned.patch, length, start > 0), out.synthe.data(),
                                out.brass.data(), out.strings.data(), false);
            for (int lane = 0; lane < kLanes && mismatches == 0; ++lane) {
              Voice& v = scalar.voices[static_cast<size_t>(lane)];
              for (int i = 0; i < length; ++i) {
                if (start + i > 0) v.updateEGs();
                const VoiceOutput want = v.process();
                const size_t at = static_cast<size_t>(i) * kLanes + static_cast<size_t>(lane);
                if (!sameBits(want.synthe, out.synthe[at]) ||
                    !sameBits(want.brass, out.brass[at]) ||
                    !sameBits(want.strings, out.strings[at])) {
                  ADD_FAILURE() << "voice " << lane << ", block " << block << ", sample "
                                << start + i;
                  ++mismatches;
                  break;
                }
              }
            }
          }
          // Taking the lanes back changes nothing the update reads: the
          // voices' states can be compared after every block.
          for (int lane = 0; lane < kLanes; ++lane) {
            Voice& b = laned.voices[static_cast<size_t>(lane)];
            b.importLane(lanes, lane);
            const Voice& a = scalar.voices[static_cast<size_t>(lane)];
            bool same = a.isActive() == b.isActive() &&
                        a.vcf().cutoffCurrent() == b.vcf().cutoffCurrent() &&
                        a.vco1().phase() == b.vco1().phase();
            for (const auto envelope : kEnvelopes)
              same = same && std::memcmp(&(a.*envelope)().steps(), &(b.*envelope)().steps(),
                                         sizeof(EnvelopeState<double>)) == 0;
            if (!same) {
              ADD_FAILURE() << "voice " << lane << " after block " << block;
              ++mismatches;
            }
          }
        }
        EXPECT_TRUE(damped) << "the released voice's gate never closed";
      }
  hwy::SetSupportedTargetsForTest(0);
}

// Written over or added to, on every target and in every shape a full chord
// or assorted voices take: what was there before must not show through a
// write, and must be kept under an addition.
TEST(VoiceLanes, AccumulatingAddsEachLaneToWhatIsThere) {
  for (const int64_t target : hwy::SupportedAndGeneratedTargets())
    for (const Start start : kStarts) {
      SCOPED_TRACE(hwy::TargetName(target));
      SCOPED_TRACE(nameOf(start));
      hwy::SetSupportedTargetsForTest(target);
      Octet octet(patchFor(kPatches[1]), start);
      VoiceLanes first{};
      for (int lane = 0; lane < kLanes; ++lane)
        octet.voices[static_cast<size_t>(lane)].exportLane(first, lane);
      VoiceLanes second = first;
      LaneOut once(kBlock), twice(kBlock);
      for (auto* section : {&once.synthe, &once.brass, &once.strings})
        std::fill(section->begin(), section->end(), -7.5);
      for (auto* section : {&twice.synthe, &twice.brass, &twice.strings})
        std::fill(section->begin(), section->end(), 0.25);
      const LaneRun run = runFor(octet.patch, kBlock, false);
      voice_lanes::render(first, run, once.synthe.data(), once.brass.data(), once.strings.data(),
                          false);
      voice_lanes::render(second, run, twice.synthe.data(), twice.brass.data(),
                          twice.strings.data(), true);
      for (size_t i = 0; i < once.synthe.size(); ++i) {
        ASSERT_TRUE(sameBits(twice.synthe[i], 0.25 + once.synthe[i])) << i;
        ASSERT_TRUE(sameBits(twice.brass[i], 0.25 + once.brass[i])) << i;
        ASSERT_TRUE(sameBits(twice.strings[i], 0.25 + once.strings[i])) << i;
      }
    }
  hwy::SetSupportedTargetsForTest(0);
}

} // namespace

namespace {

// What a silent voice's envelopes hold, for comparison.
struct EnvelopeSnapshot {
  std::array<double, 5> value;
  std::array<EG::State, 5> state;
  explicit EnvelopeSnapshot(const Voice& v)
      : value{v.egSynthGate().value(), v.egBrassGate().value(), v.egVCF().value(),
              v.egVCA().value(), v.egStrings().value()},
        state{v.egSynthGate().state(), v.egBrassGate().state(), v.egVCF().state(),
              v.egVCA().state(), v.egStrings().state()} {}
  bool operator==(const EnvelopeSnapshot& o) const {
    for (size_t k = 0; k < value.size(); ++k)
      if (!sameBits(value[k], o.value[k]) || state[k] != o.state[k]) return false;
    return true;
  }
};

// A voice group may sleep only when stepping it changes nothing: whenever a
// voice says it is settled, a thousand more steps leave it exactly as it is.
TEST(VoiceLanes, ASettledVoiceStaysExactlyAsItIs) {
  Octet octet(patchFor(kPatches[1]));
  int settledSeen = 0, unsettledSeen = 0;
  for (int block = 0; block < 3000; ++block) {
    octet.betweenBlocks(block < 40 ? block : 40 + block % 3);
    if (block == 100)
      for (Voice& v : octet.voices) v.setNoteOff(false);
    for (int lane = 0; lane < kLanes; ++lane) {
      const Voice& v = octet.voices[static_cast<size_t>(lane)];
      if (!v.isSettled()) {
        ++unsettledSeen;
        continue;
      }
      ++settledSeen;
      Voice copy = v;
      for (int i = 0; i < 1000; ++i) copy.updateEGs();
      ASSERT_TRUE(EnvelopeSnapshot(copy) == EnvelopeSnapshot(v))
          << "voice " << lane << ", block " << block;
    }
    for (Voice& v : octet.voices)
      for (int i = 1; i < kBlock; ++i) v.updateEGs();
  }
  EXPECT_GT(settledSeen, 0);
  EXPECT_GT(unsettledSeen, 0);
}

} // namespace
