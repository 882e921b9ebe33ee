/*
 * Tests the ini layer in two parts: IniDocument, an in-memory model parsed from text and
 * serialised back, and the ini:: functions that read, write and batch-edit a file on disk through
 * a cache. The document tests fix the line rules for sections and keys, case-insensitive lookups,
 * trimming and unquoting in get, sorted output and the refusal of edits that would not read back
 * the same. The file tests check that a changed file is replaced by a rename, that unchanged
 * writes leave it alone, that the cache notices outside changes and that failed writes keep the
 * old file.
 */
#include "settings/ini_file.h"

#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <optional>

namespace {

using test_support::exists;
using test_support::readText;
using test_support::TempFolder;
using test_support::writeText;

TEST(IniParse, ReadsSectionsKeysAndValuesByTheLineRules) {
  // Lines before any header, lines without "=" and lines with an empty key are dropped.
  // "[Unclosed" is not a header, so StillMidi stays in MIDI Global, while "[Editor]trailing text"
  // still opens Editor.
  const IniDocument doc = IniDocument::parse("Orphan=before any section\n"
                                             "[midi global]\n"
                                             "midi thru=true\n"
                                             "  Indented=yes\t \n"
                                             "Spaced = padded value  \n"
                                             "Equals=a=b\n"
                                             "=no key\n"
                                             "no equals sign\n"
                                             "[Unclosed\n"
                                             "StillMidi=1\n"
                                             "[Editor]trailing text\n"
                                             "Scale=0.5\n"
                                             "Empty=\n");
  struct Case {
    const char* section;
    const char* key;
    std::optional<std::string> raw;
  };
  // find returns the stored value. Leading blanks go from keys and trailing blanks from values,
  // but a key's trailing blank and a value's leading blank are kept. Only the first "=" splits, so
  // "a=b" stays whole.
  const Case cases[] = {
      {"MIDI Global", "MIDI Thru", "true"},
      {"MIDI GLOBAL", "indented", "yes"},
      {"MIDI Global", "Spaced ", " padded value"},
      {"MIDI Global", "Spaced", std::nullopt}, // the blank before "=" is part of the key
      {"MIDI Global", "Equals", "a=b"},
      {"MIDI Global", "StillMidi", "1"},
      {"MIDI Global", "", std::nullopt},
      {"Editor", "Scale", "0.5"},
      {"editor", "EMPTY", ""},
      {"Unclosed", "StillMidi", std::nullopt},
      {"", "Orphan", std::nullopt},
  };
  for (const Case& c : cases) {
    const std::string* raw = doc.find(c.section, c.key);
    EXPECT_EQ(raw ? std::optional<std::string>(*raw) : std::nullopt, c.raw)
        << c.section << " / " << c.key;
  }
  EXPECT_TRUE(doc.hasSection("editor"));
  EXPECT_FALSE(doc.hasSection("Unclosed"));
  // get, unlike find, trims the value, so the leading blank stored under "Spaced " disappears.
  EXPECT_EQ(doc.get("MIDI Global", "Spaced ", "", 64), "padded value");
}

TEST(IniParse, CarriageReturnsAreNotPartOfNamesOrValues) {
  const IniDocument doc = IniDocument::parse("[MIDI Global]\r\nMIDI Thru=true\r\n"
                                             "[Startup Bank]\r\nFile=/banks/a.fxb \r\n");
  EXPECT_EQ(doc.get("MIDI Global", "MIDI Thru", "", 64), "true");
  // The carriage return is dropped at parse time; the blank before it goes either there or through
  // get's trimming.
  EXPECT_EQ(doc.get("Startup Bank", "File", "", 1024), "/banks/a.fxb");
}

TEST(IniParse, ARepeatedSectionReplacesTheEarlierBlock) {
  const IniDocument doc = IniDocument::parse("[MIDI Control]\nCC1=4\nCC2=5\n"
                                             "[Editor]\nScale=1\n"
                                             "[midi control]\nCC3=6\n");
  // The later "[midi control]" matches the earlier section in any case and replaces its whole
  // block, while Editor in between is kept.
  EXPECT_EQ(doc.find("MIDI Control", "CC1"), nullptr);
  EXPECT_EQ(doc.find("MIDI Control", "CC2"), nullptr);
  EXPECT_EQ(doc.get("MIDI Control", "CC3", "", 64), "6");
  EXPECT_EQ(doc.get("Editor", "Scale", "", 64), "1");
}

TEST(IniGet, TrimsUnquotesCutsToTheBufferAndPassesDefaultsUnchanged) {
  struct Case {
    const char* stored;
    size_t buffer;
    const char* expected;
  };
  // get trims blanks, then removes one matching pair of single or double quotes. A mismatched pair
  // or a lone quote stays. The buffer counts a terminator, so size 4 keeps 3 bytes, and sizes 1
  // and 0 keep none.
  const Case cases[] = {
      {"  padded\t", 64, "padded"},
      {"\"quoted value\"", 64, "quoted value"},
      {"' single '", 64, " single "},
      {"\"mixed'", 64, "\"mixed'"},
      {"\"", 64, "\""},
      {"\"\"", 64, ""},
      {"abcdef", 4, "abc"},
      {"abcdef", 1, ""},
      {"abcdef", 0, ""},
  };
  for (const Case& c : cases) {
    const IniDocument doc = IniDocument::parse(std::string("[S]\nK=") + c.stored + "\n");
    EXPECT_EQ(doc.get("S", "K", "default", c.buffer), c.expected) << c.stored;
  }
  const IniDocument empty;
  // The default is returned whole even when it is longer than the buffer.
  EXPECT_EQ(empty.get("S", "K", "a default longer than the buffer", 4),
            "a default longer than the buffer");
}

TEST(IniSerialise, SortsSectionsAndKeysIgnoringCaseWithABlankLineAfterEach) {
  IniDocument doc = IniDocument::parse("stray line\n[b]\nzeta=1\nAlpha=2\n[A]\nx=3\n[Empty]\n");
  doc.set("MIDI Control", "CC7", "4");
  doc.set("MIDI Control", "CC10", "5");
  // The stray line is gone. Sections and keys sort ignoring case, so A, b, Empty and then MIDI
  // Control, with Alpha before zeta. CC10 sorts before CC7 as text. The empty section still prints
  // its header and blank line.
  EXPECT_EQ(doc.serialise(), "[A]\nx=3\n\n"
                             "[b]\nAlpha=2\nzeta=1\n\n"
                             "[Empty]\n\n"
                             "[MIDI Control]\nCC10=5\nCC7=4\n\n");
}

TEST(IniSet, ReportsChangesKeepsTheFirstSpellingAndRefusesWhatWouldNotReadBack) {
  IniDocument doc = IniDocument::parse("[Global]\nPath to Program Files=/a\n");
  // set returns whether the stored value changed. Matching ignores case, and the file keeps its
  // first spelling of section and key.
  EXPECT_FALSE(doc.set("global", "path to program files", "/a"));
  EXPECT_TRUE(doc.set("global", "path to program files", "/b"));
  EXPECT_EQ(doc.serialise(), "[Global]\nPath to Program Files=/b\n\n");
  // Trailing blanks would be trimmed on the next read, so this value counts as the one already
  // stored.
  EXPECT_FALSE(
      doc.set("Global", "Path to Program Files", "/b \t")); // trailing blanks never survive

  const IniDocument before = doc;
  struct Case {
    const char* section;
    const char* key;
    const char* value;
  };
  // Refused: line breaks in values or sections, "]" in a section, and keys that are empty, contain
  // "=", start with a blank or start with "[". Each would parse back differently.
  const Case refused[] = {
      {"Global", "Path", "/a\n[Injected]\nK=v"},
      {"Global", "Path", "/a\r"},
      {"Glo]bal", "Path", "/a"},
      {"Global\n", "Path", "/a"},
      {"Global", "", "/a"},
      {"Global", "a=b", "/a"},
      {"Global", " lead", "/a"},
      {"Global", "[bracket", "/a"},
  };
  for (const Case& c : refused) EXPECT_FALSE(doc.set(c.section, c.key, c.value)) << c.key;
  // A refused set leaves the document exactly as it was.
  EXPECT_EQ(doc, before);
}

TEST(IniClearSection, KeepsAnExistingHeaderAndIgnoresAMissingSection) {
  IniDocument doc = IniDocument::parse("[Startup Bank]\nFile=/x.fxb\n");
  // Returns true only when keys were removed, so clearing twice or clearing a missing section
  // gives false, and the header stays.
  EXPECT_TRUE(doc.clearSection("startup bank"));
  EXPECT_FALSE(doc.clearSection("startup bank"));
  EXPECT_FALSE(doc.clearSection("Nowhere"));
  EXPECT_EQ(doc.serialise(), "[Startup Bank]\n\n");
}

class IniFileTest : public ::testing::Test {
protected:
  void SetUp() override { ini::clearCache(); }
  TempFolder tmp;
  const std::string path = tmp / "halvora.ini";
};

TEST_F(IniFileTest, WriteCreatesTheFileThroughARenameAndReadsItBack) {
  ASSERT_TRUE(ini::writeString(path, "Editor", "Scale", "0.500000"));
  ASSERT_TRUE(ini::writeString(path, "Global", "Path to Program Files", "/home/u/presets"));
  EXPECT_EQ(readText(path),
            "[Editor]\nScale=0.500000\n\n[Global]\nPath to Program Files=/home/u/presets\n\n");
  // The new text is written to a hidden temporary file beside the target and then renamed over it,
  // so none is left behind.
  EXPECT_FALSE(exists(tmp / ".halvora.ini.new"));
  std::string value;
  // Reading matches section and key in any case; the buffer of 1024 bytes easily fits the value.
  EXPECT_TRUE(ini::readString(path, "editor", "scale", "", 1024, value));
  EXPECT_EQ(value, "0.500000");
}

TEST_F(IniFileTest, MissingFilesReadAsDefaultsAndEmptyingNothingCreatesNothing) {
  std::string value;
  // A missing file returns false and hands back the default.
  EXPECT_FALSE(ini::readString(path, "Editor", "Scale", "fallback", 64, value));
  EXPECT_EQ(value, "fallback");
  // Clearing a section of a missing file succeeds without creating the file.
  EXPECT_TRUE(ini::clearSection(path, "Startup Bank"));
  EXPECT_FALSE(exists(path));
}

TEST_F(IniFileTest, AnUnchangedValueDoesNotRewriteTheFile) {
  writeText(path, "; a comment kept only until the next rewrite\n[MIDI Global]\nMIDI Thru=true\n");
  // An old timestamp makes any rewrite visible through the modification time as well as the inode.
  const timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), old, 0), 0);
  struct stat before {};
  stat(path.c_str(), &before);

  EXPECT_TRUE(ini::writeString(path, "midi global", "midi thru", "true"));
  EXPECT_TRUE(ini::clearSection(path, "Not There"));
  // Clearing the section and setting the same value again leaves the end result unchanged, so
  // update must not rewrite either.
  const ini::Edit sameAgain[] = {
      {ini::Edit::Kind::ClearSection, "MIDI Global", "", ""},
      {ini::Edit::Kind::Set, "MIDI Global", "MIDI Thru", "true"},
  };
  EXPECT_TRUE(ini::update(path, sameAgain));

  struct stat after {};
  stat(path.c_str(), &after);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_mtim.tv_sec, 1000000000);
  // A rewrite would drop the comment line, since parsing keeps only sections and keys.
  EXPECT_EQ(readText(path).substr(0, 1), ";");
}

TEST_F(IniFileTest, ACachedFileIsReadAgainWhenItChangesOnDisk) {
  struct Change {
    const char* how;
    bool replaceByRename;
    bool keepTimestamp;
  };
  // The second change keeps size and timestamp, so the cache cannot rely on those two alone to
  // detect it.
  const Change changes[] = {
      {"rewritten in place, new time", false, false},
      {"replaced by rename, same size and time", true, true},
  };
  int generation = 0;
  for (const Change& change : changes) {
    // generation makes each pair of texts differ only in the value v0/v1, then v2/v3, keeping the
    // size equal.
    const std::string before = "[S]\nK=v" + std::to_string(generation++) + "\n";
    const std::string after = "[S]\nK=v" + std::to_string(generation++) + "\n";
    writeText(path, before);
    const timespec fixed[2] = {{1500000000, 0}, {1500000000, 0}};
    utimensat(AT_FDCWD, path.c_str(), fixed, 0);
    std::string value;
    ASSERT_TRUE(ini::readString(path, "S", "K", "", 64, value));
    // Position 6 skips "[S]\nK=", so the two bytes are "v0", "v2" and so on.
    ASSERT_EQ(value, before.substr(6, 2));

    if (change.replaceByRename) {
      writeText(tmp / "other", after);
      utimensat(AT_FDCWD, (tmp / "other").c_str(), fixed, 0);
      ASSERT_EQ(rename((tmp / "other").c_str(), path.c_str()), 0);
    } else {
      writeText(path, after);
    }
    if (!change.keepTimestamp) {
      const timespec later[2] = {{1600000000, 0}, {1600000000, 0}};
      utimensat(AT_FDCWD, path.c_str(), later, 0);
    }
    ASSERT_TRUE(ini::readString(path, "S", "K", "", 64, value));
    EXPECT_EQ(value, after.substr(6, 2)) << change.how;
  }
}

TEST_F(IniFileTest, AWriteKeepsWhatAnotherProcessWroteSinceTheLastRead) {
  ASSERT_TRUE(ini::writeString(path, "Editor", "Scale", "1.000000"));
  // Simulates another process writing after this one's last write.
  writeText(path, "[Editor]\nScale=1.000000\n\n[Startup Bank]\nFile=/other/instance.fxb\n");
  // The write starts from the file on disk rather than a stale cached copy, so the other process's
  // bank survives.
  ASSERT_TRUE(ini::writeString(path, "MIDI Global", "MIDI Thru", "true"));
  std::string value;
  ini::readString(path, "Startup Bank", "File", "", 1024, value);
  EXPECT_EQ(value, "/other/instance.fxb");
}

TEST_F(IniFileTest, AFailedOrRefusedWriteLeavesTheFileIntact) {
  const std::string original = "[Editor]\nScale=0.500000\n\n";
  writeText(path, original);
  // Without write access the temporary file cannot be created, so the write fails before the
  // rename.
  const std::optional<bool> written = test_support::runWithoutWriteAccess(
      tmp.path(), [&] { return ini::writeString(path, "Editor", "Scale", "2.000000"); });
  EXPECT_EQ(written, std::optional<bool>(false));
  EXPECT_EQ(readText(path), original);
  EXPECT_FALSE(exists(tmp / ".halvora.ini.new"));

  // A value with a line break, a missing folder and an empty path are all refused without touching
  // the existing file.
  EXPECT_FALSE(ini::writeString(path, "Editor", "Scale", "1\n[Evil]"));
  EXPECT_FALSE(ini::writeString(tmp / "no/such/folder.ini", "Editor", "Scale", "1"));
  EXPECT_FALSE(ini::writeString("", "Editor", "Scale", "1"));
  EXPECT_EQ(readText(path), original);
}

TEST_F(IniFileTest, AnUpdateAppliesEveryEditInOneRewrite) {
  writeText(path, "[Startup Bank]\nFile=/old.fxb\nStray=1\n");
  const ini::Edit edits[] = {
      {ini::Edit::Kind::ClearSection, "Startup Bank", "", ""},
      {ini::Edit::Kind::Set, "Startup Bank", "File", "/new.fxb"},
      {ini::Edit::Kind::Set, "MIDI Global", "MIDI Thru", "false"},
  };
  // The edits apply in order in a single rewrite: the clear drops Stray and the old File, then
  // both sets add their keys.
  ASSERT_TRUE(ini::update(path, edits));
  EXPECT_EQ(readText(path), "[MIDI Global]\nMIDI Thru=false\n\n[Startup Bank]\nFile=/new.fxb\n\n");
}

} // namespace
