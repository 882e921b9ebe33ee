// How parameter values become what the engine uses: the one home of the
// laws that both the parameter converter applies and the displays show.
#pragma once

#include "dsp/constants.h"

#include <algorithm>
#include <cmath>

namespace laws {

// Keyboard tracking per key, in pitch-index units, for "VCF KBF Track" 0..4.
inline constexpr double kKeyTrackSteps[] = {0.0, 32.0, 64.0, 128.0, 192.0};
inline constexpr int kKeyTrackLast = 4;
// A tracking of one semitone per key: the filter follows the keys exactly.
inline constexpr double kFullKeyTrack = dsp::kUnitsPerSemitone;

// Pitch-index units per octave, the unit of the envelope intensities.
inline constexpr double kUnitsPerOctave = dsp::kUnitsPerOctave;

inline constexpr double kVco2DetuneRange = dsp::kUnitsPerSemitone;        // one semitone
inline constexpr double kSectionDetuneRange = 7 * dsp::kUnitsPerSemitone; // seven semitones
inline constexpr double kUnitsPerSemitone = dsp::kUnitsPerSemitone;

// Bowing band-pass: 600 Hz at 0, 3000 Hz at 1, square law between.
inline constexpr double kBowingToneLowHz = 600.0;
inline constexpr double kBowingToneSpanHz = 2400.0;

inline constexpr double kVibIntensitySemitones = 2.0;
inline constexpr double kWheelVibSemitones = 12.0;

inline double keyTrack(double position) {
  return kKeyTrackSteps[std::clamp(static_cast<int>(position), 0, kKeyTrackLast)];
}

// The Brass and Strings detune follow a signed square law, finer near 0.
inline double detuneLaw(double value) {
  const double v = std::clamp(value, -1.0, 1.0);
  return v * std::abs(v);
}

inline double bowingToneHz(double v) {
  return kBowingToneSpanHz * v * v + kBowingToneLowHz;
}

} // namespace laws
