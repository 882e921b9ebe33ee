// The factory bank's source: 64 programs as text, in groups, each a header
// naming the program, one line saying what it sounds like, and the settings
// that differ from the defaults.
//
//   # a comment, to the end of the line
//   == Layers and splits ==
//   [00] Bass Under Brass & Strings
//   > Round bass below middle C; brass and strings above it
//   Output Brass = On
//   VCF Cutoff = 0.62
//
// A group heading comes before the first program and holds at least one.
// Headers are numbered 00..63 in order; every program has its "> " line,
// which the README's program table shows. A setting names a parameter by
// its exact title; its value is the parameter's plain value. An enum takes
// its display text ("On", "Upper", "16'") or its index; the text wins, which
// only matters for the two enums whose texts are digits: "Key Assign = 2"
// and "Brass Silent Notes = 4" mean what the panel shows.
#pragma once

#include "core/param_ids.h"
#include "core/parameter_table.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace factory {

inline constexpr int kPrograms = 64;
// A saved program file keeps 27 characters of its name; a factory name fits.
inline constexpr int kMaxNameLength = 27;
// One line of the README's table.
inline constexpr int kMaxDescriptionLength = 100;

struct Program {
  std::string name;
  std::array<double, kNumParams> values{};
  std::string group;       // the heading it stands under
  std::string description; // what it sounds like
};

struct ParseResult {
  std::vector<Program> programs;
  // "file:line: what is wrong", empty when the source is good.
  std::string error;
  bool ok() const { return error.empty(); }
};

// Every program starts from the parameter defaults.
ParseResult parseSource(std::string_view text, std::string_view fileName);

// A value in the source's notation for this parameter; on failure, why.
std::optional<double> parseValue(const ParamSpec& param, std::string_view text, std::string& why);

} // namespace factory
