#include "platform/paths.h"

#include <dlfcn.h>
#include <limits.h>
#include <pwd.h>
#include <stdlib.h>
#include <unistd.h>

#include <vector>

namespace platform {

namespace {

constexpr std::string_view kVendorFolder = "Quillmere";
// Every format's bundle keeps its binary at <bundle>/Contents/<arch>/.
constexpr std::string_view kBundleSuffixes[] = {".vst3", ".lv2"};
constexpr std::string_view kBundleContents = "Contents";
constexpr std::string_view kBundleResources = "Contents/Resources";
// A CLAP module is one file, <folder>/Name.clap, with its resources beside
// it in <folder>/Resources.
constexpr std::string_view kClapSuffix = ".clap";
constexpr std::string_view kClapResources = "Resources";

std::string environment(const char* name) {
  const char* value = getenv(name);
  return value ? std::string(value) : std::string();
}

// "/a/b" gives "/a", "name" gives ".", "/x" gives "/", and "a/b/" gives "a/b".
std::string parentFolder(std::string_view path) {
  const auto slash = path.find_last_of('/');
  if (slash == std::string_view::npos) return ".";
  if (slash == 0) return "/";
  return std::string(path.substr(0, slash));
}

// Returns empty when the path does not exist or cannot be resolved, and symlinks come back
// resolved.
std::string realPath(const std::string& path) {
  char resolved[PATH_MAX];
  if (path.empty() || !realpath(path.c_str(), resolved)) return {};
  return resolved;
}

std::string executablePath() {
  char buffer[PATH_MAX];
  // readlink does not terminate the buffer, so the returned length bounds the string.
  const ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (length <= 0) return {};
  return std::string(buffer, static_cast<size_t>(length));
}

} // namespace

std::string homeFolder() {
  std::string home = environment("HOME");
  if (!home.empty()) return home;
  // When the entry does not fit this buffer the lookup fails and the result is empty.
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
      found->pw_dir)
    return found->pw_dir;
  return {};
}

std::string settingsFolder() {
#if defined(__APPLE__)
  const std::string home = homeFolder();
  if (home.empty()) return {};
  return joinPath(joinPath(home, "Library/Application Support"), kVendorFolder);
#else
  // A relative XDG_CONFIG_HOME is invalid and must be ignored.
  const std::string config = environment("XDG_CONFIG_HOME");
  // Only an absolute path is accepted, and anything else falls through to ~/.config.
  if (!config.empty() && config.front() == '/') return joinPath(config, kVendorFolder);
  const std::string home = homeFolder();
  if (home.empty()) return {};
  return joinPath(joinPath(home, ".config"), kVendorFolder);
#endif
}

std::string modulePath() {
  Dl_info info{};
  // Any address inside this library will do; it names the module we live in.
  if (dladdr(reinterpret_cast<const void*>(&modulePath), &info) != 0 && info.dli_fname) {
    // Resolving symlinks lets the bundle walk see the real on-disk layout.
    std::string resolved = realPath(info.dli_fname);
    if (!resolved.empty()) return resolved;
  }
  // Linked into the main program, dladdr may give argv[0] or nothing.
  return executablePath();
}

std::string pluginFolder() {
  const std::string module = modulePath();
  if (module.empty()) return {};
  return bundleParentFolder(module);
}

std::string bundleFolder(std::string_view path) {
  // Walk up: <parent>/<Name.vst3>/Contents/<arch>/<file>
  const std::string archFolder = parentFolder(path);
  const std::string contentsFolder = parentFolder(archFolder);
  std::string bundle = parentFolder(contentsFolder);
  const auto lastName = [](const std::string& folder) {
    const auto slash = folder.find_last_of('/');
    return slash == std::string::npos ? std::string_view(folder)
                                      : std::string_view(folder).substr(slash + 1);
  };
  const std::string_view bundleName = lastName(bundle);
  bool named = false;
  for (std::string_view suffix : kBundleSuffixes)
    named = named || (bundleName.size() > suffix.size() && bundleName.ends_with(suffix));
  // Both the Contents name and the suffix must match, or the result is empty.
  if (lastName(contentsFolder) != kBundleContents || !named) bundle.clear();
  return bundle;
}

std::string bundleParentFolder(std::string_view path) {
  const std::string bundle = bundleFolder(path);
  // Outside a bundle this is the module's own folder.
  return bundle.empty() ? parentFolder(path) : parentFolder(bundle);
}

std::string resourceFolder(std::string_view fallbackBundle) {
  const std::string module = modulePath();
  const std::string bundle = bundleFolder(module);
  if (!bundle.empty()) return joinPath(bundle, kBundleResources);
  // "/p/X.clap" gives "/p/Resources".
  if (module.size() > kClapSuffix.size() && module.ends_with(kClapSuffix))
    return joinPath(parentFolder(module), kClapResources);
  return joinPath(joinPath(pluginFolder(), fallbackBundle), kBundleResources);
}

std::string joinPath(std::string_view folder, std::string_view name) {
  std::string joined(folder);
  // An empty folder leaves name as it is, so the result stays relative.
  if (!joined.empty() && joined.back() != '/') joined += '/';
  joined += name;
  return joined;
}

} // namespace platform
