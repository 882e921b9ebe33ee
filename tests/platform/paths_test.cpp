/*
 * Checks the path helpers in two ways. Tables of module paths are each traced through the bundle
 * rules. Other lookups are tied to the running test: its own executable is read through
 * /proc/self/exe, and HOME and XDG_CONFIG_HOME are set for each case with ScopedEnv.
 */
#include "platform/paths.h"

#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <limits.h>
#include <pwd.h>
#include <stdlib.h>

namespace {

using test_support::ScopedEnv;

TEST(BundleParentFolder, FindsTheFolderHoldingTheBundleOrElseTheModuleFolder) {
  struct Case {
    const char* module;
    const char* expected;
  };
  // A module counts as bundled only when its folder is Contents/<arch> inside a folder ending in
  // .vst3 or .lv2 with a name before the dot. The answer is then the bundle's parent: the first
  // case drops the file, the arch folder, Contents and the bundle to leave /home/u/.vst3. Any
  // other layout, such as a bare ".vst3" name or a folder other than Contents, yields the module's
  // own folder.
  const Case cases[] = {
      {"/home/u/.vst3/Halvora.vst3/Contents/x86_64-linux/Halvora.so", "/home/u/.vst3"},
      {"/Halvora.vst3/Contents/x86_64-linux/Halvora.so", "/"},
      {"/usr/lib/vst3/Other.vst3/Contents/aarch64-linux/Other.so", "/usr/lib/vst3"},
      {"/build/tests/platform/test_platform", "/build/tests/platform"},
      {"/opt/Contents/x86_64-linux/Halvora.so", "/opt/Contents/x86_64-linux"}, // no bundle
      {"/opt/Halvora.vst3/Other/x86_64-linux/Halvora.so", "/opt/Halvora.vst3/Other/x86_64-linux"},
      {"/opt/.vst3/Contents/x86_64-linux/Halvora.so", "/opt/.vst3/Contents/x86_64-linux"},
      {"/home/u/.lv2/Halvora.lv2/Contents/x86_64-linux/Halvora.so", "/home/u/.lv2"},
      {"/opt/Halvora.lv2/Halvora.so", "/opt/Halvora.lv2"}, // not laid out as a bundle
      {"/opt/.lv2/Contents/x86_64-linux/Halvora.so", "/opt/.lv2/Contents/x86_64-linux"},
  };
  // Streaming the module path names the failing row.
  for (const Case& c : cases)
    EXPECT_EQ(platform::bundleParentFolder(c.module), c.expected) << c.module;
}

TEST(BundleFolder, NamesTheVst3OrLv2BundleAModuleSitsIn) {
  struct Case {
    const char* module;
    const char* expected;
  };
  // Here the answer is the bundle itself, and empty outside one; a .clap folder counts as no
  // bundle.
  const Case cases[] = {
      {"/home/u/.vst3/Halvora.vst3/Contents/x86_64-linux/Halvora.so", "/home/u/.vst3/Halvora.vst3"},
      {"/home/u/.lv2/Halvora.lv2/Contents/x86_64-linux/Halvora.so", "/home/u/.lv2/Halvora.lv2"},
      {"/build/tests/platform/test_platform", ""},
      {"/opt/Halvora.clap/Contents/x86_64-linux/Halvora.so", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(platform::bundleFolder(c.module), c.expected) << c.module;
}

TEST(ResourceFolder, OutsideABundleIsTheNamedBundleBesideTheModule) {
  char exe[PATH_MAX];
  // realpath resolves symlinks, so the expected folder is the executable's real location. The test
  // binary sits in no bundle, so the named bundle is expected beside it.
  ASSERT_TRUE(realpath("/proc/self/exe", exe));
  const std::string path(exe);
  EXPECT_EQ(platform::resourceFolder("Halvora.vst3"),
            path.substr(0, path.find_last_of('/')) + "/Halvora.vst3/Contents/Resources");
}

TEST(PluginFolder, OutsideABundleIsTheFolderOfTheModule) {
  char exe[PATH_MAX];
  ASSERT_TRUE(realpath("/proc/self/exe", exe));
  const std::string path(exe);
  EXPECT_EQ(platform::modulePath(), path);
  EXPECT_EQ(platform::pluginFolder(), path.substr(0, path.find_last_of('/')));
}

TEST(SettingsFolder, FollowsXdgConfigHomeAndFallsBackToDotConfig) {
  struct Case {
    std::optional<std::string> xdg;
    const char* expected;
  };
  // A trailing slash must not double the separator. An empty, unset or relative value falls back
  // to HOME's .config.
  const Case cases[] = {
      {"/tmp/xdg", "/tmp/xdg/Quillmere"},
      {"/tmp/xdg/", "/tmp/xdg/Quillmere"},
      {"", "/tmp/home/.config/Quillmere"},
      {std::nullopt, "/tmp/home/.config/Quillmere"},
      {"relative/config", "/tmp/home/.config/Quillmere"}, // invalid, ignored
  };
  // HOME is fixed once, so every fallback below resolves under /tmp/home.
  ScopedEnv home("HOME", "/tmp/home");
  for (const Case& c : cases) {
    ScopedEnv xdg("XDG_CONFIG_HOME", c.xdg);
    EXPECT_EQ(platform::settingsFolder(), c.expected) << c.xdg.value_or("(unset)");
  }
}

TEST(HomeFolder, UsesThePasswordDatabaseWhenHomeIsUnsetOrEmpty) {
  // The password database gives the expected folder; without an entry there is nothing to compare
  // against.
  const passwd* entry = getpwuid(getuid());
  ASSERT_NE(entry, nullptr);
  for (const std::optional<std::string>& value :
       {std::optional<std::string>(""), std::optional<std::string>()}) {
    ScopedEnv home("HOME", value);
    // XDG is unset so the settings folder must come from the home folder found without HOME.
    ScopedEnv xdg("XDG_CONFIG_HOME", std::nullopt);
    EXPECT_EQ(platform::homeFolder(), entry->pw_dir);
    EXPECT_EQ(platform::settingsFolder(), platform::joinPath(entry->pw_dir, ".config/Quillmere"));
  }
}

// The separator is added only when missing, so the root "/" gives "/c.ini" and not "//c.ini".
TEST(JoinPath, AddsExactlyOneSlash) {
  EXPECT_EQ(platform::joinPath("/a/b", "c.ini"), "/a/b/c.ini");
  EXPECT_EQ(platform::joinPath("/a/b/", "c.ini"), "/a/b/c.ini");
  EXPECT_EQ(platform::joinPath("/", "c.ini"), "/c.ini");
}

} // namespace
