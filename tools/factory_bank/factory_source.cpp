/*
 * Parses the factory program source into Program records. The source is line based: group headings
 * (== Name ==), numbered program headers ([NN] Name), one description line (> text) per program,
 * and Parameter = value settings. parseSource walks the text once, checking order, counts and
 * lengths as it goes. Each program starts from the parameter table's defaults, so a program lists
 * only what it changes. parseValue converts each setting against the table's kind and range. The
 * first error stops the parse, empties the program list and names the file and line.
 */
#include "factory_bank/factory_source.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace factory {

namespace {

std::string_view trim(std::string_view s) {
  // Blanks are space, tab and carriage return, so CRLF lines trim cleanly. An all-blank string
  // gives an empty view.
  const auto first = s.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  const auto last = s.find_last_not_of(" \t\r");
  return s.substr(first, last - first + 1);
}

std::optional<double> parseNumber(std::string_view text) {
  // std::from_chars accepts a leading minus but not a plus, so one '+' is dropped first: "+0.5"
  // gives 0.5, while "++1" still fails.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  double value = 0.0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must be consumed and the result must be finite. "0.5x" fails on its end
  // position, and "1e999" fails with a range error. "inf" and "nan" are read by from_chars but
  // fail on isfinite.
  if (text.empty() || ec != std::errc() || end != text.data() + text.size() ||
      !std::isfinite(value))
    return std::nullopt;
  return value;
}

std::string formatNumber(double value) {
  char text[32];
  // %g keeps messages short: 0.5 prints as 0.5, 127 as 127, and 1000000 as 1e+06.
  std::snprintf(text, sizeof(text), "%g", value);
  return text;
}

// Joins text pieces; GCC 12 warns falsely about `"literal" + std::string`.
template <class... Parts>
std::string cat(const Parts&... parts) {
  std::string text;
  (text.append(std::string_view(parts)), ...);
  return text;
}

std::string quoted(std::string_view s) {
  return cat("\"", s, "\"");
}

// A program that does not set a parameter keeps its value from here.
std::array<double, kNumParams> defaults() {
  std::array<double, kNumParams> values{};
  const auto table = parameterTable();
  for (int i = 0; i < kNumParams; ++i) values[i] = table[i].defaultValue;
  return values;
}

// Parses "[NN] Name"; false when the line is no such header.
bool parseHeader(std::string_view line, int& number, std::string_view& name) {
  const auto close = line.find(']');
  // The ']' must sit at index 2 or 3, which allows one or two digits. "[07] Soft Pad" gives 7 and
  // "Soft Pad", "[7] X" gives 7, and "[100]" is refused. Callers pass a non-empty line, which
  // front() needs.
  if (line.front() != '[' || close == std::string_view::npos || close < 2 || close > 3)
    return false;
  const std::string_view digits = line.substr(1, close - 1);
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
  // The digits must fill the brackets, so "[1a]" is refused.
  if (ec != std::errc() || end != digits.data() + digits.size()) return false;
  name = trim(line.substr(close + 1));
  return true;
}

} // namespace

std::optional<double> parseValue(const ParamSpec& param, std::string_view text, std::string& why) {
  if (param.kind == ParamKind::Enum) {
    std::string choices;
    // Enum texts end at the first null entry or at the array's size. An exact, case-sensitive
    // match returns its position: with texts Saw and Square, "Square" gives 1.
    for (int i = 0; i < static_cast<int>(param.texts.size()) && param.texts[i]; ++i) {
      if (text == param.texts[i]) return i;
      if (i > 0) choices += ", ";
      choices += param.texts[i];
    }
    const auto number = parseNumber(text);
    // Failing a text match, a whole number inside min..max is taken as the index itself. So "1"
    // also gives 1 when the range allows it, while "1.5" fails with a message listing the choices.
    if (number && *number == std::floor(*number) && *number >= param.min && *number <= param.max)
      return *number;
    why = cat("not one of ", choices, " or an index ", formatNumber(param.min), "..",
              formatNumber(param.max));
    return std::nullopt;
  }
  const auto number = parseNumber(text);
  if (!number) {
    why = "not a number";
    return std::nullopt;
  }
  // Int parameters refuse fractions before the range check, so 2.5 reports "not a whole number"
  // even when it is also out of range.
  if (param.kind == ParamKind::Int && *number != std::floor(*number)) {
    why = "not a whole number";
    return std::nullopt;
  }
  // The range is inclusive at both ends.
  if (*number < param.min || *number > param.max) {
    why = cat("out of range ", formatNumber(param.min), "..", formatNumber(param.max));
    return std::nullopt;
  }
  return number;
}

ParseResult parseSource(std::string_view text, std::string_view fileName) {
  ParseResult result;
  const auto table = parameterTable();
  std::array<bool, kNumParams> setHere{};
  int lineNumber = 0;
  std::string group;
  bool groupHasPrograms = false;
  int headerLine = 0; // of the program being read
  // Every error goes through fail. It clears the programs so a caller never sees a partial list,
  // and it reports the current line unless another line is given.
  const auto fail = [&](const std::string& message, int at = -1) {
    result.programs.clear();
    result.error = cat(fileName, ":", std::to_string(at < 0 ? lineNumber : at), ": ", message);
    return result;
  };
  // The program before a new header (or the end) must have said what it sounds like.
  const auto undescribed = [&]() {
    return !result.programs.empty() && result.programs.back().description.empty();
  };
  const auto missingDescription = [&]() {
    return fail(cat("program ", quoted(result.programs.back().name),
                    " has no \"> what it sounds like\" line"),
                headerLine);
  };

  while (!text.empty()) {
    const auto newline = text.find('\n');
    std::string_view line = text.substr(0, newline);
    text.remove_prefix(newline == std::string_view::npos ? text.size() : newline + 1);
    ++lineNumber;
    // A '#' anywhere starts a comment, so names and descriptions cannot contain one. Lines that
    // are empty after this and trimming are skipped, but they are still counted.
    line = trim(line.substr(0, line.find('#')));
    if (line.empty()) continue;

    if (line.starts_with("==")) {
      // At least four characters are needed so that the name between the equal signs has a
      // non-negative length: "== Pads ==" gives Pads, and "===" is refused.
      if (!line.ends_with("==") || line.size() < 4)
        return fail(cat("expected a group heading \"== Name ==\", got ", quoted(line)));
      const std::string_view name = trim(line.substr(2, line.size() - 4));
      if (name.empty()) return fail("group heading without a name");
      // A new heading closes the previous group and its last program: the group must have held a
      // program, and that program must be described.
      if (!group.empty() && !groupHasPrograms)
        return fail(cat("group ", quoted(group), " holds no programs"));
      if (undescribed()) return missingDescription();
      group = name;
      groupHasPrograms = false;
      continue;
    }

    if (line.front() == '>') {
      if (result.programs.empty()) return fail("description before the first program header");
      Program& program = result.programs.back();
      if (!program.description.empty())
        return fail(cat("program ", quoted(program.name), " described twice"));
      const std::string_view description = trim(line.substr(1));
      if (description.empty()) return fail("empty description");
      // A description longer than kMaxDescriptionLength characters is rejected; one at the limit
      // passes.
      if (description.size() > static_cast<size_t>(kMaxDescriptionLength))
        return fail(
            cat("description longer than ", std::to_string(kMaxDescriptionLength), " characters"));
      program.description = description;
      continue;
    }

    if (line.front() == '[') {
      int number = -1;
      std::string_view name;
      if (!parseHeader(line, number, name))
        return fail(cat("unknown program header ", quoted(line)));
      const int expected = static_cast<int>(result.programs.size());
      // The count check comes before the order check, so any header after the last allowed program
      // fails as too many, whatever its number.
      if (expected == kPrograms)
        return fail(cat("more than ", std::to_string(kPrograms), " programs"));
      // Numbers run from 00 upwards without gaps: after three programs the next header must be
      // [03].
      if (number != expected) {
        char want[8];
        std::snprintf(want, sizeof(want), "%02d", expected);
        return fail(cat("program ", quoted(line.substr(0, line.find(']') + 1)),
                        " out of order, expected [", want, "]"));
      }
      if (name.empty()) return fail("program without a name");
      if (group.empty()) return fail("program before the first group heading \"== Name ==\"");
      if (undescribed()) return missingDescription();
      if (name.size() > static_cast<size_t>(kMaxNameLength))
        return fail(cat("program name ", quoted(name), " is longer than ",
                        std::to_string(kMaxNameLength), " characters"));
      // setHere is reset with each new program, so every program may set each parameter at most
      // once.
      result.programs.push_back({std::string(name), defaults(), group, {}});
      groupHasPrograms = true;
      headerLine = lineNumber;
      setHere.fill(false);
      continue;
    }

    // The line is split at the first '=', and both sides are trimmed, so "Cutoff = 0.5" gives the
    // title Cutoff and the value 0.5.
    const auto equals = line.find('=');
    if (equals == std::string_view::npos)
      return fail(cat("expected \"Parameter Name = value\", got ", quoted(line)));
    if (result.programs.empty()) return fail("setting before the first program header");
    const std::string title(trim(line.substr(0, equals)));
    const std::string_view valueText = trim(line.substr(equals + 1));
    // Titles are matched by findParameter; an unknown title stops the parse.
    const int index = findParameter(title.c_str());
    if (index < 0) return fail(cat("unknown parameter ", quoted(title)));
    if (setHere[index]) return fail(cat(quoted(title), " set twice in one program"));
    std::string why;
    const auto value = parseValue(table[index], valueText, why);
    if (!value) return fail(cat(quoted(title), " = ", quoted(valueText), ": ", why));
    result.programs.back().values[index] = *value;
    setHere[index] = true;
  }

  // After the last line, there must be exactly kPrograms programs, the last one must be described,
  // and its group must hold a program. Errors here report the final line number.
  if (result.programs.size() != static_cast<size_t>(kPrograms))
    return fail(cat(std::to_string(result.programs.size()), " programs, the bank holds ",
                    std::to_string(kPrograms)));
  if (undescribed()) return missingDescription();
  if (!groupHasPrograms) return fail(cat("group ", quoted(group), " holds no programs"));
  return result;
}

} // namespace factory
