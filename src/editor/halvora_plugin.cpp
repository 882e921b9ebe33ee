/*
 * Builds the instrument together with its editor. The constructor gives the editor a graphics
 * factory at the editor's size and 60 frames per second, a layout drawn at the configured GUI
 * scale, and an X11 window system that reads the bundle's resources.
 */
#include "editor/halvora_plugin.h"

#include <memory>
#include <mutex>

#include "editor/placeholder_layout.h"
#include "framework/construction_mutex.h"
#include "graphics/Graphics.h"
#include "platform/paths.h"
#include "platform/x11_platform.h"

HalvoraPlugin::HalvoraPlugin() {
  editor_.SetGraphicsFactory([this](qm::gfx::GraphicsEditorDelegate& delegate) {
    return std::make_unique<qm::gfx::Graphics>(delegate, GetEditorWidth(), GetEditorHeight(),
                                               kFramesPerSecond, 1.f);
  });
  editor_.SetLayoutFunction([this](qm::gfx::Graphics& graphics) {
    layoutPlaceholderPanel(graphics, settings().guiScale);
  });
  platform::X11Platform::Options options;
  options.resources.push_back(resourceFolder());
  editor_.SetPlatformFactory(platform::X11Platform::Factory(options));
}

std::string HalvoraPlugin::resourceFolder() {
  return platform::joinPath(platform::pluginFolder(), "Halvora.vst3/Contents/Resources");
}

namespace qm {
HalvoraPlugin* MakeHalvoraPlugin() {
  // The lock is held until the constructor has run, so construction is serialized with everything
  // else that takes this mutex.
  std::lock_guard<std::mutex> lock(ConstructionMutex());
  return new HalvoraPlugin();
}
} // namespace qm
