/*
 * Builds the demo score by appending note-on/off pairs and parameter changes in whatever order is
 * convenient, then sorts them once at the end. The settings fix the split key and give each
 * section its keyboard range and output. The two output slots are looked up so the phrase can
 * switch Brass in and Strings out partway through.
 */
#include "render/demo_phrase.h"

#include <array>

namespace render {

namespace {

constexpr double kBar = 2.0; // seconds, 4/4 at 120 bpm
constexpr double kBeat = kBar / 4.0;
constexpr int kSplitKey = 48; // C3: the bass plays below it

void note(Score& s, double at, double length, int pitch, int velocity) {
  s.events.push_back({at, EventKind::noteOn, pitch, velocityFromMidi(velocity)});
  s.events.push_back({at + length, EventKind::noteOff, pitch, 0.0});
}

void chord(Score& s, double at, double length, std::array<int, 3> pitches, int velocity) {
  for (int p : pitches) note(s, at, length, p, velocity);
}

} // namespace

Score demoPhrase() {
  Score s;
  s.settings = {{"Trident Mode", "Off"},    {"Split Key", std::to_string(kSplitKey)},
                {"Range Synthe", "Lower"},  {"Range Brass", "Upper"},
                {"Range Strings", "Upper"}, {"Output Synthe", "On"},
                {"Output Brass", "Off"},    {"Output Strings", "On"}};

  const int outputBrass = s.parameterSlot("Output Brass");
  const int outputStrings = s.parameterSlot("Output Strings");
  const std::array<int, 5> bass = {45, 41, 36, 43, 45}; // A2 F2 C2 G2 A2
  const std::array<std::array<int, 3>, 5> chords = {{
      {57, 60, 64}, // Am
      {57, 60, 65}, // F
      {55, 60, 64}, // C
      {55, 59, 62}, // G
      {57, 60, 64}, // Am
  }};
  for (int bar = 0; bar < 4; ++bar) {
    for (int beat = 0; beat < 4; ++beat) {
      // The fourth beat of each bar drops the bass an octave; in bar 0, A2 (45) becomes 33.
      const int pitch = bass[static_cast<std::size_t>(bar)] - (beat == 3 ? 12 : 0);
      note(s, bar * kBar + beat * kBeat, kBeat * 0.8, pitch, beat == 0 ? 110 : 90);
    }
  }
  note(s, 4 * kBar, kBar * 0.9, bass[4], 110);

  // Bars 1-2: Strings pad.
  chord(s, 0.0, kBar * 0.95, chords[0], 90);
  chord(s, kBar, kBar * 0.95, chords[1], 90);
  // Bars 3-4: Brass stabs, Strings silent once their release has gone.
  s.events.push_back({2 * kBar + kBeat, EventKind::parameter, outputStrings, 0.0});
  s.events.push_back({2 * kBar, EventKind::parameter, outputBrass, 1.0});
  for (int bar = 2; bar < 4; ++bar) {
    const double start = bar * kBar;
    for (double at : {0.0, 1.5 * kBeat, 3.0 * kBeat}) {
      chord(s, start + at, kBeat * 0.7, chords[static_cast<std::size_t>(bar)], 115);
    }
  }
  // Bar 5: both together.
  s.events.push_back({4 * kBar, EventKind::parameter, outputStrings, 1.0});
  chord(s, 4 * kBar, kBar * 0.9, chords[4], 100);
  // The events were pushed out of time order: this 4.5 s change before the one at 4 s, and the
  // parameters after the notes. Sorting puts them in time order.
  s.sort();
  return s;
}

} // namespace render
