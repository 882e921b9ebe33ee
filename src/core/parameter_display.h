// The instrument's own display texts and the readers that take them back:
// levels, cutoffs, envelope depths and times, pan positions, proportions,
// pitch depths, the bowing tone and keys by name. Each display writes the
// number only; the parameter's unit (ParamUnit, one per parameter in the
// parameter table) follows it where hosts show values.
#pragma once

#include "framework/bounded_string.h"

// What a parameter's shown number is measured in. The parameter table names
// it once per parameter; host labels and the LV2 description both read it.
enum class ParamUnit {
  None, // the text says what it is (switches, pan positions)
  Hertz,
  Decibels,
  Seconds,
  Percent,
  Octaves,
  Semitones,
  MidiNote, // a key, shown by name ("C3")
};

inline constexpr ParamUnit kParamUnits[] = {
    ParamUnit::None,    ParamUnit::Hertz,   ParamUnit::Decibels,  ParamUnit::Seconds,
    ParamUnit::Percent, ParamUnit::Octaves, ParamUnit::Semitones, ParamUnit::MidiNote};

// The label hosts show beside a value ("dB", "Hz", "s", "%", "oct",
// "semitones"); "" where the text needs none, a note name among them.
const char* unitLabel(ParamUnit unit);

// Which of the displays formats a parameter's value.
enum class ParamDisplay {
  Plain,         // the number at the parameter's precision
  Decibels,      // a gain 0..1 in dB
  Frequency,     // a cutoff knob in Hz
  FreqMod,       // an envelope depth in octaves
  Pan,           // "left:right" percentages
  Percent,       // a proportion of the parameter's range
  EnvelopeTime,  // a time setting in seconds
  KeyTrack,      // keyboard tracking, percent of a semitone per key
  VibratoDepth,  // "Vib. Intensity" in semitones
  WheelDepth,    // "Wheel Vib. Intensity" in semitones
  SectionDetune, // "Detune Brass"/"Detune Strings" in semitones
  BowingTone,    // the bowing band-pass in Hz
  Switch,        // a continuous value read as a switch: "Off" below 0.5, "On" from it
  NoteName,      // a key by name, "C3" for key 60
};

// True where the shown number is the stored value itself (so the value is
// measured in the parameter's unit); false for displays that convert.
bool showsStoredValue(ParamDisplay display);

// "-oo" at 0 and below, else decibels with one decimal.
void setDisplayTextForDB(double value, qm::BoundedString& out);
// The cutoff in whole Hz of pitch index floor(value * 17281 + 0.5).
void setDisplayTextForFrequency(double value, qm::BoundedString& out);
// An envelope depth in pitch-index units shown in octaves.
void setDisplayTextForFreqMod(double value, qm::BoundedString& out);
// "left:right" percentages.
void setDisplayTextForPan(double value, qm::BoundedString& out);

// Formats a value of a parameter with the range min..max.
void formatDisplay(ParamDisplay display, double value, double min, double max,
                   qm::BoundedString& out);
// Reads a display back into a value of the range min..max ("-6 dB", "880",
// "1.5 s", "On", "C#4" or the key's number); false for a text that is no
// such display.
bool parseDisplay(ParamDisplay display, const char* text, double min, double max, double& value);
