// What the renderer plays: timed note, controller, program and parameter
// events, all channels merged. Times are in seconds so one score renders at
// any sample rate; the block planner turns them into sample positions.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace render {

enum class EventKind {
  noteOn,        // number = pitch, value = velocity 0..1
  noteOff,       // number = pitch
  controller,    // number = 0..127, 128 channel pressure, 129 pitch bend; value 0..1
  programChange, // number = program
  parameter,     // number = index into Score::parameterTitles, value = normalised value
};

// The VST 3 controller numbers of the two non-CC controllers.
inline constexpr int kChannelPressure = 128;
inline constexpr int kPitchBend = 129;

struct Event {
  double seconds = 0.0;
  EventKind kind = EventKind::noteOn;
  int number = 0;
  double value = 0.0;
};

// A parameter set before the first sample: its title and a value written as
// on the command line (plain value or display text).
struct Setting {
  std::string title;
  std::string value;
};

struct Score {
  std::vector<Event> events; // in time order; equal times keep their order
  std::vector<Setting> settings;
  // Parameters that events change, by title; the renderer finds their IDs.
  std::vector<std::string> parameterTitles;
  // How long the score lasts, at least: a closing rest keeps the render
  // going after the last event. 0 when the events alone say.
  double endSeconds = 0.0;

  // The index of a title in parameterTitles, added when new.
  int parameterSlot(const std::string& title);

  double lastEventSeconds() const { return events.empty() ? 0.0 : events.back().seconds; }
  // Stable sort by time, for builders that add out of order.
  void sort();
};

// MIDI data bytes to the normalised values the VST 3 ABI carries. Each is
// chosen so the plug-in's truncating conversion back gives the same byte.
double velocityFromMidi(int velocity);
double controllerFromMidi(int value);
double pitchBendFromMidi(int value14);

} // namespace render
