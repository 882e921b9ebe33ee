// The instrument's 93 parameters as data: name, kind, range, default, step,
// curve and display. declareParameters() puts them on a plug-in; tools and
// tests read the table to find parameters by name.
#pragma once

#include "core/param_ids.h"

#include <array>
#include <span>

namespace qm {
class PluginBase;
}

enum class ParamKind { Enum, Int, Double };

// Which of the instrument's display functions formats the value, if any.
enum class ParamDisplay { Plain, Decibels, Frequency, FreqMod, Pan };

// What the plain value itself is measured in, for hosts that show units;
// None where it is a position on a 0..1 or other unitless scale.
enum class ParamUnit { None, Hertz, Decibels, Semitones, MidiNote };

struct ParamSpec {
  const char* name;
  ParamKind kind;
  double min;
  double max;
  double defaultValue;
  double step;
  double power; // 1 is linear; otherwise value = min + n^power * (max - min)
  const char* label;
  ParamDisplay display;
  std::array<const char*, 4> texts; // enum display texts, value 0 first
  ParamUnit unit = ParamUnit::None;
};

std::span<const ParamSpec, kNumParams> parameterTable();

// The parameter index with this exact name, or -1.
int findParameter(const char* name);

// Declares the 93 parameters on a plug-in base, each holding its default:
// the instrument itself and the factory bank compiler share this.
void declareParameters(qm::PluginBase& plug);
