// The graphics framework knows the plug-in base and its own window-system
// interface, nothing else: no instrument code, no host SDK, no platform or
// drawing library. A new #include outside that fails here.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <string>

namespace {

namespace fs = std::filesystem;

// The standard library headers the framework may use.
const std::set<std::string> kStandardHeaders = {
    "algorithm", "array",   "atomic",     "chrono",           "cmath",         "cstdint",  "cstdio",
    "cstring",   "deque",   "functional", "initializer_list", "map",           "memory",   "mutex",
    "optional",  "set",     "string",     "string_view",      "unordered_map", "utility",  "vector",
    "strings.h", "cstdlib", "cstddef",    "limits",           "numeric",       "iterator", "tuple",
};

bool allowedLocal(const std::string& header) {
  if (header.rfind("graphics/", 0) == 0) return true;
  // The plug-in base, but not the host binding below it.
  return header.rfind("framework/", 0) == 0 && header.rfind("framework/vst3/", 0) != 0;
}

TEST(GraphicsDependencies, IncludeOnlyTheFrameworkItselfAndTheStandardLibrary) {
  const fs::path folder = fs::path(HALVORA_SOURCE_DIR) / "src" / "graphics";
  ASSERT_TRUE(fs::is_directory(folder)) << folder;
  const std::regex include(R"(^\s*#\s*include\s*([<"])([^>"]+)[>"])");
  int files = 0;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    const std::string ext = entry.path().extension().string();
    if (ext != ".h" && ext != ".cpp") continue;
    ++files;
    std::ifstream in(entry.path());
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
      ++number;
      std::smatch m;
      if (!std::regex_search(line, m, include)) continue;
      const std::string header = m[2];
      const bool ok = m[1] == "<" ? kStandardHeaders.count(header) > 0 : allowedLocal(header);
      EXPECT_TRUE(ok) << entry.path().filename().string() << ":" << number << " includes "
                      << header;
    }
  }
  EXPECT_GT(files, 5);
}

TEST(GraphicsDependencies, TheLibraryLinksOnlyTheFramework) {
  std::ifstream in(fs::path(HALVORA_SOURCE_DIR) / "src" / "graphics" / "CMakeLists.txt");
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::regex deps(R"(DEPS\s+([^)]*)\))");
  std::smatch m;
  ASSERT_TRUE(std::regex_search(text, m, deps));
  EXPECT_EQ(std::regex_replace(m[1].str(), std::regex(R"(\s+)"), ""), "halvora_framework");
}

} // namespace
