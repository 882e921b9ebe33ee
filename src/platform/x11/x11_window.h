// The editor's X11 window: its own X connection, a child of the host's
// window, with the backing image the renderer draws into. It translates X
// events into the graphics context's calls and holds what is open on top
// (menu, text field, modal panel, file dialog). Internal to X11Platform.
#pragma once

#include <cairo.h>

#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <string>

// Ours before Xlib (through the widgets), whose macros would otherwise
// rewrite our names.
#include "graphics/Graphics.h"
#include "platform/x11/x11_input_method.h"
#include "platform/x11/x11_widgets.h"
#include "platform/x11/x11_xembed.h"

namespace platform::x11 {

class X11Window {
public:
  X11Window(qm::gfx::Graphics& graphics, qm::IMainLoop& mainLoop, CairoRenderer& renderer);
  ~X11Window();

  bool open(const std::string& displayName, bool inputMethod, Window parent, int w, int h);

  void close();

  bool isOpen() const;
  Window window() const;
  float screenScale() const { return dpiScale_; }
  const std::shared_ptr<bool>& alive() const;

  Host host() const;

  // --- Timer ---
  void startTimer(int fps, std::function<void()> tick);
  void stopTimer();

  // --- Size and drawing ---
  int pixels(float points) const {
    return static_cast<int>(std::lround(static_cast<double>(points) * screenScale_));
  }
  void resize(int w, int h);
  void drawResize(int w, int h, float screenScale);
  void beginFrame(float pixelScale);
  void clip(const qm::gfx::IRECT& r);
  void endFrame();

  // --- Events ---
  void processEvents();

  // Hands over the answers of whatever finished, after its windows are gone.
  void deliverFinished();

  void dispatch(XEvent& event);

  // A key goes to what is open on top; otherwise to the control under the
  // pointer. False when nothing used it.
  bool routeKey(const qm::gfx::IKeyPress& key, bool isDown);

  bool hostKey(const qm::gfx::IKeyPress& key, bool isDown);

  void passKeyToHost(XEvent event);

  float logical(int px) const {
    const float s = graphics_.GetBackingPixelScale();
    return s > 0.f ? static_cast<float>(px) / s : static_cast<float>(px);
  }

  qm::gfx::IMouseMod modifiers(unsigned state, int button = 0) const;

  void buttonPress(XButtonEvent& e);

  void buttonRelease(XButtonEvent& e);

  void motion(XMotionEvent& e);

  void forgetClicks();

  // --- Cursor ---
  qm::gfx::ECursor setCursor(qm::gfx::ECursor cursor);

  Cursor cursorFor(qm::gfx::ECursor cursor);

  void hideCursor(bool hide, bool lock);

  // --- What is open on top ---
  std::unique_ptr<MenuSession> menu_;
  std::unique_ptr<TextField> field_;
  std::unique_ptr<ModalPanel> modal_;
  std::unique_ptr<FileDialogProcess> dialog_;

  // A darkened copy of the editor for a modal panel to lie on.
  cairo_surface_t* backdrop();
  int editorWidth() const { return editor_.width(); }
  int editorHeight() const { return editor_.height(); }
  Display* display() const { return display_; }

private:
  qm::gfx::Graphics& graphics_;
  qm::IMainLoop& mainLoop_;
  CairoRenderer& renderer_;
  Display* display_ = nullptr;
  Window parent_ = 0;
  BufferedWindow editor_;
  XEmbedClient xembed_;
  // Mutable: the widgets reach them through the const host().
  mutable Clipboard clipboard_;
  mutable InputMethod inputMethod_;
  qm::IMainLoop::Handle fdHandle_ = 0;
  qm::IMainLoop::Handle timerHandle_ = 0;
  std::function<void()> tick_;
  float dpiScale_ = 1.f;
  float screenScale_ = 1.f;
  float pixelScale_ = 1.f;
  qm::gfx::IRECT damage_;
  int lastX_ = 0, lastY_ = 0;
  unsigned buttonsHeld_ = 0;
  int clickButton_ = 0, clickCount_ = 0, clickX_ = 0, clickY_ = 0;
  Time clickTime_ = 0;
  qm::gfx::ECursor cursor_ = qm::gfx::ECursor::Arrow;
  std::map<unsigned, Cursor> cursors_;
  Cursor blankCursor_ = 0;
  bool hidden_ = false, locked_ = false;
  int hideX_ = 0, hideY_ = 0;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace platform::x11
