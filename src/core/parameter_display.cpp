/*
 * Converts parameter values into the texts hosts show and reads those texts back. formatDisplay
 * dispatches on ParamDisplay to writers that apply the engine's own laws from parameter_laws, EG
 * and pitch. parseDisplay inverts each one: directly where the law has a closed inverse, and by
 * bisection where the shown value only rises. It then clamps into the parameter's range. The range
 * min..max matters to Percent, to the numeric fallback of NoteName and to that final clamp.
 */
#include "core/parameter_display.h"

#include "core/note_name.h"
#include "core/parameter_laws.h"
#include "dsp/constants.h"
#include "dsp/eg.h"
#include "dsp/pitch.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace {
// Buffer lengths handed to BoundedString for each kind of text.
constexpr int kDBLimit = 8;
constexpr int kFrequencyLimit = 16;
constexpr int kFreqModLimit = 8;
constexpr int kPanLimit = 8;
constexpr int kNumberLimit = 16;
// A knob at 0..1 spans pitch indices 0..kPitchIndexCount.
constexpr double kCutoffScale = dsp::kPitchIndexCount;
constexpr double kDecibelsPerLog = 20.0;
constexpr double kPercent = 100.0;
constexpr const char* kMinusInfinity = "-oo";

// The pitch index a cutoff knob value shows.
int cutoffIndex(double value) {
  // Rounds to the nearest index: 0.5 maps to floor(0.5·N + 0.5).
  return static_cast<int>(std::floor(value * kCutoffScale + 0.5));
}

// The number at the start of a text, after spaces; a unit or anything else
// may follow it.
bool leadingNumber(const char* text, double& number) {
  char* end = nullptr;
  // end == text means no digits were read. isfinite rejects "inf", "nan" and numbers that overflow
  // to infinity.
  number = std::strtod(text, &end);
  return end != text && std::isfinite(number);
}

const char* skipSpaces(const char* text) {
  while (std::isspace(static_cast<unsigned char>(*text))) ++text;
  return text;
}

// True when the text is the word, spaces aside, with the unit after it
// where one is given and the text carries it: hosts send back the texts
// they were given, label included.
bool sameWord(const char* text, const char* word, const char* unit = nullptr) {
  // The word match ignores case, so " on ", "OFF" and "-oo dB" all match.
  text = skipSpaces(text);
  const std::size_t n = std::strlen(word);
  if (strncasecmp(text, word, n) != 0) return false;
  text = skipSpaces(text + n);
  if (unit && *unit && strncasecmp(text, unit, std::strlen(unit)) == 0)
    text = skipSpaces(text + std::strlen(unit));
  return *text == '\0';
}

// The smallest knob value in 0..1 whose display reaches `wanted`, for a
// display that rises with the value.
template <class Shown>
double risingInverse(Shown shown, double wanted) {
  double low = 0.0, high = 1.0;
  if (shown(low) >= wanted) return low;
  if (shown(high) <= wanted) return high;
  // Sixty halvings narrow the interval below what a double near 1 can resolve. Returning high
  // keeps shown(result) at or above wanted.
  for (int i = 0; i < 60; ++i) {
    const double middle = 0.5 * (low + high);
    (shown(middle) < wanted ? low : high) = middle;
  }
  return high;
}

// Seconds with the decimals that still mean something at that length.
void formatSeconds(double seconds, qm::BoundedString& out) {
  // Under 1 s this gives "0.250", under 10 s "2.50", and from 10 s "12.5".
  const int decimals = seconds < 1.0 ? 3 : seconds < 10.0 ? 2 : 1;
  out.SetFormatted(kNumberLimit, "%.*f", decimals, seconds);
}

void formatNumber(double number, int decimals, qm::BoundedString& out) {
  // With 2 decimals, −0.004 falls below 0.005 and prints as "0.00".
  if (std::abs(number) < 0.5 * std::pow(10.0, -decimals)) number = 0.0; // no "-0.00"
  out.SetFormatted(kNumberLimit, "%.*f", decimals, number);
}

double proportion(double value, double min, double max) {
  // An empty or reversed range maps to 0.
  return max > min ? (value - min) / (max - min) : 0.0;
}
} // namespace

void setDisplayTextForDB(double value, qm::BoundedString& out) {
  // A gain of 0.5 prints as "-6.0".
  if (value <= 0.0)
    out.Set(kMinusInfinity, kDBLimit);
  else
    out.SetFormatted(kDBLimit, "%.1f", kDecibelsPerLog * std::log10(value));
}

void setDisplayTextForFrequency(double value, qm::BoundedString& out) {
  // Whole Hz of the rounded pitch index, truncated by the int cast.
  out.SetFormatted(kFrequencyLimit, "%d", static_cast<int>(pitch::convert2Hz(cutoffIndex(value))));
}

void setDisplayTextForFreqMod(double value, qm::BoundedString& out) {
  out.SetFormatted(kFreqModLimit, "%.2f", value / laws::kUnitsPerOctave);
}

void setDisplayTextForPan(double value, qm::BoundedString& out) {
  // A value of 0.25 prints as "75:25".
  out.SetFormatted(kPanLimit, "%.0f:%.0f", kPercent - kPercent * value, kPercent * value);
}

const char* unitLabel(ParamUnit unit) {
  switch (unit) {
  case ParamUnit::Hertz:
    return "Hz";
  case ParamUnit::Decibels:
    return "dB";
  case ParamUnit::Seconds:
    return "s";
  case ParamUnit::Percent:
    return "%";
  case ParamUnit::Octaves:
    return "oct";
  case ParamUnit::Semitones:
    return "semitones";
  // Note names and the self-describing texts take no label.
  case ParamUnit::MidiNote:
  case ParamUnit::None:
    break;
  }
  return "";
}

bool showsStoredValue(ParamDisplay display) {
  return display == ParamDisplay::Plain || display == ParamDisplay::NoteName;
}

void formatDisplay(ParamDisplay display, double value, double min, double max,
                   qm::BoundedString& out) {
  switch (display) {
  case ParamDisplay::Decibels:
    return setDisplayTextForDB(value, out);
  case ParamDisplay::Frequency:
    return setDisplayTextForFrequency(value, out);
  case ParamDisplay::FreqMod:
    return setDisplayTextForFreqMod(value, out);
  case ParamDisplay::Pan:
    return setDisplayTextForPan(value, out);
  case ParamDisplay::Percent:
    // Percent of the range, so an ensemble amount of 0.03 in 0..0.1 shows as 30.
    return formatNumber(kPercent * proportion(value, min, max), 0, out);
  case ParamDisplay::EnvelopeTime:
    return formatSeconds(EG::segmentSeconds(value), out);
  case ParamDisplay::KeyTrack:
    return formatNumber(kPercent * laws::keyTrack(value) / laws::kFullKeyTrack, 0, out);
  case ParamDisplay::VibratoDepth:
    return formatNumber(laws::kVibIntensitySemitones * value, 2, out);
  case ParamDisplay::WheelDepth:
    return formatNumber(laws::kWheelVibSemitones * value, 2, out);
  case ParamDisplay::SectionDetune:
    return formatNumber(
        laws::detuneLaw(value) * laws::kSectionDetuneRange / laws::kUnitsPerSemitone, 2, out);
  case ParamDisplay::BowingTone:
    return formatNumber(laws::bowingToneHz(value), 0, out);
  case ParamDisplay::Switch:
    // The threshold 0.5 matches how the value is read as a switch.
    return out.Set(value >= 0.5 ? "On" : "Off");
  case ParamDisplay::NoteName:
    // Truncates the value to a key; keys outside 0..127 read "Off".
    return out.Set(notes::noteName(static_cast<int>(value)).c_str());
  case ParamDisplay::Plain:
    break;
  }
  // Plain: two decimals.
  formatNumber(value, 2, out);
}

bool parseDisplay(ParamDisplay display, const char* text, double min, double max, double& value) {
  if (!text) return false;
  // Only the words On and Off are read, in any case; a number is not accepted.
  if (display == ParamDisplay::Switch) {
    if (sameWord(text, "On"))
      value = 1.0;
    else if (sameWord(text, "Off"))
      value = 0.0;
    else
      return false;
    return true;
  }
  if (display == ParamDisplay::NoteName) {
    // Trims both ends because parseNoteName rejects anything after the octave.
    std::string_view name = text;
    while (!name.empty() && std::isspace(static_cast<unsigned char>(name.front())))
      name.remove_prefix(1);
    while (!name.empty() && std::isspace(static_cast<unsigned char>(name.back())))
      name.remove_suffix(1);
    if (const notes::ParsedNote note = notes::parseNoteName(name)) {
      value = note.key;
      return true;
    }
    // A key's number, as hosts that show the bare value send it back.
    double number = 0.0;
    // "60" gives key 60, and "60.4" rounds to 60; the number must lie within min..max.
    if (!leadingNumber(text, number) || number < min || number > max) return false;
    value = std::round(number);
    return true;
  }
  // "-oo", with or without "dB", is gain 0; strtod could not read it.
  if (display == ParamDisplay::Decibels &&
      sameWord(text, kMinusInfinity, unitLabel(ParamUnit::Decibels))) {
    value = 0.0;
    return true;
  }
  double number = 0.0;
  // "75:25" gives 0.25 and "30" gives 0.3. The part left of the colon only has to be a number. Pan
  // returns before the final range clamp.
  if (display == ParamDisplay::Pan) {
    // "75:25" is left:right; a lone number is the right side's share.
    char* end = nullptr;
    const double left = std::strtod(text, &end);
    if (end == text || !std::isfinite(left)) return false;
    if (*end == ':') {
      const char* rightText = end + 1;
      if (!leadingNumber(rightText, number)) return false;
    } else {
      number = left;
    }
    value = std::clamp(number / kPercent, 0.0, 1.0);
    return true;
  }
  // Any unit text after the number is ignored.
  if (!leadingNumber(text, number)) return false;
  switch (display) {
  case ParamDisplay::Decibels:
    // "-6" gives 10^(−0.3), about 0.501.
    value = std::pow(10.0, number / kDecibelsPerLog);
    break;
  case ParamDisplay::Frequency: {
    // The bisection finds the smallest knob whose truncated index reaches the wanted Hz; the
    // result then snaps onto the index grid.
    const int index = static_cast<int>(
        risingInverse(
            [](double x) { return pitch::convert2Hz(static_cast<int>(x * kCutoffScale)); },
            number) *
        kCutoffScale);
    value = index / kCutoffScale;
    break;
  }
  case ParamDisplay::FreqMod:
    value = number * laws::kUnitsPerOctave;
    break;
  case ParamDisplay::Percent:
    // The inverse of proportion: 30 in 0..0.1 gives 0.03.
    value = min + number / kPercent * (max - min);
    break;
  case ParamDisplay::EnvelopeTime:
    value = risingInverse([](double x) { return EG::segmentSeconds(x); }, number);
    break;
  case ParamDisplay::KeyTrack: {
    // The nearest of the five tracking steps wins; on a tie the lower step wins.
    const double wanted = number / kPercent * laws::kFullKeyTrack;
    int nearest = 0;
    for (int i = 1; i <= laws::kKeyTrackLast; ++i) {
      if (std::abs(laws::kKeyTrackSteps[i] - wanted) <
          std::abs(laws::kKeyTrackSteps[nearest] - wanted))
        nearest = i;
    }
    value = nearest;
    break;
  }
  case ParamDisplay::VibratoDepth:
    value = number / laws::kVibIntensitySemitones;
    break;
  case ParamDisplay::WheelDepth:
    value = number / laws::kWheelVibSemitones;
    break;
  case ParamDisplay::SectionDetune: {
    // The signed square root inverts detuneLaw's v·|v|.
    const double law = number * laws::kUnitsPerSemitone / laws::kSectionDetuneRange;
    value = std::copysign(std::sqrt(std::abs(law)), law);
    break;
  }
  case ParamDisplay::BowingTone:
    // 1800 Hz gives sqrt(1200/2400), about 0.707; anything at or below 600 Hz gives 0.
    value = std::sqrt(std::max(number - laws::kBowingToneLowHz, 0.0) / laws::kBowingToneSpanHz);
    break;
  case ParamDisplay::Plain:
  case ParamDisplay::Pan:
  case ParamDisplay::Switch:
  case ParamDisplay::NoteName:
    value = number;
    break;
  }
  // A NaN passes std::clamp unchanged and is rejected by isfinite.
  value = std::clamp(value, std::min(min, max), std::max(min, max));
  return std::isfinite(value);
}
