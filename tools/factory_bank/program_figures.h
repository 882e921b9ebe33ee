// What a player hears of one program, in figures: an eight-note chord (both
// hands, across every usual split key) held for three seconds and released,
// played through the built bundle as a host plays it, and measured on the
// Total bus.
//
//   peak         the highest sample of either channel, dBFS
//   loudness     the loudest 400 ms, K-weighted as broadcast meters do
//                (ungated momentary loudness), LUFS
//   brightness   how much of the level lies in the upper spectrum: the
//                level of the signal's first difference against its own, dB
//   correlation  of left and right over the whole render: 1 for a mono or
//                merely panned sound, lower the wider the stereo image
//   bus peaks    the highest sample of each output bus (Total, Synth, Brass,
//                Strings), dBFS: the section buses carry stems to tracks
//   rise         seconds from the keys going down until the level first
//                comes within 3 dB of its loudest, in 10 ms steps
//
// A phrase measures what a player hears over varied playing: the chord
// struck at velocities from 40 to 120, each step's loudest 400 ms (as a
// chord's loudness) averaged in power over the steps.
//
// The bank's tests and the factory_figures tool use these, so the figures a
// sound designer tunes by are the ones the build holds the bank to.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "host/status.h"
#include "render/program_file.h"

namespace factory {

// C1 C2 G2 C3 E3 G3 C4 E4 (key 60 is C3, as the panel names it): a left hand below every split key
// of the bank and a right hand above them.
inline constexpr std::array<int, 8> kMeasureChord = {36, 48, 55, 60, 64, 67, 72, 76};
inline constexpr double kMeasureHoldSeconds = 3.0;

inline constexpr int kBuses = 4; // Total, Synth, Brass, Strings
inline constexpr const char* kBusNames[kBuses] = {"Total", "Synth", "Brass", "Strings"};

struct ChordFigures {
  double peakDb = 0.0;
  double loudness = 0.0;
  double brightness = 0.0;
  double correlation = 1.0;
  std::array<double, kBuses> busPeakDb{};
  double riseSeconds = 0.0;
};

// The phrase: each step the whole chord at one velocity, held for
// kPhraseStepSeconds.
inline constexpr std::array<int, 6> kPhraseVelocities = {40, 120, 64, 100, 52, 88};
inline constexpr double kPhraseStepSeconds = 0.8;

// The same figures, and how level and brightness move: one entry per
// 100 ms of the render (K-weighted level in LUFS, brightness in dB).
struct Recording {
  ChordFigures figures;
  std::vector<double> level;
  std::vector<double> brightness;
};
inline constexpr double kShapeStepSeconds = 0.1;

// The chord at `velocity` (1..127) played on `program`, applied to a fresh
// instance of the bundle through its own state.
vst3host::Result<ChordFigures> measureChord(const std::string& bundlePath,
                                            const render::ProgramData& program, int velocity);

// Any notes, held for kMeasureHoldSeconds and released.
vst3host::Result<Recording> measureNotes(const std::string& bundlePath,
                                         const render::ProgramData& program,
                                         const std::vector<int>& notes, int velocity);

// The phrase's loudness on `program`, LUFS.
vst3host::Result<double> measurePhrase(const std::string& bundlePath,
                                       const render::ProgramData& program);

// Below this correlation a program counts as stereo: a panned or mono sound
// sits at 1, a sound the flanger or the ensemble spreads well below.
inline constexpr double kStereoCorrelation = 0.98;
// A program responds to velocity when a soft chord (velocity 40) is at least
// this much quieter or duller than a hard one, in dB.
inline constexpr int kSoftVelocity = 40;
// Programs that promise to follow touch are held to their level change
// between this and 127.
inline constexpr int kSoftestVelocity = 30;
inline constexpr double kVelocityResponseDb = 1.5;

} // namespace factory
