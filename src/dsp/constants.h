// The sound engine's units and the numbers every part of it shares.
#pragma once

namespace dsp {

// Pitch index: the engine's pitch unit, 1/128 semitone. MIDI note n is
// n * 128; index 0 is MIDI note 0 (8.176 Hz).
constexpr int kUnitsPerSemitone = 128;
constexpr int kUnitsPerOctave = 12 * kUnitsPerSemitone;
// The range the oscillators' and the filter's tables cover, 0..17280
// (note 135), and the number of entries such a table has.
constexpr int kHighestPitchIndex = 17280;
constexpr int kPitchIndexCount = kHighestPitchIndex + 1;

// Control blocks per second: envelopes, LFOs and modulation stepped once a
// control block (about a millisecond) run at this rate.
constexpr int kControlBlocksPerSecond = 1000;

// The filters' denormal dither: an alternating +-1e-13 added every sample.
constexpr double kDither = 1e-13;

// The rate an object runs at before it is told the host's.
constexpr double kDefaultSampleRate = 44100.0;

} // namespace dsp
