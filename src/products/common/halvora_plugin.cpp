/*
 * Builds the instrument with its editor: the constructor gives the editor an X11 platform that
 * looks for its files in the bundle's resource folder, and the factory function creates each
 * instance only while holding the process-wide construction mutex.
 */
#include "products/common/halvora_plugin.h"

#include <mutex>

#include "framework/construction_mutex.h"
#include "platform/paths.h"
#include "platform/x11/x11_platform.h"

HalvoraPlugin::HalvoraPlugin() {
  platform::X11Platform::Options options;
  options.resources.push_back(resourceFolder());
  editor_.SetPlatformFactory(platform::X11Platform::Factory(options));
}

std::string HalvoraPlugin::resourceFolder() {
  return platform::resourceFolder(Halvora::kVst3BundleName);
}

namespace qm {
HalvoraPlugin* MakeHalvoraPlugin() {
  std::lock_guard<std::mutex> lock(ConstructionMutex());
  return new HalvoraPlugin();
}
} // namespace qm
