// The instrument's own display texts and the readers that take them back:
// levels, cutoffs, envelope depths and times, pan positions, proportions,
// pitch depths and the bowing tone. Each display writes the number only; the
// parameter's unit label (parameterUnit) follows it where hosts show values.
#pragma once

#include "framework/bounded_string.h"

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
};

// "-oo" at 0 and below, else decibels with one decimal.
void setDisplayTextForDB(double value, qm::BoundedString& out);
// The cutoff in whole Hz of pitch index floor(value * 17281 + 0.5).
void setDisplayTextForFrequency(double value, qm::BoundedString& out);
// An envelope depth in pitch-index units shown in octaves.
void setDisplayTextForFreqMod(double value, qm::BoundedString& out);
// "left:right" percentages.
void setDisplayTextForPan(double value, qm::BoundedString& out);

// The unit hosts show beside the value ("dB", "Hz", "s", "%", "oct",
// "semitones"), or "" for displays that carry their own meaning.
const char* displayUnit(ParamDisplay display);

// Formats a value of a parameter with the range min..max.
void formatDisplay(ParamDisplay display, double value, double min, double max,
                   qm::BoundedString& out);
// Reads a display back into a value of the range min..max ("-6 dB", "880",
// "1.5 s", "On"); false for a text that is no such display.
bool parseDisplay(ParamDisplay display, const char* text, double min, double max, double& value);
