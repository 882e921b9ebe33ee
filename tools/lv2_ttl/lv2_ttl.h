// Writes Halvora.lv2's description from the parameter table and the factory
// bank: manifest.ttl (what the bundle holds), halvora.ttl (the plug-in, its
// ports and port groups, and its editor) and presets.ttl (the 64 factory
// programs as presets, with their port values and state).
#pragma once

#include <string>
#include <vector>

#include "factory_bank/factory_source.h"

namespace lv2ttl {

struct Description {
  std::string version; // "major.minor.micro", the project's version
  bool withUi = true;  // describe the editor's binary
};

struct Files {
  std::string manifest;
  std::string plugin;
  std::string presets;
};

// The three files' texts; false (with the reason in error) when the
// programs do not fit the bank or the version is unreadable.
bool describe(const Description& description, const std::vector<factory::Program>& programs,
              Files& files, std::string& error);

// Standard base64 with padding.
std::string base64(const unsigned char* data, size_t size);

} // namespace lv2ttl
