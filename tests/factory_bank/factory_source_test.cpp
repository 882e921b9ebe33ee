// The factory source compiler: bad sources are refused with the line named
// and nothing written; a good one comes back through the instrument's own
// bank loader as written.
#include "factory_bank/factory_bank.h"

#include <gtest/gtest.h>

#include <string>

#include "core/halvora.h"
#include "core/instance_fixture.h"
#include "platform/temp_folder.h"

namespace {

using testing_support::readText;
using testing_support::writeText;

// A good source of `count` programs, each named "Program NN" and changing nothing.
std::string programs(int count, int first = 0) {
  std::string text;
  for (int i = first; i < first + count; ++i) {
    char header[32];
    std::snprintf(header, sizeof(header), "[%02d] Program %02d\n", i, i);
    text += header;
  }
  return text;
}

class FactorySource : public ::testing::Test {
protected:
  std::string compile(const std::string& source) {
    writeText(sourcePath, source);
    return factory::compile(sourcePath, bankPath);
  }

  testing_support::TempFolder folder;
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
      {"unknown header", "# bank\n[00] A\n[x1] B\n", 3, "unknown program header \"[x1] B\""},
      {"unclosed header", "[00 A\n", 1, "unknown program header"},
      {"header out of order", "[00] A\n[02] B\n", 2, "out of order, expected [01]"},
      {"65 programs", programs(64) + "\n[64] One Too Many\n", 66, "more than 64 programs"},
      {"63 programs", programs(63) + "# end\n", 64, "63 programs, the bank holds 64"},
      {"empty file", "", 0, "0 programs"},
      {"no name", "[00]\n", 1, "program without a name"},
      {"name too long", "[00] Twenty-eight characters long\n", 1, "longer than 27 characters"},
      {"unknown parameter", "[00] A\nVCF Cutof = 0.5\n", 2, "unknown parameter \"VCF Cutof\""},
      {"title in other case", "[00] A\nvcf cutoff = 0.5\n", 2, "unknown parameter"},
      {"setting before header", "Total Volume = 0.5\n[00] A\n", 1, "before the first program"},
      {"no equals sign", "[00] A\nTotal Volume 0.5\n", 2, "expected \"Parameter Name = value\""},
      {"above range", "[00] A\nVCF Cutoff = 1.2\n", 2,
       "\"VCF Cutoff\" = \"1.2\": out of range 0..1"},
      {"below range", "[00] A\nVCF EG Intensity = -12290\n", 2, "out of range -12289..12289"},
      {"not a number", "[00] A\nTotal Volume = loud\n", 2, "not a number"},
      {"empty value", "[00] A\nTotal Volume =\n", 2, "not a number"},
      {"not finite", "[00] A\nTotal Tune = nan\n", 2, "not a number"},
      {"int with fraction", "[00] A\nSplit Key = 60.5\n", 2, "not a whole number"},
      {"unknown enum text", "[00] A\nVCO 1 Wave = Triangle\n", 2,
       "not one of Sawtooth, Pulse, Pulse Width Mod or an index 0..2"},
      {"enum index too big", "[00] A\nRange Brass = 3\n", 2, "not one of Lower, Both, Upper"},
      {"set twice", "[00] A\nTotal Volume = 0.4\nTotal Volume = 0.6\n", 3, "set twice"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    writeText(bankPath, "the previous bank");
    const std::string error = compile(c.source);
    const std::string place = sourcePath + ":" + std::to_string(c.line) + ": ";
    EXPECT_EQ(error.rfind(place, 0), 0u) << error;
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    EXPECT_EQ(readText(bankPath), "the previous bank");
  }
}

TEST_F(FactorySource, MissingSourceOrFolderFailsWithoutWriting) {
  EXPECT_EQ(factory::compile(folder / "absent.txt", bankPath),
            "cannot read " + folder / "absent.txt");
  EXPECT_FALSE(testing_support::exists(bankPath));
  writeText(sourcePath, programs(64));
  const std::string nowhere = folder / "no-such-folder/init.fxb";
  EXPECT_EQ(factory::compile(sourcePath, nowhere), "cannot write " + nowhere);
}

TEST(FactoryValue, EnumsTakeTheirTextOrIndexAndTheTextWins) {
  struct Case {
    int param;
    const char* text;
    double value;
  } cases[] = {
      {kOutputBrass, "On", 1},      {kOutputBrass, "0", 0},      {kVCO1Wave, "Pulse Width Mod", 2},
      {kVCO2Octave, "16'", 1},      {kRangeStrings, "Upper", 2}, {kStringsBowing, "Off", 1},
      {kKeyAssign, "2", 0},         {kKeyAssign, "1", 1},        {kBrassSilentNotes, "4", 1},
      {kBrassSilentNotes, "3", 3},  {kSplitKey, "48", 48},       {kVCFCutoff, "0.625", 0.625},
      {kTotalTune, "-0.25", -0.25}, {kDetuneBrass, "+0.1", 0.1}, {kVCFEGIntensity, "3072", 3072},
      {kStringsEQHigh, "-12", -12},
  };
  for (const Case& c : cases) {
    std::string why;
    const auto value = factory::parseValue(parameterTable()[c.param], c.text, why);
    ASSERT_TRUE(value) << parameterTable()[c.param].name << " = " << c.text << ": " << why;
    EXPECT_EQ(*value, c.value) << parameterTable()[c.param].name << " = " << c.text;
  }
}

class FactoryRoundTrip : public FactorySource, protected test_support::InstanceFixture {};

TEST_F(FactoryRoundTrip, CompiledBankLoadsWithNamesAndValuesAsWritten) {
  const std::string source = "# comment line\n"
                             "[00] Showcase   # trailing comment\n"
                             "Output Brass = On\n"
                             "  VCF Cutoff   =   0.625  \n"
                             "Range Synthe = Lower\n"
                             "Split Key = 55\n"
                             "\n"
                             "[01] Brass Wall\n"
                             "Brass Silent Notes = 6\n"
                             "Key Assign = 2\n"
                             "Total Tune = -0.25\n"
                             "VCO 2 Octave = 3\n" +
                             programs(62, 2);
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
    for (int p = 0; p < kNumParams; ++p) {
      double expected = table[p].defaultValue;
      for (auto [index, value] : e.changed)
        if (index == p) expected = value;
      EXPECT_EQ(plug.GetParam(p)->Value(), expected) << table[p].name;
    }
  }
  for (int i = 0; i < 64; ++i) EXPECT_TRUE(plug.GetPreset(i)->mInitialized) << i;
}

TEST_F(FactoryRoundTrip, BankStartsOnProgramZero) {
  ASSERT_EQ(compile(programs(64)), "");
  const std::string bank = readText(bankPath);
  ASSERT_GE(bank.size(), 160u);
  EXPECT_EQ(bank.substr(8, 4), "FBCh");
  // The current-program field, big-endian.
  EXPECT_EQ(bank.substr(28, 4), std::string(4, '\0'));
}

} // namespace
