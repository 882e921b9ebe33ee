// HalvoraPlugin: the instrument with its editor, the class the module
// offers. The sound (src/core) knows nothing of windows; this adds the
// graphics framework's editor delegate to it, with the panel's layout and
// the X11 window system.
#pragma once

#include <string>

#include "core/halvora.h"
#include "graphics/GraphicsEditorDelegate.h"

class HalvoraPlugin : public Halvora {
public:
  static constexpr int kFramesPerSecond = 60;

  HalvoraPlugin();

  qm::IEditorDelegate* GetEditorDelegate() override { return &editor_; }
  qm::gfx::GraphicsEditorDelegate& editor() { return editor_; }

  // The bundle's Contents/Resources: the panel's images and font.
  static std::string resourceFolder();

private:
  // After the instrument: destroyed first, closing an editor left open.
  qm::gfx::GraphicsEditorDelegate editor_{*this};
};

namespace qm {
// The factory's create function: one instance, built under the process-wide
// construction mutex.
HalvoraPlugin* MakeHalvoraPlugin();
} // namespace qm
