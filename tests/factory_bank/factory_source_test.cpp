// The factory source compiler: bad sources are refused with the line named
// and nothing written; a good one comes back through the instrument's own
// bank loader as written.
#include "factory_bank/factory_bank.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "core/halvora.h"
#include "core/instance_fixture.h"
#include "support/temp_folder.h"

namespace {

using test_support::readText;
using test_support::writeText;

// A good source of `count` programs, each named "Program NN", described
// and changing nothing; a group heading before the first when `grouped`.
std::string programs(int count, int first = 0, bool grouped = true) {
  std::string text = grouped ? "== Group ==\n" : "";
  for (int i = first; i < first + count; ++i) {
    char header[64];
    // With two-digit indexes each header is well under 64 bytes, so snprintf never truncates here.
    std::snprintf(header, sizeof(header), "[%02d] Program %02d\n> Sound %02d\n", i, i, i);
    text += header;
  }
  return text;
}

class FactorySource : public ::testing::Test {
protected:
  // Writes the source to disk first, because factory::compile reads from a path. It returns the
  // compiler's message, which is empty on success, as the round-trip test asserts.
  std::string compile(const std::string& source) {
    writeText(sourcePath, source);
    return factory::compile(sourcePath, bankPath);
  }

  // Declared before the two paths because members are initialised in declaration order, and both
  // paths are built from this folder.
  test_support::TempFolder folder;
  const std::string sourcePath = folder / "factory.txt";
  const std::string bankPath = folder / "init.fxb";
};

TEST_F(FactorySource, BadSourcesAreRefusedWithTheLineAndLeaveTheBank) {
  struct Case {
    const char* what;
    std::string source;
    int line;
    const char* message;
  } cases[] = {
      {"unknown header", "# bank\n== G ==\n[00] A\n> a\n[x1] B\n", 5,
       "unknown program header \"[x1] B\""},
      {"unclosed header", "== G ==\n[00 A\n", 2, "unknown program header"},
      {"header out of order", "== G ==\n[00] A\n> a\n[02] B\n", 4, "out of order, expected [01]"},
      {"65 programs", programs(64) + "\n[64] One Too Many\n", 131, "more than 64 programs"},
      {"63 programs", programs(63) + "# end\n", 128, "63 programs, the bank holds 64"},
      {"empty file", "", 0, "0 programs"},
      {"no name", "== G ==\n[00]\n", 2, "program without a name"},
      {"name too long", "== G ==\n[00] Twenty-eight characters long\n", 2,
       "longer than 27 characters"},
      {"unknown parameter", "== G ==\n[00] A\nVCF Cutof = 0.5\n", 3,
       "unknown parameter \"VCF Cutof\""},
      {"title in other case", "== G ==\n[00] A\nvcf cutoff = 0.5\n", 3, "unknown parameter"},
      {"setting before header", "Total Volume = 0.5\n== G ==\n[00] A\n", 1,
       "before the first program"},
      {"no equals sign", "== G ==\n[00] A\nTotal Volume 0.5\n", 3,
       "expected \"Parameter Name = value\""},
      {"above range", "== G ==\n[00] A\nVCF Cutoff = 1.2\n", 3,
       "\"VCF Cutoff\" = \"1.2\": out of range 0..1"},
      {"below range", "== G ==\n[00] A\nVCF EG Intensity = -12290\n", 3,
       "out of range -12289..12289"},
      {"not a number", "== G ==\n[00] A\nTotal Volume = loud\n", 3, "not a number"},
      {"empty value", "== G ==\n[00] A\nTotal Volume =\n", 3, "not a number"},
      {"not finite", "== G ==\n[00] A\nTotal Tune = nan\n", 3, "not a number"},
      {"int with fraction", "== G ==\n[00] A\nSplit Key = 60.5\n", 3, "not a whole number"},
      {"unknown enum text", "== G ==\n[00] A\nVCO 1 Wave = Triangle\n", 3,
       "not one of Sawtooth, Pulse, Pulse Width Mod or an index 0..2"},
      {"enum index too big", "== G ==\n[00] A\nRange Brass = 3\n", 3,
       "not one of Lower, Both, Upper"},
      {"set twice", "== G ==\n[00] A\nTotal Volume = 0.4\nTotal Volume = 0.6\n", 4, "set twice"},
      // Groups and descriptions: what the README's program list is made of.
      {"program outside a group", programs(64, 0, false), 1, "before the first group heading"},
      {"unclosed group heading", "== G\n", 1, "expected a group heading \"== Name ==\""},
      {"group without a name", "==  ==\n", 1, "group heading without a name"},
      {"empty group", "== G ==\n== H ==\n" + programs(64, 0, false), 2,
       "group \"G\" holds no programs"},
      {"empty last group", programs(64) + "== Spare ==\n", 130,
       "group \"Spare\" holds no programs"},
      {"undescribed program", "== G ==\n[00] Quiet One\nTotal Volume = 0.4\n[01] B\n", 2,
       "program \"Quiet One\" has no \"> what it sounds like\" line"},
      {"undescribed last program", programs(63) + "[63] Last\n", 128,
       "program \"Last\" has no \"> what it sounds like\" line"},
      {"described twice", "== G ==\n[00] A\n> soft\n> loud\n", 4, "described twice"},
      {"description before header", "== G ==\n> nothing yet\n", 2,
       "description before the first program header"},
      {"empty description", "== G ==\n[00] A\n>\n", 3, "empty description"},
      {"description too long", "== G ==\n[00] A\n> " + std::string(101, 'x') + "\n", 3,
       "description longer than 100 characters"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Puts known text in the bank before each case, so the last check can tell that a refused
    // source left the file untouched.
    writeText(bankPath, "the previous bank");
    const std::string error = compile(c.source);
    const std::string place = sourcePath + ":" + std::to_string(c.line) + ": ";
    // rfind with position 0 only matches at the start, so this checks that the message begins with
    // "path:line: ".
    EXPECT_EQ(error.rfind(place, 0), 0u) << error;
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
    // Each message must fit on one line.
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    EXPECT_EQ(readText(bankPath), "the previous bank");
  }
}

TEST_F(FactorySource, MissingSourceOrFolderFailsWithoutWriting) {
  // A missing source is reported with its path, and no bank file may be created.
  EXPECT_EQ(factory::compile(folder / "absent.txt", bankPath),
            "cannot read " + folder / "absent.txt");
  EXPECT_FALSE(test_support::exists(bankPath));
  writeText(sourcePath, programs(64));
  const std::string nowhere = folder / "no-such-folder/init.fxb";
  // The source here is good, so only the unwritable destination can cause the failure.
  EXPECT_EQ(factory::compile(sourcePath, nowhere), "cannot write " + nowhere);
}

// Key Assign "2" yields 0 and "1" yields 1, so a string matching an option's text takes that
// option's index before any reading as an index. "16'" selects octave index 1. Brass Silent Notes
// "4" yields 1 in the same way. Plain numbers may carry a sign, as in "+0.1" and "-12".
TEST(FactoryValue, EnumsTakeTheirTextOrIndexAndTheTextWins) {
  struct Case {
    int param;
    const char* text;
    double value;
  } cases[] = {
      {kOutputBrass, "On", 1},      {kOutputBrass, "0", 0},      {kVCO1Wave, "Pulse Width Mod", 2},
      {kVCO2Octave, "16'", 1},      {kRangeStrings, "Upper", 2}, {kStringsBowing, "On", 1},
      {kKeyAssign, "2", 0},         {kKeyAssign, "1", 1},        {kBrassSilentNotes, "4", 1},
      {kBrassSilentNotes, "3", 3},  {kSplitKey, "48", 48},       {kVCFCutoff, "0.625", 0.625},
      {kTotalTune, "-0.25", -0.25}, {kDetuneBrass, "+0.1", 0.1}, {kVCFEGIntensity, "3072", 3072},
      {kStringsEQHigh, "-12", -12},
  };
  for (const Case& c : cases) {
    std::string why;
    // On failure the result is empty and `why` holds the reason, which the assertion prints.
    const auto value = factory::parseValue(parameterTable()[c.param], c.text, why);
    ASSERT_TRUE(value) << parameterTable()[c.param].name << " = " << c.text << ": " << why;
    EXPECT_EQ(*value, c.value) << parameterTable()[c.param].name << " = " << c.text;
  }
}

// Adds the instance fixture to the temp folder and compile helper, so a real instrument can load
// the compiled bank.
class FactoryRoundTrip : public FactorySource, protected test_support::InstanceFixture {};

TEST_F(FactoryRoundTrip, CompiledBankLoadsWithNamesAndValuesAsWritten) {
  // Covers whole-line and trailing comments, spaces around the name, "=" and the value, padded
  // description text, and a blank line. The remaining 62 programs continue the same group without
  // a heading, filling the bank to 64.
  const std::string source = "# comment line\n"
                             "== Group ==\n"
                             "[00] Showcase   # trailing comment\n"
                             "> All three sections\n"
                             "Output Brass = On\n"
                             "  VCF Cutoff   =   0.625  \n"
                             "Range Synthe = Lower\n"
                             "Split Key = 55\n"
                             "\n"
                             "[01] Brass Wall\n"
                             ">   Brass   \n"
                             "Brass Silent Notes = 6\n"
                             "Key Assign = 2\n"
                             "Total Tune = -0.25\n"
                             "VCO 2 Octave = 3\n" +
                             programs(62, 2, false);
  ASSERT_EQ(compile(source), "");

  Halvora plug;
  ASSERT_TRUE(plug.LoadBankFromFXB(bankPath));
  const auto table = parameterTable();
  struct Expect {
    int program;
    const char* name;
    std::vector<std::pair<int, double>> changed;
  } expects[] = {
      {0, "Showcase", {{kOutputBrass, 1}, {kVCFCutoff, 0.625}, {kRangeSynthe, 0}, {kSplitKey, 55}}},
      {1,
       "Brass Wall",
       {{kBrassSilentNotes, 2}, {kKeyAssign, 0}, {kTotalTune, -0.25}, {kVCO2Octave, 3}}},
      {2, "Program 02", {}},
      {63, "Program 63", {}},
  };
  for (const Expect& e : expects) {
    SCOPED_TRACE(e.name);
    EXPECT_EQ(plug.GetPresetName(e.program), e.name);
    ASSERT_TRUE(plug.RestorePreset(e.program));
    // Every parameter a program does not set must load at its table default, so leftovers from
    // another program or from the instance would show up here.
    for (int p = 0; p < kNumParams; ++p) {
      double expected = table[p].defaultValue;
      for (auto [index, value] : e.changed)
        if (index == p) expected = value;
      EXPECT_EQ(plug.GetParam(p)->Value(), expected) << table[p].name;
    }
  }
  // Every slot must be marked initialised, not only the four checked above.
  for (int i = 0; i < 64; ++i) EXPECT_TRUE(plug.GetPreset(i)->mInitialized) << i;
}

// Each group gets its own "###" heading and table. Numbers count across the whole list, so the
// first Pads program is 02. A "|" inside a description is escaped so it does not split the cell,
// while "/" in a name is left as it is.
TEST(FactoryProgramList, ShowsEachGroupWithItsProgramsNumbersAndSounds) {
  std::vector<factory::Program> programs(3);
  programs[0] = {"Round Bass", {}, "Basses", "Warm and round"};
  programs[1] = {"Bass / Lead", {}, "Basses", "Bass | lead"};
  programs[2] = {"Soft Pad", {}, "Pads", "Slow"};
  EXPECT_EQ(factory::programTable(programs), "### Basses\n"
                                             "\n"
                                             "| # | Program | Sound |\n"
                                             "|---|---|---|\n"
                                             "| 00 | Round Bass | Warm and round |\n"
                                             "| 01 | Bass / Lead | Bass \\| lead |\n"
                                             "\n"
                                             "### Pads\n"
                                             "\n"
                                             "| # | Program | Sound |\n"
                                             "|---|---|---|\n"
                                             "| 02 | Soft Pad | Slow |\n");
}

// Returns 0 when stat fails, so a missing file compares as inode 0.
ino_t inodeOf(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 ? info.st_ino : 0;
}

TEST_F(FactorySource, ReadmeListIsReplacedBetweenItsMarkersAndOnlyWhenItChanged) {
  writeText(sourcePath, programs(64));
  const factory::ParseResult source = factory::parseSource(readText(sourcePath), sourcePath);
  ASSERT_TRUE(source.ok()) << source.error;
  const std::string readmePath = folder / "README.md";
  const std::string before = "# Title\n\nIntro.\n\n" + std::string(factory::kTableBegin) + "\n";
  const std::string after = std::string(factory::kTableEnd) + "\n\n## Developers\n";
  writeText(readmePath, before + "\nstale list\n\n" + after);

  ASSERT_EQ(factory::updateReadme(sourcePath, readmePath), "");
  const std::string updated = readText(readmePath);
  // The marker lines and everything outside them are kept. Only the text between them is replaced,
  // by the table wrapped in one blank line on each side.
  EXPECT_EQ(updated, before + "\n" + factory::programTable(source.programs) + "\n" + after);
  std::string table, error;
  ASSERT_TRUE(factory::tableInReadme(updated, table, error)) << error;
  EXPECT_EQ(table, factory::programTable(source.programs));

  // Up to date: the file is left as it is, not rewritten.
  const ino_t inode = inodeOf(readmePath);
  ASSERT_EQ(factory::updateReadme(sourcePath, readmePath), "");
  EXPECT_EQ(inodeOf(readmePath), inode);
  EXPECT_EQ(readText(readmePath), updated);

  // A README without the markers, or a bad source, is refused and left alone.
  writeText(readmePath, "# Title\n");
  EXPECT_NE(factory::updateReadme(sourcePath, readmePath).find("has no generated program list"),
            std::string::npos);
  EXPECT_EQ(readText(readmePath), "# Title\n");
  writeText(readmePath, updated);
  // Two headings and one undescribed program fail to compile. The README update then reports the
  // compiler's "path:line:" message and leaves the file unchanged.
  writeText(sourcePath, "== G ==\n[00] A\n");
  EXPECT_EQ(factory::updateReadme(sourcePath, readmePath).rfind(sourcePath + ":", 0), 0u);
  EXPECT_EQ(readText(readmePath), updated);
}

TEST_F(FactoryRoundTrip, BankStartsOnProgramZero) {
  ASSERT_EQ(compile(programs(64)), "");
  const std::string bank = readText(bankPath);
  // 160 bytes is the size of the FXB bank header, so both fields read below lie inside it.
  ASSERT_GE(bank.size(), 160u);
  // Offset 8 holds the bank type; "FBCh" marks a bank stored as one opaque chunk.
  EXPECT_EQ(bank.substr(8, 4), "FBCh");
  // The current-program field, big-endian.
  EXPECT_EQ(bank.substr(28, 4), std::string(4, '\0'));
}

} // namespace
