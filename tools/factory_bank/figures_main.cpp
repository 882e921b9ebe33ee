// factory_figures [--bundle B] [--bank F] [--shape N [--notes "60 64"]]:
// every program of a bank measured as the bank's tests measure it, one line
// each, then the bank's spread; or, with --shape, how one program's level
// and brightness move over time, at velocity 127 and 40. A sound designer's
// scale: run it after editing factory.txt and building.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "factory_bank/program_figures.h"
#include "render/read_file.h"

namespace {

// Every argument error in main exits with 2; a failed read or measurement exits with 1.
int usage(const char* self) {
  std::fprintf(stderr,
               "usage: %s [--bundle BUNDLE] [--bank BANK] [--shape N [--notes \"60 64 67\"]]\n",
               self);
  return 2;
}

// Renders the same notes twice, at 127 and at kSoftVelocity, and prints the two level and
// brightness traces side by side, one row per kShapeStepSeconds.
int printShape(const std::string& bundle, const render::ProgramData& program,
               const std::vector<int>& notes) {
  auto hard = factory::measureNotes(bundle, program, notes, 127);
  auto soft = factory::measureNotes(bundle, program, notes, factory::kSoftVelocity);
  if (!hard || !soft) {
    // The messages of both results are printed on one line rather than only the failed one's.
    std::fprintf(stderr, "factory_figures: %s%s\n", hard.message().c_str(), soft.message().c_str());
    return 1;
  }
  std::printf("%s: level (LUFS) and brightness (dB) per %.0f ms; keys up at %.1f s\n",
              program.name.c_str(), factory::kShapeStepSeconds * 1000,
              factory::kMeasureHoldSeconds);
  std::printf("%6s %8s %8s   %8s %8s\n", "s", "v127", "bright", "v40", "bright");
  // The two renders can give different numbers of 100 ms entries, so the table runs to the longer
  // one and the missing cells of the shorter stay blank.
  const std::size_t n = std::max(hard->level.size(), soft->level.size());
  for (std::size_t i = 0; i < n; ++i) {
    auto cell = [&](const std::vector<double>& v) {
      char text[16] = "";
      // Values are floored at -99 so a silent block, which measures about -200, still fits the
      // eight-character column.
      if (i < v.size()) std::snprintf(text, sizeof text, "%8.1f", std::max(v[i], -99.0));
      return std::string(text);
    };
    // The time column is index times step: row 12 shows 1.2 s.
    std::printf("%6.1f %8s %8s   %8s %8s\n", i * factory::kShapeStepSeconds,
                cell(hard->level).c_str(), cell(hard->brightness).c_str(),
                cell(soft->level).c_str(), cell(soft->brightness).c_str());
  }
  std::printf("peak %.2f dBFS, correlation %.3f\n", hard->figures.peakDb,
              hard->figures.correlation);
  return 0;
}

} // namespace

int main(int argc, char** argv) {
  // The default bundle is looked for beside the executable. An argv[0] without a directory gives
  // an empty parent, which is replaced by ".".
  const std::string self = std::filesystem::path(argv[0]).parent_path().string();
  std::string bundle = (self.empty() ? "." : self) + "/Halvora.vst3";
  std::string bankPath;
  int shape = -1;
  std::vector<int> notes = {60};
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // Every flag takes a value, so a flag in last place is refused before its value would be read;
    // i then skips past the value.
    if (i + 1 >= argc) return usage(argv[0]);
    const std::string value = argv[++i];
    if (arg == "--bundle") {
      bundle = value;
    } else if (arg == "--bank") {
      bankPath = value;
    } else if (arg == "--shape") {
      // atoi returns 0 for text that is not a number, so "--shape x" shows program 0.
      shape = std::atoi(value.c_str());
    } else if (arg == "--notes") {
      // The default {60} is replaced; reading stops at the first word that is not an integer.
      notes.clear();
      std::istringstream words(value);
      for (int note; words >> note;) notes.push_back(note);
    } else {
      return usage(argv[0]);
    }
  }
  // Without --bank, the bank inside the bundle's resources is measured.
  if (bankPath.empty()) bankPath = bundle + "/Contents/Resources/init.fxb";

  auto bytes = render::readWholeFile(bankPath, "bank");
  if (!bytes) {
    std::fprintf(stderr, "factory_figures: %s\n", bytes.message().c_str());
    return 1;
  }
  auto bank = render::parseBankFile(*bytes);
  if (!bank) {
    std::fprintf(stderr, "factory_figures: %s: %s\n", bankPath.c_str(), bank.message().c_str());
    return 1;
  }

  // Shape mode reports one program and exits without the bank table; an index past the bank's last
  // program is a usage error.
  if (shape >= 0) {
    if (shape >= static_cast<int>(bank->programs.size())) return usage(argv[0]);
    return printShape(bundle, bank->programs[static_cast<std::size_t>(shape)], notes);
  }

  // One program's figures: the chord at 127, at kSoftVelocity and at kSoftestVelocity, plus the
  // phrase loudness.
  struct Row {
    std::string name;
    factory::ChordFigures hard, soft, softest;
    double phrase = 0.0;
  };
  std::vector<Row> rows;
  for (const render::ProgramData& program : bank->programs) {
    auto hard = factory::measureChord(bundle, program, 127);
    auto soft = factory::measureChord(bundle, program, factory::kSoftVelocity);
    auto softest = factory::measureChord(bundle, program, factory::kSoftestVelocity);
    auto phrase = factory::measurePhrase(bundle, program);
    // A failure on any program stops the whole table; all four messages are printed together.
    if (!hard || !soft || !softest || !phrase) {
      std::fprintf(stderr, "factory_figures: %s: %s%s%s%s\n", program.name.c_str(),
                   hard.message().c_str(), soft.message().c_str(), softest.message().c_str(),
                   phrase.message().c_str());
      return 1;
    }
    rows.push_back({program.name, *hard, *soft, *softest, *phrase});
  }

  // The vector is taken by value so sorting does not reorder the callers' lists. An even count
  // averages the two middle values: {-20, -18, -16, -14} gives -17.
  const auto medianOf = [](std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]);
  };
  std::vector<double> loudness, phrases;
  for (const Row& r : rows) {
    loudness.push_back(r.hard.loudness);
    phrases.push_back(r.phrase);
  }
  const double median = medianOf(loudness);
  const double phraseMedian = medianOf(phrases);

  std::printf("      %-27s %7s %7s %6s %6s %6s %6s %6s %6s %6s %6s %6s %5s\n", "program", "peak",
              "LUFS", "+/-", "corr", "v.loud", "v.brt", "v30", "phr+/-", "synth", "brass", "strngs",
              "rise");
  int stereo = 0, velocity = 0;
  double worstPeak = -200.0, lowest = 1e9, highest = -1e9;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const Row& r = rows[i];
    // The offset is how far this program's hard-chord loudness lies from the bank median, shown in
    // the "+/-" column; lowest and highest collect its range for the summary.
    const double offset = r.hard.loudness - median;
    const double louder = r.hard.loudness - r.soft.loudness;
    const double brighter = r.hard.brightness - r.soft.brightness;
    const bool isStereo = r.hard.correlation < factory::kStereoCorrelation;
    // A drop of at least 1.5 dB in either level or brightness counts: louder 0.8 dB with brighter
    // 2.0 dB still responds.
    const bool responds =
        louder >= factory::kVelocityResponseDb || brighter >= factory::kVelocityResponseDb;
    stereo += isStereo;
    velocity += responds;
    worstPeak = std::max(worstPeak, r.hard.peakDb);
    lowest = std::min(lowest, offset);
    highest = std::max(highest, offset);
    // Takes the highest of the Total peak and every bus peak; a value of -1 dBFS or above flags
    // the row with PEAK.
    double busPeak = r.hard.peakDb;
    for (double b : r.hard.busPeakDb) busPeak = std::max(busPeak, b);
    // busPeakDb entries 1..3 are Synth, Brass and Strings, in kBusNames order; the v30 column is
    // the loudness lost between velocity 127 and kSoftestVelocity.
    std::printf("  %02zu  %-27s %7.2f %7.2f %+6.2f %6.3f%s %6.2f %6.2f %6.2f %+6.2f %6.1f %6.1f "
                "%6.1f %5.2f%s%s\n",
                i, r.name.c_str(), r.hard.peakDb, r.hard.loudness, offset, r.hard.correlation,
                isStereo ? "s" : " ", louder, brighter, r.hard.loudness - r.softest.loudness,
                r.phrase - phraseMedian, r.hard.busPeakDb[1], r.hard.busPeakDb[2],
                r.hard.busPeakDb[3], r.hard.riseSeconds, responds ? " v" : "",
                busPeak >= -1.0 ? "  PEAK" : "");
  }
  std::printf("\nmedian chord loudness %.2f LUFS, spread %+.2f .. %+.2f dB, highest peak %.2f "
              "dBFS\n%d of %zu programs stereo (correlation below %.2f), %d respond to velocity\n",
              median, lowest, highest, worstPeak, stereo, rows.size(), factory::kStereoCorrelation,
              velocity);
  return 0;
}
