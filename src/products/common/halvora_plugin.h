// HalvoraPlugin: the instrument with its editor, the class the module
// offers. The sound (src/core) knows nothing of windows; this adds the
// editor (HalvoraEditor, a graphics editor delegate) and gives it the X11
// window system.
#pragma once

#include <string>

#include "core/halvora.h"
#include "editor/halvora.editor.h"

class HalvoraPlugin : public Halvora {
public:
  HalvoraPlugin();

  qm::IEditorDelegate* GetEditorDelegate() override { return &editor_; }
  editor::HalvoraEditor& editor() { return editor_; }

  // The editor's hooks.
  void OnIdle() override {
    Halvora::OnIdle();
    editor_.OnIdle();
  }
  void resizeUI(int size) override { editor_.resizeUI(size); }
  void OnUIClose() override { editor_.OnUIClose(); }

  // The bundle's Contents/Resources: the panel's images and font.
  static std::string resourceFolder();

private:
  // After the instrument: destroyed first, closing an editor left open.
  editor::HalvoraEditor editor_{*this};
};

namespace qm {
// The factory's create function: one instance, built under the process-wide
// construction mutex.
HalvoraPlugin* MakeHalvoraPlugin();
} // namespace qm
