// The binding's editor: embedded as an X11 child of the host's window and
// driven by the host's timers and descriptor support (no thread of ours).
//
//   create(x11, embedded) -> the host offers timers and descriptors, or no
//   set_parent(window)    -> the editor opens in it, its X connection and
//                            frame timer registered with the host
//   destroy()             -> the editor closes; every registration it made
//                            is undone
//
// Hosts call in odd orders: set_parent before create, twice, destroy
// without create. Each ends in a defined state; a refused call changes
// nothing.
#include <cmath>
#include <cstring>

#include "framework/clap/plugin_clap.h"

namespace qm::clap {

bool PluginClap::guiApiSupported(const char* api, bool isFloating) const {
  return api && std::strcmp(api, kWindowApiX11) == 0 && !isFloating && plug_->HasUI() &&
         plug_->GetEditorDelegate();
}

bool PluginClap::guiCreate(const char* api, bool isFloating) {
  HostCall call(*this);
  if (guiCreated_) {
    log(kLogHostMisbehaving, "Halvora: the editor was created twice");
    return false;
  }
  if (!guiApiSupported(api, isFloating)) return false;
  // Without the host's timers and descriptor support the editor could
  // neither hear its X connection nor draw: refuse rather than open a
  // window that never answers.
  if (!hostTimers_ || !hostFds_ || !hostTimers_->registerTimer || !hostFds_->registerFd) {
    log(kLogError, "Halvora: the host offers no timer or file descriptor support; the editor "
                   "cannot open");
    return false;
  }
  guiCreated_ = true;
  return true;
}

void PluginClap::guiDestroy() {
  HostCall call(*this);
  if (!guiCreated_) return;
  guiCreated_ = false;
  if (IEditorDelegate* editor = plug_->GetEditorDelegate()) editor->CloseWindow();
  // Whatever the editor left registered goes too.
  guiLoop_.reset();
}

bool PluginClap::guiSetScale(double scale) {
  HostCall call(*this);
  IEditorDelegate* editor = plug_->GetEditorDelegate();
  if (!editor || !std::isfinite(scale) || scale <= 0.0 || scale > 8.0) return false;
  editor->SetScreenScale(static_cast<float>(scale));
  return true;
}

bool PluginClap::guiSize(uint32_t& width, uint32_t& height) const {
  const IEditorDelegate* editor = plug_->GetEditorDelegate();
  if (!editor) return false;
  int w = 0, h = 0;
  editor->GetWindowSize(w, h);
  if (w <= 0 || h <= 0) return false;
  width = static_cast<uint32_t>(w);
  height = static_cast<uint32_t>(h);
  return true;
}

bool PluginClap::guiResizeHints(GuiResizeHints& hints) const {
  hints.canResizeHorizontally = true;
  hints.canResizeVertically = true;
  hints.preserveAspectRatio = true;
  hints.aspectRatioWidth = static_cast<uint32_t>(std::max(plug_->GetEditorWidth(), 1));
  hints.aspectRatioHeight = static_cast<uint32_t>(std::max(plug_->GetEditorHeight(), 1));
  return true;
}

bool PluginClap::guiAdjustSize(uint32_t& width, uint32_t& height) const {
  const IEditorDelegate* editor = plug_->GetEditorDelegate();
  if (!editor || width == 0 || height == 0) return false;
  int w = static_cast<int>(std::min<uint32_t>(width, INT32_MAX));
  int h = static_cast<int>(std::min<uint32_t>(height, INT32_MAX));
  editor->ConstrainWindowSize(w, h);
  width = static_cast<uint32_t>(w);
  height = static_cast<uint32_t>(h);
  return true;
}

bool PluginClap::guiSetSize(uint32_t width, uint32_t height) {
  HostCall call(*this);
  IEditorDelegate* editor = plug_->GetEditorDelegate();
  if (!guiCreated_ || !editor || width == 0 || height == 0) return false;
  int w = static_cast<int>(std::min<uint32_t>(width, INT32_MAX));
  int h = static_cast<int>(std::min<uint32_t>(height, INT32_MAX));
  editor->ConstrainWindowSize(w, h);
  plug_->OnParentWindowResize(w, h);
  if (editor->EditorWindowIsOpen()) editor->OnHostResize(w, h);
  return true;
}

bool PluginClap::guiSetParent(const Window* window) {
  HostCall call(*this);
  IEditorDelegate* editor = plug_->GetEditorDelegate();
  if (!guiCreated_ || !editor || !window || !window->api ||
      std::strcmp(window->api, kWindowApiX11) != 0 || window->x11 == 0) {
    log(kLogHostMisbehaving, "Halvora: set_parent needs a created editor and an X11 window");
    return false;
  }
  if (editor->EditorWindowIsOpen()) {
    log(kLogHostMisbehaving, "Halvora: the editor already has a parent window");
    return false;
  }
  guiLoop_ = std::make_unique<HostMainLoop>(host_, hostTimers_, hostFds_);
  // X11 window ids travel as pointers through the editor seam.
  if (!editor->OpenWindow(reinterpret_cast<void*>(window->x11), guiLoop_.get())) {
    guiLoop_.reset();
    log(kLogError, "Halvora: the editor could not open in the host's window");
    return false;
  }
  return true;
}

bool PluginClap::ResizeEditor(int width, int height) {
  if (!guiCreated_ || !hostGui_ || !hostGui_->requestResize || width <= 0 || height <= 0)
    return false;
  return hostGui_->requestResize(host_, static_cast<uint32_t>(width),
                                 static_cast<uint32_t>(height));
}

} // namespace qm::clap
