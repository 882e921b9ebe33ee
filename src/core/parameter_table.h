// The instrument's 93 parameters as data: name, kind, range, default, step,
// curve, unit and display. declareParameters() puts them on a plug-in; tools and
// tests read the table to find parameters by name.
#pragma once

#include "core/param_ids.h"
#include "core/parameter_display.h"

#include <array>
#include <span>

namespace qm {
class PluginBase;
}

enum class ParamKind { Enum, Int, Double };

struct ParamSpec {
  const char* name;
  ParamKind kind;
  double min;
  double max;
  double defaultValue;
  double step;
  double power;   // 1 is linear; otherwise value = min + n^power * (max - min)
  ParamUnit unit; // what the shown number is measured in
  ParamDisplay display;
  std::array<const char*, 4> texts; // enum display texts, value 0 first
};

// The unit the stored value itself is measured in, for descriptions that
// carry units with plain values (LV2 ports); None where the display converts
// (a 0..1 cutoff knob shown in Hz is no frequency).
ParamUnit storedValueUnit(const ParamSpec& row);

std::span<const ParamSpec, kNumParams> parameterTable();

// The parameter index with this exact name, or -1.
int findParameter(const char* name);

// Declares the 93 parameters on a plug-in base, each holding its default:
// the instrument itself and the factory bank compiler share this.
void declareParameters(qm::PluginBase& plug);
