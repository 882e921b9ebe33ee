/*
 * Opens the instrument plug-in for offline rendering and drives it. Session::open loads the
 * bundle, arranges stereo outputs, activates buses and sets up processing; the parameter and
 * program calls then change the instrument's state, and render turns a Score into audio handed to
 * a sink. Typed values pass through normalizedFromText, which tries step displays, the plug-in's
 * own parsing, a bisection of the display and finally plain values, and otherwise builds a refusal
 * naming what is accepted. Values set before rendering wait in initialChanges_ and are delivered
 * at offset 0 of the first block. Bank building reads the plug-in's state back for each program
 * and restores the state it began with.
 */
#include "render/session.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <map>
#include <optional>

#include "core/note_name.h"
#include "framework/host_link.h"
#include "host/block_processor.h"
#include "pluginterfaces/vst/ivstmidicontrollers.h"
#include "pluginterfaces/vst/vstspeaker.h"
#include "render/block_plan.h"
#include "render/note_list.h"
#include "render/parameter_units.h"

namespace render {

using namespace Steinberg;
using namespace Steinberg::Vst;
using vst3host::ParameterDescription;
using vst3host::Result;
using vst3host::Status;

namespace {

constexpr const char* kBundleName = "Halvora.vst3";
constexpr ParamID kProgramParameter = qm::kProgramParamIdx;
// IDs from here up are left out of instrumentParameter's lookup and instrumentParameters, and
// listed by parameterListing only when it is asked for all.
constexpr ParamID kFirstHostOnlyParameter = 65536; // bypass, program, controllers
constexpr int kBusCount = 4;
// Index c of controllerQueue is controller number c, so 128 and 129 line up with kChannelPressure
// and kPitchBend.
constexpr int kControllers = 130; // CC 0..127, channel pressure, pitch bend
constexpr int kListedSteps = 16;  // a refusal lists the settings of at most this many steps

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string trim(const std::string& s) {
  const auto first = s.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  // The length runs from the first to the last kept character, so "  ab " gives first 2, last 3
  // and "ab".
  return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

// The number a text starts with and what follows it, trimmed.
bool leadingNumber(const std::string& text, double& value, std::string& rest) {
  const char* begin = text.c_str();
  char* end = nullptr;
  // strtod skips leading whitespace and also accepts forms such as "1e3"; end == begin means no
  // number. isfinite rejects the "inf" and "nan" that strtod would accept.
  value = std::strtod(begin, &end);
  if (end == begin || !std::isfinite(value)) return false;
  // The rest is lowered so unit words compare without regard to case.
  rest = lower(trim(std::string(end)));
  return true;
}

bool wholeNumber(const std::string& text, double& value) {
  std::string rest;
  return leadingNumber(text, value, rest) && rest.empty();
}

// Does `typed` name the same value as the plug-in's display `shown`? Numbers
// match to the display's own precision ("-6" is "-6.0").
bool sameDisplay(const std::string& typed, const std::string& shown) {
  // Texts such as names match here first; the numeric comparison below only runs when both sides
  // start with a number.
  if (lower(trim(typed)) == lower(trim(shown))) return true;
  double a = 0, b = 0;
  std::string restA, restB;
  if (!leadingNumber(typed, a, restA) || !leadingNumber(shown, b, restB)) return false;
  // A typed number without a suffix matches whatever suffix the display has; a typed suffix must
  // equal the display's.
  if (!restA.empty() && restA != restB) return false;
  const auto dot = shown.find('.');
  int decimals = 0;
  // The tolerance is half the last shown digit. For "-6.0", decimals is 1 and the bound 0.05, so
  // "-6.04" matches and "-6.06" does not.
  if (dot != std::string::npos) {
    while (dot + 1 + static_cast<std::size_t>(decimals) < shown.size() &&
           std::isdigit(
               static_cast<unsigned char>(shown[dot + 1 + static_cast<std::size_t>(decimals)]))) {
      ++decimals;
    }
  }
  return std::fabs(a - b) <= 0.5 * std::pow(10.0, -decimals) + 1e-9;
}

// A display of a fine step ("0.000000" for a step of 1/240 dB) with two
// decimals, as a reader wants it; other texts as they are.
std::string compactNumber(const std::string& text) {
  constexpr std::size_t kLongestDecimals = 3;
  const auto dot = text.find('.');
  double value = 0.0;
  // Only texts with more than three decimals that are wholly a number are shortened: "0.000000"
  // becomes "0.00", while "1.25" and "-oo" stay as they are.
  if (dot == std::string::npos || text.size() - dot - 1 <= kLongestDecimals ||
      !wholeNumber(text, value)) {
    return text;
  }
  char compact[32];
  std::snprintf(compact, sizeof compact, "%.2f", value);
  return compact;
}

// A typographic minus sign (U+2212), as copied from a document, read as "-".
std::string withAsciiMinus(const std::string& text) {
  static const std::string kMinusSign = "\xE2\x88\x92";
  std::string out = text;
  for (auto at = out.find(kMinusSign); at != std::string::npos; at = out.find(kMinusSign, at)) {
    out.replace(at, kMinusSign.size(), "-");
  }
  return out;
}

// The number a display shows; "-oo" (silence) counts as minus infinity.
std::optional<double> shownNumber(const std::string& shown) {
  double value = 0.0;
  std::string rest;
  if (leadingNumber(shown, value, rest)) return value;
  if (trim(shown) == "-oo") return -std::numeric_limits<double>::infinity();
  return std::nullopt;
}

std::string formatNumber(double v) {
  char text[32];
  // %g keeps up to six significant digits, so 20000 prints as "20000" and 0.5 as "0.5".
  std::snprintf(text, sizeof text, "%g", v);
  return text;
}

// Letters to add, drop or change to turn one text into the other, ignoring case.
std::size_t editDistance(const std::string& a, const std::string& b) {
  const std::string x = lower(a), y = lower(b);
  std::vector<std::size_t> row(y.size() + 1);
  for (std::size_t j = 0; j <= y.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= x.size(); ++i) {
    // A single row of the edit table is kept. `diagonal` carries the previous row's value at j-1
    // before it is overwritten. "volme" against "volume" gives 1.
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= y.size(); ++j) {
      const std::size_t above = row[j];
      // Deleting, inserting or substituting one letter, whichever is cheapest.
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (x[i - 1] == y[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[y.size()];
}

// " (did you mean ...?)" for a mistyped name: the nearest candidate when it
// is a slip of a few letters, else those holding every word typed.
std::string didYouMean(const std::string& typed, const std::vector<std::string>& candidates) {
  const std::string* nearest = nullptr;
  std::size_t best = std::string::npos;
  for (const std::string& c : candidates) {
    const std::size_t d = editDistance(typed, c);
    if (d < best) {
      best = d;
      nearest = &c;
    }
  }
  // The allowance is a quarter of the candidate's length, at least 2: a 12-letter title tolerates
  // 3 slips, and "Cutoff" tolerates 2.
  if (nearest && best <= std::max<std::size_t>(2, nearest->size() / 4)) {
    return " (did you mean \"" + *nearest + "\"?)";
  }
  std::vector<std::string> words;
  std::size_t at = 0;
  const std::string t = lower(typed);
  // Splits on single spaces. Runs of spaces give empty pieces, which are skipped, and `at` steps
  // past each space.
  while (at < t.size()) {
    const std::size_t end = std::min(t.find(' ', at), t.size());
    if (end > at) words.push_back(t.substr(at, end - at));
    at = end + 1;
  }
  std::vector<std::string> holding;
  for (const std::string& c : candidates) {
    const std::string l = lower(c);
    // Typed text that is all spaces has no words, and so is held by no candidate.
    if (!words.empty() && std::all_of(words.begin(), words.end(), [&](const std::string& w) {
          return l.find(w) != std::string::npos;
        })) {
      holding.push_back(c);
    }
  }
  // More than four holders is too vague to suggest, so no hint is given.
  if (holding.empty() || holding.size() > 4) return {};
  std::string text = " (did you mean ";
  for (std::size_t i = 0; i < holding.size(); ++i) {
    // Joins as "a", "a or b", "a, b or c".
    if (i > 0) text += i + 1 == holding.size() ? " or " : ", ";
    text += "\"" + holding[i] + "\"";
  }
  return text + "?)";
}

// Splits "-6 dB" or "-6dB" into the text before the unit word, when the text
// ends in one of `words` (any case) and something other than a letter comes
// before it.
std::optional<std::string> withoutUnit(const std::string& text,
                                       const std::vector<std::string>& words) {
  const std::string l = lower(text);
  for (const std::string& word : words) {
    const std::string w = lower(word);
    // The text must be longer than the unit word, so a bare unit with no number before it is not
    // split.
    if (l.size() <= w.size() || l.compare(l.size() - w.size(), w.size(), w) != 0) continue;
    const char before = l[l.size() - w.size() - 1];
    // A letter before the word means it ends a longer word: with "hz" among the words, "1 khz" is
    // not split into "1 k" and "hz".
    if (std::isalpha(static_cast<unsigned char>(before))) continue;
    // The cut is made on the original text, so the number keeps its case.
    return trim(text.substr(0, text.size() - w.size()));
  }
  return std::nullopt;
}

} // namespace

// Looks beside the running executable, then in ~/.vst3, then in two system folders; the first
// existing bundle wins, and otherwise the message lists every folder searched.
Result<std::string> defaultPluginPath() {
  namespace fs = std::filesystem;
  std::vector<fs::path> places;
  std::error_code error;
  const auto self = fs::read_symlink("/proc/self/exe", error);
  if (!error) places.push_back(self.parent_path());
  // A HOME that is empty or not an absolute path is skipped.
  if (const char* home = std::getenv("HOME"); home && *home == '/') {
    places.push_back(fs::path(home) / ".vst3");
  }
  places.push_back("/usr/local/lib/vst3");
  places.push_back("/usr/lib/vst3");
  std::string searched;
  for (const fs::path& place : places) {
    const fs::path bundle = place / kBundleName;
    if (fs::exists(bundle, error)) return bundle.string();
    searched += (searched.empty() ? "" : ", ") + place.string();
  }
  return Status::fail(std::string("no ") + kBundleName + " in " + searched +
                      "; give the bundle with --plugin");
}

// Order matters here: the bus arrangement and activation come before setupProcessing, which comes
// before setActive. The session ends active but not processing; render switches processing on and
// off around each run.
Result<std::unique_ptr<Session>> Session::open(const std::string& pluginPath,
                                               const RenderOptions& options) {
  std::error_code error;
  if (!std::filesystem::exists(pluginPath, error)) {
    return Status::fail("plug-in " + pluginPath + " does not exist");
  }
  std::unique_ptr<Session> session(new Session());
  session->options_ = options;
  auto loaded = vst3host::Instance::load(pluginPath);
  if (!loaded) return Status::fail("cannot load plug-in " + pluginPath + ": " + loaded.message());
  session->instance_ = std::move(*loaded);
  vst3host::Instance& instance = *session->instance_;

  // With allBuses, four stereo outputs are asked for; otherwise only the first.
  const int buses = options.allBuses ? kBusCount : 1;
  if (Status s = instance.setBusArrangements(
          {},
          std::vector<SpeakerArrangement>(static_cast<std::size_t>(buses), SpeakerArr::kStereo));
      !s) {
    return Status::fail("the plug-in refuses " + std::to_string(buses) +
                        " stereo outputs: " + s.message());
  }
  for (int b = 0; b < buses; ++b) {
    if (Status s = instance.activateBus(kAudio, kOutput, b, true); !s) return s;
  }
  // The event input is activated only when the plug-in declares one.
  if (!instance.buses(kEvent, kInput).empty()) {
    if (Status s = instance.activateBus(kEvent, kInput, 0, true); !s) return s;
  }

  vst3host::ProcessSettings settings;
  settings.sampleSize = options.doublePrecision ? kSample64 : kSample32;
  settings.sampleRate = options.sampleRate;
  settings.maxBlockSize = options.blockSize;
  settings.mode = kOffline;
  if (!instance.canProcessSampleSize(settings.sampleSize)) {
    return Status::fail(std::string("the plug-in cannot process ") +
                        (options.doublePrecision ? "64" : "32") + "-bit samples");
  }
  if (Status s = instance.setupProcessing(settings); !s) return s;
  if (Status s = instance.setActive(true); !s) return s;
  return session;
}

std::vector<std::string> Session::busNames() const {
  // The first four outputs carry fixed names whatever the plug-in calls them; any further output
  // keeps the plug-in's own name.
  static const char* const kNames[kBusCount] = {"Total", "Synth", "Brass", "Strings"};
  std::vector<std::string> names;
  const auto buses = instance_->buses(kAudio, kOutput);
  for (std::size_t b = 0; b < buses.size(); ++b) {
    names.push_back(b < kBusCount ? kNames[b] : buses[b].name);
  }
  return names;
}

int Session::programCount() const {
  const auto lists = instance_->programLists();
  // Only the first program list counts, both here and in findProgram's match.
  return lists.empty() ? 0 : lists[0].programCount;
}

Status Session::selectProgram(int index) {
  const int count = programCount();
  if (index < 0 || index >= count) {
    return Status::fail("program " + std::to_string(index) + " does not exist (0.." +
                        std::to_string(count - 1) + ")");
  }
  // The index becomes the program parameter's normalized value. Unlike setParameter, the change is
  // not queued in initialChanges_.
  return instance_->setNormalized(kProgramParameter,
                                  instance_->toNormalized(kProgramParameter, index));
}

// Matching ignores case and looks only in the first list; the suggestions gather names from every
// list.
Result<int> Session::findProgram(const std::string& name) const {
  const auto lists = instance_->programLists();
  if (!lists.empty()) {
    for (int i = 0; i < lists[0].programCount; ++i) {
      auto found = instance_->programName(lists[0].id, i);
      if (found && lower(*found) == lower(name)) return i;
    }
  }
  std::vector<std::string> names;
  for (const auto& list : lists) {
    for (int i = 0; i < list.programCount; ++i) {
      if (auto found = instance_->programName(list.id, i)) names.push_back(*found);
    }
  }
  return Status::fail("no program is named \"" + name + "\"" + didYouMean(name, names) +
                      " (--list-programs lists them)");
}

Status Session::applyProgram(const ProgramData& program) {
  if (!program.initialised) return Status::fail("the program holds no settings");
  if (!program.stateChunk.empty()) {
    // The copy leaves the caller's program unchanged, and the chunk it hands over is followed by
    // one extra word.
    std::vector<std::uint8_t> state = program.stateChunk;
    state.insert(state.end(), 4, 0); // the bypass word: off
    if (Status s = instance_->setState(state); !s) {
      return Status::fail("the plug-in refuses the program's settings: " + s.message());
    }
    return Status::ok();
  }
  // Parameter-list values run from parameter 0, so value i goes to ID i. Each is also queued so
  // the render repeats it at offset 0.
  for (std::size_t i = 0; i < program.normalized.size(); ++i) {
    const auto id = static_cast<ParamID>(i);
    if (Status s = instance_->setNormalized(id, program.normalized[i]); !s) return s;
    initialChanges_.emplace_back(id, program.normalized[i]);
  }
  return Status::ok();
}

// Titles are matched as typed, else without regard to case or surrounding spaces.
Result<ParameterDescription> Session::instrumentParameter(const std::string& typed) const {
  // Exact lookup comes first, then a case-blind scan. A host-only parameter found either way is
  // still reported as unknown.
  const std::string title = trim(typed);
  auto found = instance_->findParameter(title);
  if (!found) {
    for (ParameterDescription& p : instance_->parameters()) {
      if (lower(p.title) == lower(title)) {
        found = std::move(p);
        break;
      }
    }
  }
  if (!found || found->id >= kFirstHostOnlyParameter) {
    std::vector<std::string> titles;
    for (const ParameterDescription& p : instrumentParameters()) titles.push_back(p.title);
    std::string hint = didYouMean(title, titles);
    if (hint.empty()) hint = " (see --list-params)";
    return Status::fail("unknown parameter \"" + title + "\"" + hint);
  }
  return found;
}

std::vector<ParameterDescription> Session::instrumentParameters() const {
  std::vector<ParameterDescription> own;
  for (ParameterDescription& p : instance_->parameters()) {
    if (p.id < kFirstHostOnlyParameter) own.push_back(std::move(p));
  }
  return own;
}

Result<double> Session::normalizedFromText(const ParameterDescription& p,
                                           const std::string& typed) const {
  std::string text = trim(withAsciiMinus(typed));
  // A parameter whose plain value falls as the knob rises gives lo > hi, so least and most put the
  // range in order before any bounds check.
  const double lo = instance_->toPlain(p.id, 0.0);
  const double hi = instance_->toPlain(p.id, 1.0);
  const double least = std::min(lo, hi), most = std::max(lo, hi);
  const auto fromPlain = [&](double plain) -> std::optional<double> {
    if (plain < least - 1e-9 || plain > most + 1e-9) return std::nullopt;
    return std::clamp(instance_->toNormalized(p.id, plain), 0.0, 1.0);
  };

  // "C3" for a key.
  if (showsNote(p.title)) {
    // A note out of range is refused at once; other text that is not a note falls through to the
    // readings below, as does a note outside least..most.
    auto note = parseNoteName(text);
    if (note) {
      if (auto n = fromPlain(*note)) return *n;
    } else if (notes::parseNoteName(text).error == notes::NoteNameError::outOfRange) {
      return Status::fail("\"" + p.title + "\": " + note.message());
    }
  }
  // "-6 dB", "880 Hz", "2 oct": the number is what the display shows.
  const std::string unit = trim(p.units);
  bool displayNumber = false;
  // Text ending in this parameter's unit loses the unit and counts as a display number, which
  // later keeps it from being read as a plain value. Text ending in any other known unit is
  // refused.
  if (auto bare = withoutUnit(text, unitWords(unit))) {
    text = *bare;
    displayNumber = true;
  } else {
    for (const std::string& other : knownUnits()) {
      if (withoutUnit(text, unitWords(other))) {
        return Status::fail("\"" + p.title + "\" is " +
                            (unit.empty() ? std::string("without a unit") : "in " + unit) +
                            ", not " + other + " (\"" + trim(typed) + "\")");
      }
    }
  }

  // A bare number means what the panel shows where it can show it ("4" is
  // the footage 4', "0" on a level is 0 dB), else the plain value.
  double plain = 0.0;
  const bool bareNumber = wholeNumber(text, plain);
  bool numberedSteps = false; // every step shows a number ("2", "4"; "16'")
  if (p.stepCount > 0) {
    numberedSteps = true;
    // Steps sit at step / stepCount, so 3 steps give 0, 1/3, 2/3 and 1. The first step whose
    // display equals the text, or whose shown number equals a bare number, wins. Any step without
    // a number clears numberedSteps.
    for (int32 step = 0; step <= p.stepCount; ++step) {
      const double n = static_cast<double>(step) / p.stepCount;
      auto shown = display(p, n);
      if (shown && lower(trim(*shown)) == lower(text)) return n;
      const std::optional<double> number = shown ? shownNumber(*shown) : std::nullopt;
      if (!number) numberedSteps = false;
      if (bareNumber && number && *number == plain) return n;
    }
  }
  // The plug-in's parse is accepted only inside 0..1 and only when its display reads back as the
  // typed text, to the display's precision.
  if (auto n = instance_->textToValue(p.id, text); n && *n >= 0.0 && *n <= 1.0) {
    if (auto shown = display(p, *n); shown && sameDisplay(text, *shown)) {
      return *n;
    }
  }
  if (auto n = searchDisplay(p, text)) return *n;
  // Steps that show numbers take only those: an index would read as another.
  if (!displayNumber && bareNumber && !numberedSteps) {
    if (auto n = fromPlain(plain)) return *n;
  }

  // Up to 16 steps, the refusal lists each step's display: with numbered steps only the list,
  // otherwise the plain range followed by " or" and the list.
  const bool listed = p.stepCount > 0 && p.stepCount <= kListedSteps;
  std::string accepted =
      listed && numberedSteps ? std::string() : formatNumber(least) + ".." + formatNumber(most);
  std::vector<std::string> texts;
  if (listed) {
    accepted += numberedSteps ? "one of" : " or";
    for (int32 step = 0; step <= p.stepCount; ++step) {
      auto shown = display(p, static_cast<double>(step) / p.stepCount);
      if (shown) {
        accepted += " \"" + *shown + "\"";
        texts.push_back(*shown);
      }
    }
  } else if (p.stepCount == 0) {
    // For continuous parameters the end displays are offered when neither equals its plain bound
    // as printed.
    auto first = display(p, 0.0), last = display(p, 1.0);
    if (first && last && *first != formatNumber(least) && *last != formatNumber(most)) {
      accepted += ", or a display from \"" + *first + "\" to \"" + *last + "\"";
      if (!unit.empty()) accepted += " " + unit;
    }
  }
  if (showsNote(p.title)) accepted += ", or a note name such as C3";
  double number = 0.0;
  std::string rest;
  // Three refusals: text not starting with a number, with hints drawn from the step displays; a
  // number followed by a word; and a bare number out of range.
  if (!leadingNumber(text, number, rest)) {
    return Status::fail("\"" + p.title + "\" has no setting \"" + trim(typed) + "\"" +
                        didYouMean(text, texts) + "; it takes " + accepted);
  }
  if (!rest.empty()) {
    // The word is the tail of the text as typed, as long as the trimmed rest: "5 ms" gives "ms".
    const std::string word = text.substr(text.size() - std::min(rest.size(), text.size()));
    return Status::fail("\"" + p.title + "\" does not take \"" + word + "\" (\"" + trim(typed) +
                        "\"): it takes " + accepted +
                        (unit.empty() ? std::string(", without a unit") : ", in " + unit));
  }
  return Status::fail("value \"" + trim(typed) + "\" is out of range for \"" + p.title + "\" (" +
                      accepted + ")");
}

// Strips the parameter's unit from the display: with units "dB", "-6.0 dB" becomes "-6.0". Empty
// units leave just a space, so size > 1 skips them.
Result<std::string> Session::display(const ParameterDescription& p, double normalized) const {
  auto text = instance_->valueToText(p.id, normalized);
  if (!text) return text;
  const std::string unit = " " + trim(p.units);
  if (unit.size() > 1 && text->ends_with(unit)) text->resize(text->size() - unit.size());
  return text;
}

// Continuous parameters whose display the plug-in cannot parse back (decibels,
// for one) are searched: the display is monotonic in the knob position, so the
// positions where it reaches and passes the typed number bracket the value.
std::optional<double> Session::searchDisplay(const ParameterDescription& p,
                                             const std::string& text) const {
  double wanted = 0.0;
  std::string rest;
  // Only continuous parameters and text that starts with a number are searched.
  if (p.stepCount != 0 || !leadingNumber(text, wanted, rest)) return std::nullopt;
  auto numberAt = [&](double n) -> std::optional<double> {
    auto shown = display(p, n);
    return shown ? shownNumber(*shown) : std::nullopt;
  };
  const auto atLow = numberAt(0.0), atHigh = numberAt(1.0);
  // Both ends must show numbers, and different ones, or there is no direction to search in.
  if (!atLow || !atHigh || *atLow == *atHigh) return std::nullopt;
  // The ends exactly, rather than a point just inside that shows the same.
  for (double end : {0.0, 1.0}) {
    if (auto shown = display(p, end); shown && sameDisplay(text, *shown)) {
      return end;
    }
  }
  // Multiplying by the sign turns a falling display into a rising one, so a single comparison
  // serves both.
  const double sign = *atHigh > *atLow ? 1.0 : -1.0;
  // The first position whose display is above (or at, with `inclusive`) the number.
  auto edge = [&](bool inclusive) -> std::optional<double> {
    double low = 0.0, high = 1.0;
    // Sixty halvings narrow the bracket to 2^-60, below what a double can tell apart near 1.
    for (int i = 0; i < 60; ++i) {
      const double middle = 0.5 * (low + high);
      const auto shown = numberAt(middle);
      if (!shown) return std::nullopt;
      const double a = sign * *shown, b = sign * wanted;
      if (inclusive ? a >= b : a > b) {
        high = middle;
      } else {
        low = middle;
      }
    }
    return high;
  };
  const auto first = edge(true), past = edge(false);
  if (!first || !past) return std::nullopt;
  // Midway between the first position showing the number and the first showing past it lies inside
  // the band that shows it: a band from 0.40 to 0.41 gives 0.405.
  const double n = 0.5 * (*first + *past);
  if (auto shown = display(p, n); shown && sameDisplay(text, *shown)) return n;
  return std::nullopt;
}

Status Session::setParameter(const std::string& title, const std::string& value) {
  auto parameter = instrumentParameter(title);
  if (!parameter) return parameter.status();
  auto n = normalizedFromText(*parameter, value);
  if (!n) return n.status();
  if (Status s = instance_->setNormalized(parameter->id, *n); !s) return s;
  // Queued as well, so the render sends the value to the processor at the first sample.
  initialChanges_.emplace_back(parameter->id, *n);
  return Status::ok();
}

std::vector<std::string> Session::parameterListing(bool all) const {
  std::vector<std::string> lines;
  const auto parameters = instance_->parameters();
  for (const ParameterDescription& p : parameters) {
    if (!all && p.id >= kFirstHostOnlyParameter) continue;
    const std::string unit = trim(p.units);
    const auto shown = [&](double normalized) {
      auto text = display(p, normalized);
      if (!text) return std::string("?");
      const std::string number = compactNumber(*text);
      return unit.empty() ? number : number + " " + unit;
    };
    char line[512];
    // Columns: ID, quoted title padded to 28, then default and current displays with compacted
    // numbers and the unit.
    std::snprintf(line, sizeof line, "%6u  %-28s default %-16s current %s", p.id,
                  ("\"" + p.title + "\"").c_str(), shown(p.defaultNormalized).c_str(),
                  shown(instance_->normalized(p.id)).c_str());
    lines.push_back(line);
  }
  return lines;
}

std::vector<std::string> Session::programListing() const {
  std::vector<std::string> lines;
  for (const auto& list : instance_->programLists()) {
    lines.push_back("program list " + std::to_string(list.id) + " \"" + list.name + "\"");
    for (int i = 0; i < list.programCount; ++i) {
      auto name = instance_->programName(list.id, i);
      char line[300];
      std::snprintf(line, sizeof line, "%4d  %s", i, name ? name->c_str() : "?");
      lines.push_back(line);
    }
  }
  return lines;
}

Result<ProgramData> Session::currentSound() const {
  auto state = instance_->getState();
  if (!state) return state.status();
  ProgramData sound;
  // The state is cut to its leading chunk, which drops anything after it, such as the word
  // applyProgram appends. A length of 0 means the state does not start with a chunk.
  const std::size_t length = stateChunkLength(*state, 0);
  if (length == 0) return Status::fail("the plug-in's state is not a program's settings");
  sound.stateChunk.assign(state->begin(), state->begin() + static_cast<std::ptrdiff_t>(length));
  sound.name = stateChunkName(sound.stateChunk);
  return sound;
}

int Session::currentProgram() const {
  const double plain =
      instance_->toPlain(kProgramParameter, instance_->normalized(kProgramParameter));
  // The program parameter's plain value is the program index, rounded to the nearest whole number.
  return static_cast<int>(std::lround(plain));
}

// The current slot takes the sound now set. The other slots come from `from`, with parameter-list
// programs turned into chunks by applying them and reading the state back, or, without `from`,
// from selecting each of the plug-in's programs and reading its state and name.
Result<BankData> Session::bankWithCurrentSound(const BankData* from, int current) {
  auto sound = currentSound();
  if (!sound) return sound.status();
  auto state = instance_->getState();
  if (!state) return state.status();
  // applyProgram queues values while the loop runs; this length is where initialChanges_ is cut
  // back to afterwards.
  const std::size_t changes = initialChanges_.size();
  // The plug-in holds programCount() programs; a longer bank file is cut to them.
  const int count =
      from ? std::min(static_cast<int>(from->programs.size()), programCount()) : programCount();
  BankData bank;
  // current 200 with 128 programs gives 127; with no programs the range is 0..0 and the loop adds
  // nothing.
  bank.currentProgram = std::clamp(current, 0, std::max(count - 1, 0));
  const auto lists = instance_->programLists();
  Status status = Status::ok();
  // The loop stops at the first failure, but the restore below still runs.
  for (int i = 0; i < count && status; ++i) {
    if (i == bank.currentProgram) {
      bank.programs.push_back(*sound);
      continue;
    }
    ProgramData program;
    if (from) {
      program = from->programs[static_cast<std::size_t>(i)];
      if (program.initialised && program.stateChunk.empty()) {
        // Parameter values only: let the plug-in turn them into its settings.
        status = applyProgram(program);
        auto applied = currentSound();
        if (!applied) status = applied.status();
        if (status) program.stateChunk = applied->stateChunk;
      }
    } else {
      status = selectProgram(i);
      auto selected = currentSound();
      if (!selected) status = selected.status();
      if (status) {
        program = *selected;
        auto name = lists.empty() ? Result<std::string>(Status::fail("no list"))
                                  : instance_->programName(lists[0].id, i);
        if (name) program.name = *name;
      }
    }
    bank.programs.push_back(std::move(program));
  }
  // Back to the sound as set, without the changes the loop queued.
  if (!from) {
    // Selecting programs moved the program parameter, so the current one is selected again before
    // the saved state is restored.
    if (Status s = selectProgram(bank.currentProgram); !s && status) status = s;
  }
  // The full saved state goes back, including whatever follows the chunk.
  if (Status s = instance_->setState(*state); !s && status) status = s;
  initialChanges_.resize(changes);
  if (!status) return status;
  return bank;
}

std::int32_t Session::pluginVersion() const {
  int major = 0, minor = 0, patch = 0;
  // "1.2.3" gives 10203, and "2" gives 20000 because minor and patch stay 0; text with no leading
  // number gives 0.
  if (std::sscanf(instance_->classInfo().version.c_str(), "%d.%d.%d", &major, &minor, &patch) < 1)
    return 0;
  return major * 10000 + minor * 100 + patch;
}

Result<RenderReport> Session::render(const Score& score, const BlockSink& sink,
                                     const Progress& progress) {
  vst3host::Instance& instance = *instance_;
  const double rate = options_.sampleRate;
  RenderReport report;

  // Where each controller and score parameter goes.
  std::vector<std::int64_t> controllerQueue(kControllers, -1);
  // Each controller number on event bus 0, channel 0 is mapped to the parameter the plug-in
  // assigns it; unmapped numbers stay -1.
  for (int c = 0; c < kControllers; ++c) {
    auto id = instance.midiControllerAssignment(0, 0, static_cast<CtrlNumber>(c));
    if (id) controllerQueue[static_cast<std::size_t>(c)] = *id;
  }
  std::vector<std::int64_t> parameterQueue;
  // Every score parameter title is resolved before anything is processed, so one unknown title
  // fails the render with nothing sent.
  for (const std::string& title : score.parameterTitles) {
    auto p = instrumentParameter(title);
    if (!p) return p.status();
    parameterQueue.push_back(p->id);
  }
  for (const Setting& setting : score.settings) {
    if (Status s = setParameter(setting.title, setting.value); !s) return s;
  }

  std::vector<SampleEvent> events;
  events.reserve(score.events.size());
  for (const Event& e : score.events) {
    // Seconds round to the nearest sample: 1.5 s at 48000 Hz is sample 72000.
    SampleEvent s{static_cast<std::int64_t>(std::llround(e.seconds * rate)), e, -1};
    if (e.kind == EventKind::controller) {
      s.queue = e.number >= 0 && e.number < kControllers
                    ? controllerQueue[static_cast<std::size_t>(e.number)]
                    : -1;
      // Controllers with no parameter, and program changes outside the plug-in's programs, are
      // counted as unplayable and dropped.
      if (s.queue < 0) {
        ++report.unplayableEvents;
        continue;
      }
    } else if (e.kind == EventKind::parameter) {
      // at() throws std::out_of_range for a number past parameterTitles.
      s.queue = parameterQueue.at(static_cast<std::size_t>(e.number));
    } else if (e.kind == EventKind::programChange) {
      if (e.number < 0 || e.number >= programCount()) {
        ++report.unplayableEvents;
        continue;
      }
      s.queue = kProgramParameter;
    }
    events.push_back(s);
  }

  // The last sample the score asks for: its last event, or the end of a
  // closing rest.
  std::int64_t lastEvent = events.empty() ? 0 : events.back().sample;
  const auto scoreEnd = static_cast<std::int64_t>(std::llround(score.endSeconds * rate));
  // endSeconds is a length, so its last frame is one less: 2 s at 48000 Hz ends on frame 95999.
  if (scoreEnd > 0) lastEvent = std::max(lastEvent, scoreEnd - 1);
  const auto tailLimit = static_cast<std::int64_t>(std::llround(options_.tailLimitSeconds * rate));
  const auto hold = static_cast<std::int64_t>(std::llround(kSilenceHoldSeconds * rate));
  // Processing never runs more than tailLimit samples past the last frame the score asks for.
  const std::int64_t limit = lastEvent + 1 + tailLimit;
  const std::vector<PlannedBlock> blocks = planBlocks(events, limit, options_.blockSize);

  if (Status s = instance.setProcessing(true); !s) return s;
  vst3host::BlockProcessor block(instance);
  const auto buses = static_cast<std::size_t>(block.outputBusCount());
  report.buses.resize(buses);
  // Queued values go to the first block at offset 0. Clearing them means a later render does not
  // repeat them.
  for (const auto& [id, value] : initialChanges_) block.addParameterChange(id, 0, value);
  initialChanges_.clear();

  // Frames past the last loud one wait here until the output is loud again
  // (they are kept) or the render ends (they are dropped).
  std::vector<std::vector<double>> pending(buses);
  std::int64_t pendingStart = 0; // frame index of pending's first frame
  std::int64_t kept = 0;         // frames handed to the sink

  const auto started = std::chrono::steady_clock::now();
  std::int64_t frame = 0;
  for (const PlannedBlock& planned : blocks) {
    for (std::size_t i = planned.firstEvent; i < planned.endEvent; ++i) {
      const SampleEvent& s = events[i];
      // Event positions become offsets within the planned block.
      const auto offset = static_cast<int32>(s.sample - planned.start);
      switch (s.event.kind) {
      case EventKind::noteOn:
        block.addNoteOn(offset, 0, static_cast<int16>(s.event.number),
                        static_cast<float>(s.event.value));
        break;
      case EventKind::noteOff:
        block.addNoteOff(offset, 0, static_cast<int16>(s.event.number));
        break;
      case EventKind::controller:
      case EventKind::parameter:
        block.addParameterChange(static_cast<ParamID>(s.queue), offset, s.event.value);
        break;
      case EventKind::programChange:
        // As a host delivers a MIDI program change: the program parameter
        // inside the block, so the instrument's MIDI options apply to it.
        block.addParameterChange(kProgramParameter, offset,
                                 instance.toNormalized(kProgramParameter, s.event.number));
        break;
      }
    }
    if (Status s = block.process(planned.length); !s) return s;

    std::int64_t keepThrough = -1; // last frame of this block to keep
    for (std::size_t b = 0; b < buses; ++b) {
      std::vector<double>& out = pending[b];
      for (int32 i = 0; i < planned.length; ++i) {
        double l = 0, r = 0;
        if (options_.doublePrecision) {
          l = block.output64(static_cast<int32>(b), 0)[static_cast<std::size_t>(i)];
          r = block.output64(static_cast<int32>(b), 1)[static_cast<std::size_t>(i)];
        } else {
          l = block.output32(static_cast<int32>(b), 0)[static_cast<std::size_t>(i)];
          r = block.output32(static_cast<int32>(b), 1)[static_cast<std::size_t>(i)];
        }
        out.push_back(l);
        out.push_back(r);
        const std::int64_t at = frame + i;
        // Every frame up to the score's last is kept. After it, a frame counts as kept when either
        // channel of any bus exceeds kSilence.
        if (at <= lastEvent || std::fabs(l) > kSilence || std::fabs(r) > kSilence) {
          keepThrough = std::max(keepThrough, at);
        }
      }
    }
    // A kept frame flushes all pending frames up to it, the quiet ones before it included, so
    // silences inside the sound survive. Frames after it stay pending.
    if (keepThrough >= pendingStart) {
      const std::int64_t count = keepThrough + 1 - pendingStart;
      for (std::size_t b = 0; b < buses; ++b) {
        std::vector<double>& out = pending[b];
        // Pending buffers interleave left and right, so count frames are count * 2 samples.
        for (std::int64_t i = 0; i < count * 2; ++i) {
          report.buses[b].add(out[static_cast<std::size_t>(i)]);
        }
        if (Status s = sink(b, out.data(), count); !s) return s;
        out.erase(out.begin(), out.begin() + count * 2);
      }
      pendingStart += count;
      kept = pendingStart;
    }
    frame += planned.length;
    // Progress is measured against the last event plus the silence hold, and capped at 1.
    if (progress) progress(std::min(1.0, static_cast<double>(frame) / (lastEvent + 1 + hold)));
    // Once past the last event, hold frames without loud output end the render early; the pending
    // quiet tail is never handed to the sink.
    if (frame > lastEvent && frame - kept >= hold) break;
  }
  report.wallSeconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  if (Status s = instance.setProcessing(false); !s) return s;
  // Nothing kept means the sink received no frames.
  if (kept == 0) return Status::fail("the render holds no samples");
  report.frames = kept;
  report.audioSeconds = static_cast<double>(kept) / rate;
  return report;
}

} // namespace render
