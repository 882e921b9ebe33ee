// The one instrument class the module offers, as the instrument describes
// it. The binding knows only the plug-in base: the instrument defines
// RegisteredPluginClass in its own folder, and the factory describes and
// creates whatever it returns.
#pragma once

#include <cstdint>

namespace qm {
class PluginProcessor;
}

namespace qm::vst3 {

struct PluginClass {
  uint8_t cid[16];
  const char* vendor;
  const char* url;
  const char* email;
  const char* name;
  const char* category;
  const char* subCategories;
  const char* version;
  const char* sdkVersion;
  // A new instance, or null when it cannot be made.
  PluginProcessor* (*create)();
};

// Defined by the instrument.
const PluginClass& RegisteredPluginClass();

} // namespace qm::vst3
