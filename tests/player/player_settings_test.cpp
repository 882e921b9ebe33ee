// The player's section of the configuration file: what it stores comes back
// as stored, what a hand-edited file gets wrong falls back to the default
// key by key, and the instrument's own sections stay as they were.
#include <gtest/gtest.h>

#include "products/player/player_settings.h"
#include "settings/ini_file.h"
#include "support/temp_folder.h"

namespace {

using qm::standalone::AudioSettings;
using qm::standalone::Backend;
using test_support::readText;
using test_support::TempFolder;
using test_support::writeText;

// Writes the instrument's sections first, so the save must merge into an existing file. The input
// names carry spaces, brackets and colons, and the channel and auto-connect differ from a default
// AudioSettings, so a lost key would show.
TEST(PlayerSettings, StoredSettingsComeBackAndTheInstrumentsSectionsStay) {
  TempFolder folder;
  const std::string path = folder / "halvora.ini";
  writeText(path, "[MIDI Control]\nCC7=13\n\n[Editor]\nScale=0.750000\n");
  AudioSettings settings;
  settings.backend = Backend::Alsa;
  settings.device = "hw:CARD=USB,DEV=0";
  settings.sampleRate = 44100;
  settings.bufferSize = 128;
  settings.midiInputs = {"a2j:Keystation [20] (capture): Keystation MIDI 1", "24:0"};
  settings.midiChannel = 10;
  settings.autoConnect = false;
  ASSERT_TRUE(player::saveAudioSettings(path, settings));
  ASSERT_TRUE(player::saveWindowSize(path, {1200, 845}));
  // Dropping the cache makes the loads below read the file from disk rather than return what the
  // saves left in memory.
  ini::clearCache();

  EXPECT_EQ(player::loadAudioSettings(path), settings);
  const auto size = player::loadWindowSize(path);
  ASSERT_TRUE(size);
  EXPECT_EQ(size->width, 1200);
  EXPECT_EQ(size->height, 845);
  const std::string text = readText(path);
  // The instrument's keys must survive both saves, next to the new player section.
  EXPECT_NE(text.find("CC7=13"), std::string::npos) << text;
  EXPECT_NE(text.find("Scale=0.750000"), std::string::npos) << text;
  EXPECT_NE(text.find("[Audio & MIDI]"), std::string::npos) << text;
}

TEST(PlayerSettings, KeysAFileGetsWrongFallBackToTheirDefaults) {
  struct Case {
    const char* key;
    const char* value;
  };
  // Each case writes one bad key on its own, so the result equals a default AudioSettings only if
  // that key fell back. The cases cover an unknown backend, zero, suffixed, negative and oversized
  // numbers, channels 0 and 17, a value that is not a boolean, and an empty device.
  const Case cases[] = {
      {"Backend", "pulse"},   {"Sample Rate", "0"},     {"Sample Rate", "48k"},
      {"Buffer Size", "-64"}, {"Buffer Size", "99999"}, {"MIDI Channel", "17"},
      {"MIDI Channel", "0"},  {"Auto Connect", "yes"},  {"Device", ""},
  };
  const AudioSettings defaults;
  for (const Case& c : cases) {
    TempFolder folder;
    const std::string path = folder / "halvora.ini";
    writeText(path, std::string("[Audio & MIDI]\n") + c.key + "=" + c.value + "\n");
    ini::clearCache();
    EXPECT_EQ(player::loadAudioSettings(path), defaults) << c.key << "=" << c.value;
  }
  TempFolder folder;
  // A missing file gives the default audio settings and no window size at all.
  EXPECT_EQ(player::loadAudioSettings(folder / "missing.ini"), defaults);
  EXPECT_FALSE(player::loadWindowSize(folder / "missing.ini"));
}

TEST(PlayerSettings, InputsThatCannotBeStoredAreLeftOutRatherThanStoredWrong) {
  TempFolder folder;
  const std::string path = folder / "halvora.ini";
  AudioSettings settings;
  // Only the name with neither a bar nor a line break is expected back.
  settings.midiInputs = {"a|b", "line\nbreak", "kept"};
  ASSERT_TRUE(player::saveAudioSettings(path, settings));
  ini::clearCache();
  EXPECT_EQ(player::loadAudioSettings(path).midiInputs, std::vector<std::string>{"kept"});
}

} // namespace
