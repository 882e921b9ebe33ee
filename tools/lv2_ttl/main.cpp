// lv2_ttl FACTORY BUNDLE VERSION [--no-ui]: writes manifest.ttl,
// halvora.ttl and presets.ttl into the bundle folder from the parameter
// table and the factory programs of FACTORY. Each file is replaced
// atomically; a bad source stops with one line naming the place.
#include <cstdio>
#include <cstring>

#include "factory_bank/factory_source.h"
#include "lv2_ttl/lv2_ttl.h"
#include "platform/files.h"
#include "platform/paths.h"

int main(int argc, char** argv) {
  if (argc < 4 || argc > 5 || (argc == 5 && std::strcmp(argv[4], "--no-ui") != 0)) {
    std::fprintf(stderr, "usage: %s FACTORY BUNDLE VERSION [--no-ui]\n", argv[0]);
    return 2;
  }
  const std::string sourcePath = argv[1];
  const std::string bundle = argv[2];
  std::string text;
  if (!platform::readFile(sourcePath, text)) {
    std::fprintf(stderr, "lv2_ttl: cannot read %s\n", sourcePath.c_str());
    return 1;
  }
  const factory::ParseResult source = factory::parseSource(text, sourcePath);
  if (!source.ok()) {
    std::fprintf(stderr, "lv2_ttl: %s\n", source.error.c_str());
    return 1;
  }
  lv2ttl::Description description;
  description.version = argv[3];
  description.withUi = argc == 4;
  lv2ttl::Files files;
  std::string error;
  if (!lv2ttl::describe(description, source.programs, files, error)) {
    std::fprintf(stderr, "lv2_ttl: %s\n", error.c_str());
    return 1;
  }
  platform::createFolders(bundle);
  const std::pair<const char*, const std::string*> outputs[] = {
      {"manifest.ttl", &files.manifest},
      {"halvora.ttl", &files.plugin},
      {"presets.ttl", &files.presets},
  };
  for (const auto& [name, contents] : outputs) {
    const std::string path = platform::joinPath(bundle, name);
    if (!platform::replaceFile(path, *contents)) {
      std::fprintf(stderr, "lv2_ttl: cannot write %s\n", path.c_str());
      return 1;
    }
  }
  return 0;
}
