/*
 * Tests ConfigFile, which opens halvora.ini in a settings folder, reads it into ConfigSettings and
 * writes chosen settings back through the ini layer. Each test gets a fresh temporary folder, a
 * HOME inside it and an empty ini cache, so no file state carries over from an earlier test. The
 * usual order is open (directly or via openWith), change config.settings in memory, then call
 * saveConfig, setStartupFxb, unsetStartupFxb or storeProgramPath and compare the file text. The
 * expected values fix the parsing rules: exact lower-case booleans, whole-number controllers
 * limited to a learnable range, length-capped paths and a guarded GUI scale.
 */
#include "settings/config_file.h"

#include "platform/files.h"
#include "settings/ini_file.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <clocale>
#include <optional>

namespace {

using test_support::exists;
using test_support::readText;
using test_support::ScopedEnv;
using test_support::TempFolder;
using test_support::writeText;

class ConfigFileTest : public ::testing::Test {
protected:
  void SetUp() override {
    // The ini layer caches parsed files; clearing it stops a document cached by an earlier test
    // from answering this test's reads.
    ini::clearCache();
    // Created up front so a test can place a default halvora.ini in it before calling open.
    mkdir(plugin.c_str(), 0755);
  }

  // A config whose file holds text, opened by the construction rule.
  void openWith(const std::string& text) {
    // mkdir makes one level at a time, so the parent comes first; an existing folder makes the
    // call fail harmlessly, which lets looping tests call openWith repeatedly.
    mkdir((tmp / "settings").c_str(), 0755);
    mkdir(settings.c_str(), 0755);
    // Each call overwrites the whole file, so every loop iteration starts from exactly the given
    // text.
    writeText(file, text);
    // Opening reloads from the file, and keys absent from it leave config.settings as the test set
    // them; the loops rely on that.
    ASSERT_TRUE(config.open(settings, plugin));
  }

  TempFolder tmp;
  // The default program folder is taken from HOME, so pointing it into the temporary folder makes
  // that default predictable.
  ScopedEnv home{"HOME", tmp / "home"};
  // Nested one level below tmp/settings so a test can block the parent by putting a plain file at
  // that path.
  const std::string settings = tmp / "settings/Quillmere";
  const std::string plugin = tmp / "plugin";
  const std::string file = settings + "/halvora.ini";
  ConfigFile config;
};

TEST_F(ConfigFileTest, ConstructionValues) {
  const ConfigSettings& s = config.settings;
  EXPECT_EQ(s.startupBankPath, "");
  EXPECT_EQ(s.programFolder, tmp / "home");
  EXPECT_EQ(s.guiScale, 0.5f);
  EXPECT_FALSE(s.midiThru);
  EXPECT_FALSE(s.ignoreProgramChange);
  // Numbers outside 0..127, here -1 and 128, also answer -1, so any index may be probed.
  for (int n = -1; n <= 128; ++n) EXPECT_EQ(s.controller(n), -1) << n;
}

TEST_F(ConfigFileTest, MidiOptionsAreTrueOnlyForTheLowerCaseWordTrue) {
  struct Case {
    const char* text;
    bool before;
    bool expected;
  };
  // The flag is set to before ahead of each open. A true-to-false case proves the value was
  // actively written false, and the absent-key case proves a missing key leaves it alone. Section
  // and key names match in any case, but the value must be exactly true once blanks and quotes are
  // removed.
  const Case cases[] = {
      {"[midi global]\nmidi thru=true\n", false, true},
      {"[MIDI Global]\nMIDI Thru=True\n", true, false},
      {"[MIDI Global]\nMIDI Thru=TRUE\n", true, false},
      {"[MIDI Global]\nMIDI Thru=1\n", true, false},
      {"[MIDI Global]\nMIDI Thru=truex\n", true, false},
      {"[MIDI Global]\nMIDI Thru=  \"true\"  \n", false, true},
      {"[MIDI Global]\nMIDI Thru=\n", true, false},
      {"[MIDI Global]\n", true, true}, // absent: unchanged
      {"", false, false},
  };
  for (const Case& c : cases) {
    config.settings.midiThru = c.before;
    openWith(c.text);
    EXPECT_EQ(config.settings.midiThru.load(), c.expected) << c.text;

    // The same texts are reused for Ignore Program Change by renaming the key. Both spellings are
    // searched because find is case-sensitive, and 9 is the length of "midi thru" as well as "MIDI
    // Thru".
    std::string ignore(c.text);
    if (const auto at = ignore.find("midi thru"); at != std::string::npos)
      ignore.replace(at, 9, "ignore program change");
    if (const auto at = ignore.find("MIDI Thru"); at != std::string::npos)
      ignore.replace(at, 9, "Ignore Program Change");
    config.settings.ignoreProgramChange = c.before;
    openWith(ignore);
    EXPECT_EQ(config.settings.ignoreProgramChange.load(), c.expected) << ignore;
  }
}

TEST_F(ConfigFileTest, ControllerEntriesReadAsWholeNumbers) {
  struct Case {
    std::optional<std::string> value; // nullopt: no CC7 key
    int expected;
  };
  // Put back before every open, so a case that expects 33 proves the controller was left
  // untouched.
  const int kBefore = 33;
  // Traced cases: an empty value keeps 33 while an absent key clears to -1. Leading digits count
  // ("12abc" gives 12) and quotes are stripped ("'7'" gives 7). Non-numbers, "-0" and the
  // overflowing eleven digits all give -1. 500 is stored as is, so values are not range-checked.
  const Case cases[] = {
      {"0", 0},           {"12", 12}, {"", kBefore}, {"x", -1},    {"12abc", 12},       {"-1", -1},
      {"+5", 5},          {"-0", -1}, {"00", 0},     {"500", 500}, {"99999999999", -1}, {"'7'", 7},
      {std::nullopt, -1},
  };
  for (const Case& c : cases) {
    config.settings.setController(7, kBefore);
    openWith(c.value ? "[MIDI Control]\nCC7=" + *c.value + "\n" : "[MIDI Control]\n");
    EXPECT_EQ(config.settings.controller(7), c.expected) << c.value.value_or("(absent)");
  }
}

// CC119 is the last number read; 120 and above are skipped on load, and setController ignores them
// too.
TEST_F(ConfigFileTest, ControllersOutsideTheLearnableRangeAreNeitherReadNorWritten) {
  openWith("[MIDI Control]\nCC119=5\nCC120=6\nCC127=7\n");
  EXPECT_EQ(config.settings.controller(119), 5);
  EXPECT_EQ(config.settings.controller(120), -1);
  EXPECT_EQ(config.settings.controller(127), -1);
  config.settings.setController(121, 3);
  EXPECT_EQ(config.settings.controller(121), -1);
}

TEST_F(ConfigFileTest, PathsAreReadBackUpTo1023Bytes) {
  const std::string folder80 = "/" + std::string(79, 'p');
  const std::string long1100 = "/" + std::string(1099, 'b');
  openWith("[Global]\nPath to Program Files=" + folder80 + "\n[Startup Bank]\nFile=" + long1100 +
           "\n");
  EXPECT_EQ(config.settings.programFolder, folder80);
  // The path is read with a 1024-byte buffer that keeps room for a terminator, so 1023 bytes of
  // the 1100 survive, while the 80-byte folder is kept whole.
  EXPECT_EQ(config.settings.startupBankPath, long1100.substr(0, 1023));
}

TEST_F(ConfigFileTest, OnlyAUsableScaleReplacesTheGuiScale) {
  struct Case {
    const char* value;
    float expected;
  };
  // A leading number counts ("1.5x" gives 1.5). Values that are empty, zero, negative, not a
  // number, infinite, too large for a float or too small to represent all keep the previous 0.3.
  const Case cases[] = {
      {"0.750000", 0.75f}, {"2", 2.0f},    {"1.5x", 1.5f},  {"", 0.3f},
      {"0", 0.3f},         {"-1", 0.3f},   {"abc", 0.3f},   {"nan", 0.3f},
      {"inf", 0.3f},       {"1e39", 0.3f}, {"1e-50", 0.3f},
  };
  for (const Case& c : cases) {
    config.settings.guiScale = 0.3f;
    openWith(std::string("[Editor]\nScale=") + c.value + "\n");
    EXPECT_EQ(config.settings.guiScale, c.expected) << c.value;
  }
}

TEST_F(ConfigFileTest, StartupBankIsClearedWhenTheFileHasNone) {
  config.settings.startupBankPath = "/left/over.fxb";
  // Unlike the MIDI flags, an empty File value replaces the in-memory path, here clearing it.
  openWith("[Startup Bank]\nFile=\n");
  EXPECT_EQ(config.settings.startupBankPath, "");
}

TEST_F(ConfigFileTest, SaveAllWritesEverySettingSorted) {
  openWith("");
  config.settings.startupBankPath = "/banks/live.fxb";
  config.settings.midiThru = true;
  config.settings.setController(7, 12);
  config.settings.setController(10, 0);
  // The second argument is the scale to write. Without it the in-memory guiScale is written, which
  // stays 0.5, as the second save shows. Sections and keys come out sorted case-insensitively, so
  // CC10 precedes CC7, and the scale is printed with six decimals.
  ASSERT_TRUE(config.saveConfig(ConfigFile::kSaveAll, 0.70710677f));
  EXPECT_EQ(readText(file), "[Editor]\nScale=0.707107\n\n"
                            "[MIDI Control]\nCC10=0\nCC7=12\n\n"
                            "[MIDI Global]\nIgnore Program Change=false\nMIDI Thru=true\n\n"
                            "[Startup Bank]\nFile=/banks/live.fxb\n\n");

  // An unassigned controller disappears from the next full save.
  config.settings.setController(7, -1);
  // A full save rebuilds the controller section, so only assigned controllers remain.
  ASSERT_TRUE(config.saveConfig(ConfigFile::kSaveAll));
  EXPECT_NE(readText(file).find("[MIDI Control]\nCC10=0\n\n"), std::string::npos);
  EXPECT_NE(readText(file).find("Scale=0.500000"), std::string::npos); // the GUI scale
}

TEST_F(ConfigFileTest, SavingUnchangedSettingsLeavesTheFileUntouched) {
  openWith("");
  config.settings.setController(7, 12);
  ASSERT_TRUE(config.saveConfig(ConfigFile::kSaveAll));
  struct stat before {};
  // Writes replace the file by rename, so an unchanged inode proves neither later save rewrote it.
  stat(file.c_str(), &before);
  ASSERT_TRUE(config.saveConfig(ConfigFile::kSaveAll));
  // midiThru is still false as loaded, so saving only it changes nothing either.
  ASSERT_TRUE(config.saveConfig(ConfigFile::kSaveMidiThru));
  struct stat after {};
  stat(file.c_str(), &after);
  EXPECT_EQ(after.st_ino, before.st_ino);
}

TEST_F(ConfigFileTest, SaveWithASelectorWritesOnlyThatSettingAndTheStartupBank) {
  struct Case {
    int selector;
    const char* expected;
  };
  // Each selector writes its own key plus the Startup Bank section with its possibly empty File
  // key. Controller 3 is never written by a selector, and the unknown selector 99 writes only the
  // bank.
  const Case cases[] = {
      {ConfigFile::kSaveGuiScale, "[Editor]\nScale=0.250000\n\n[Startup Bank]\nFile=\n\n"},
      {ConfigFile::kSaveMidiThru, "[MIDI Global]\nMIDI Thru=true\n\n[Startup Bank]\nFile=\n\n"},
      {ConfigFile::kSaveIgnoreProgramChange,
       "[MIDI Global]\nIgnore Program Change=false\n\n[Startup Bank]\nFile=\n\n"},
      {99, "[Startup Bank]\nFile=\n\n"},
  };
  for (const Case& c : cases) {
    // Reopening on an empty file resets the disk state between cases.
    openWith("");
    config.settings.guiScale = 0.25f;
    config.settings.midiThru = true;
    config.settings.setController(3, 4);
    ASSERT_TRUE(config.saveConfig(c.selector)) << c.selector;
    EXPECT_EQ(readText(file), c.expected) << c.selector;
  }
}

TEST_F(ConfigFileTest, UnsetStartupFxbThenSavingMidiThruLeavesAnEmptyFileKey) {
  openWith("[Startup Bank]\nFile=/banks/a.fxb\nExtra=1\n");
  // Clearing keeps the section header but drops every key, Extra included.
  ASSERT_TRUE(config.unsetStartupFxb());
  EXPECT_EQ(readText(file), "[Startup Bank]\n\n");
  ASSERT_TRUE(config.saveConfig(ConfigFile::kSaveMidiThru));
  // The selector save writes the empty bank path back as an explicit File key.
  EXPECT_EQ(readText(file), "[MIDI Global]\nMIDI Thru=false\n\n[Startup Bank]\nFile=\n\n");
}

TEST_F(ConfigFileTest, SetStartupFxbReplacesTheWholeSection) {
  openWith("[Startup Bank]\nFile=/banks/a.fxb\nExtra=1\n");
  // The section is cleared before File is set, so Extra disappears too.
  ASSERT_TRUE(config.setStartupFxb("/banks/b.fxb"));
  EXPECT_EQ(config.settings.startupBankPath, "/banks/b.fxb");
  EXPECT_EQ(readText(file), "[Startup Bank]\nFile=/banks/b.fxb\n\n");
}

TEST_F(ConfigFileTest, StoreProgramPathWritesTheGivenOrTheCurrentFolder) {
  openWith("");
  // With no argument the current programFolder, here the HOME default, is written.
  ASSERT_TRUE(config.storeProgramPath());
  EXPECT_EQ(readText(file), "[Global]\nPath to Program Files=" + tmp / "home" + "\n\n");
  ASSERT_TRUE(config.storeProgramPath("/presets/mine"));
  EXPECT_EQ(config.settings.programFolder, "/presets/mine");
  EXPECT_EQ(readText(file), "[Global]\nPath to Program Files=/presets/mine\n\n");

  // A folder name that would break the file is kept in memory only.
  EXPECT_FALSE(config.storeProgramPath("/presets/a\n[MIDI Global]\nMIDI Thru=true"));
  // The ini layer refuses values containing line breaks, so the call returns false and the file
  // keeps the previous folder.
  EXPECT_EQ(readText(file), "[Global]\nPath to Program Files=/presets/mine\n\n");
}

TEST_F(ConfigFileTest, SavedSettingsLoadBackIntoAnotherInstance) {
  openWith("");
  // Inner quotes survive because get strips quotes only when a matching pair encloses the whole
  // value.
  config.settings.startupBankPath = "/banks/\"quoted\" name.fxb";
  config.settings.guiScale = 1.0f;
  config.settings.ignoreProgramChange = true;
  config.settings.setController(0, 92);
  // Controllers 0 and 119 are the two ends of the learnable range.
  config.settings.setController(119, 1);
  ASSERT_TRUE(config.saveConfig(ConfigFile::kSaveAll));
  // A full save has no Global section, so the program folder needs its own call.
  ASSERT_TRUE(config.storeProgramPath("/presets"));

  ConfigFile other;
  ASSERT_TRUE(other.open(settings, plugin));
  EXPECT_EQ(other.settings.startupBankPath, "/banks/\"quoted\" name.fxb");
  EXPECT_EQ(other.settings.programFolder, "/presets");
  EXPECT_EQ(other.settings.guiScale, 1.0f);
  EXPECT_TRUE(other.settings.ignoreProgramChange);
  EXPECT_FALSE(other.settings.midiThru);
  for (int n = 0; n < 128; ++n)
    EXPECT_EQ(other.settings.controller(n), n == 0 ? 92 : n == 119 ? 1 : -1) << n;
}

TEST_F(ConfigFileTest, TheScaleIsWrittenWithAPointInAnyLocale) {
  // Copied to a string because a later setlocale call may overwrite the text it returned.
  const std::string previous = std::setlocale(LC_NUMERIC, nullptr);
  if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8")) GTEST_SKIP() << "no German locale installed";
  openWith("[Editor]\nScale=0.75\n");
  const bool saved = config.saveConfig(ConfigFile::kSaveGuiScale, 1.25f);
  // Restored before any assertion, so a failing ASSERT cannot leave the German locale active for
  // later tests.
  std::setlocale(LC_NUMERIC, previous.c_str());
  // Saving with an explicit scale leaves the in-memory guiScale as loaded.
  EXPECT_EQ(config.settings.guiScale, 0.75f);
  ASSERT_TRUE(saved);
  EXPECT_NE(readText(file).find("Scale=1.250000\n"), std::string::npos);
}

TEST_F(ConfigFileTest, AFirstStartCopiesTheDefaultFileBesideTheBundle) {
  const std::string defaults = "[MIDI Global]\r\nMIDI Thru=true\r\n";
  writeText(plugin + "/halvora.ini", defaults);
  ASSERT_TRUE(config.open(settings, plugin));
  EXPECT_EQ(config.path(), file);
  // The default is copied byte for byte, CRLF line ends included, and then parsed; the next line
  // shows it was read.
  EXPECT_EQ(readText(file), defaults);
  EXPECT_TRUE(config.settings.midiThru);
  struct stat info {};
  stat(settings.c_str(), &info);
  // Only the permission bits are compared, and the folder created by open must be 0755.
  EXPECT_EQ(info.st_mode & 07777, 0755u);
}

TEST_F(ConfigFileTest, AFirstStartWithoutADefaultCreatesAnEmptyFile) {
  ASSERT_TRUE(config.open(settings, plugin));
  EXPECT_TRUE(exists(file));
  EXPECT_EQ(readText(file), "");
  EXPECT_EQ(config.settings.guiScale, 0.5f);
  // An empty existing file still loads successfully.
  EXPECT_TRUE(config.loadConfig());
}

TEST_F(ConfigFileTest, AnExistingFileIsNeverReplacedByTheDefault) {
  writeText(plugin + "/halvora.ini", "[MIDI Global]\nMIDI Thru=true\n");
  openWith("[Editor]\nScale=1.0\n");
  // The settings file already exists, so the default beside the bundle is neither copied nor read.
  EXPECT_EQ(readText(file), "[Editor]\nScale=1.0\n");
  EXPECT_FALSE(config.settings.midiThru);
  EXPECT_EQ(config.settings.guiScale, 1.0f);
}

TEST_F(ConfigFileTest, AFolderThatCannotBeCreatedLeavesTheConstructionValues) {
  // A plain file at the parent path keeps the settings folder from being created.
  writeText(tmp / "settings", "a file where the folder should be");
  EXPECT_FALSE(config.open(settings, plugin));
  // A failed open leaves no path, so later loads and saves fail too, and the settings keep their
  // construction values.
  EXPECT_EQ(config.path(), "");
  EXPECT_FALSE(config.loadConfig());
  EXPECT_FALSE(config.saveConfig(ConfigFile::kSaveAll));
  EXPECT_EQ(config.settings.guiScale, 0.5f);

  // A folder where the file should be.
  ConfigFile blocked;
  // Making halvora.ini itself a folder lets the settings folder exist while the file cannot be
  // opened.
  ASSERT_TRUE(platform::createFolders(tmp / "blocked/halvora.ini"));
  EXPECT_FALSE(blocked.open(tmp / "blocked", plugin));
  EXPECT_FALSE(blocked.saveConfig(ConfigFile::kSaveAll));
}

TEST_F(ConfigFileTest, ReloadingAMissingFileClearsBankAndControllersOnly) {
  openWith("[Startup Bank]\nFile=/a.fxb\n[MIDI Control]\nCC7=3\n[MIDI Global]\nMIDI Thru=true\n"
           "[Editor]\nScale=1\n");
  ASSERT_EQ(unlink(file.c_str()), 0);
  // Reloading fails, yet the bank path and controllers are cleared, while midiThru and the scale
  // keep their loaded values.
  EXPECT_FALSE(config.loadConfig());
  EXPECT_EQ(config.settings.startupBankPath, "");
  EXPECT_EQ(config.settings.controller(7), -1);
  EXPECT_TRUE(config.settings.midiThru);
  EXPECT_EQ(config.settings.guiScale, 1.0f);
}

TEST_F(ConfigFileTest, AnUnwritableFolderKeepsTheFileAndTheNewSettingsInMemory) {
  const std::string original = "[MIDI Global]\nMIDI Thru=false\n";
  openWith(original);
  config.settings.midiThru = true;
  const std::optional<bool> saved = test_support::runWithoutWriteAccess(
      settings, [&] { return config.saveConfig(ConfigFile::kSaveMidiThru); });
  // Comparing with an engaged false means an empty optional also fails this expectation.
  EXPECT_EQ(saved, std::optional<bool>(false));
  EXPECT_EQ(readText(file), original);
  EXPECT_TRUE(config.settings.midiThru);
}

} // namespace
