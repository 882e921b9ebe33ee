// GraphicsEditorDelegate: the editor's side of the plug-in. It opens and
// closes the editor window (creating and destroying the graphics context),
// routes parameter values from the plug-in to the controls bound to them,
// and hands the controls' changes and edit gestures to the plug-in base.
//
// The plug-in owns one (usually as a base, declared after the plug-in base
// so it goes first at destruction) and tells it three things:
//
//   SetGraphicsFactory  makes a context of the editor's size and frame rate
//   SetLayoutFunction   attaches the controls to a new context
//   SetPlatformFactory  makes the window system (the X11 view, the
//                       offscreen renderer in tests) for a new context,
//                       living in the host's main loop
//
// It is also the editor as the host binding sees it (qm::IEditorDelegate):
// the binding's view opens and closes it, sizes it and forwards keys.
//
// Every call comes from the host's main thread.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/editor_connection.h"
#include "framework/editor_delegate.h"
#include "framework/host_link.h"
#include "framework/iparam.h"
#include "framework/plugin_api_base.h"
#include "graphics/IGraphicsPlatform.h"

namespace qm::gfx {

class Graphics;

class GraphicsEditorDelegate : public IEditorConnection, public IEditorDelegate {
public:
  using GraphicsFactory = std::function<std::unique_ptr<Graphics>(GraphicsEditorDelegate&)>;
  using LayoutFunction = std::function<void(Graphics&)>;
  // The window system for a new context: it sends its input to graphics
  // and registers its descriptors and timers with mainLoop (null when the
  // caller drives it itself, as the offscreen tests do).
  using WindowPlatformFactory =
      std::function<std::unique_ptr<IGraphicsPlatform>(Graphics& graphics, IMainLoop* mainLoop)>;
  // A window system that needs neither.
  using PlatformFactory = std::function<std::unique_ptr<IGraphicsPlatform>()>;

  explicit GraphicsEditorDelegate(PluginAPIBase& plug);
  // Destroys an editor left open without calling back into the plug-in
  // (which may already be half destroyed).
  ~GraphicsEditorDelegate() override;
  GraphicsEditorDelegate(const GraphicsEditorDelegate&) = delete;
  GraphicsEditorDelegate& operator=(const GraphicsEditorDelegate&) = delete;

  PluginAPIBase& GetPlugin() const { return plug_; }
  const IParam* GetParam(int paramIdx) const { return plug_.GetParam(paramIdx); }
  int NParams() const { return plug_.NParams(); }

  void SetGraphicsFactory(GraphicsFactory factory) { graphicsFactory_ = std::move(factory); }
  void SetLayoutFunction(LayoutFunction layout) { layout_ = std::move(layout); }
  void SetPlatformFactory(WindowPlatformFactory factory) { platformFactory_ = std::move(factory); }
  void SetPlatformFactory(PlatformFactory factory);
  void SetPlatformFactory(std::nullptr_t) { platformFactory_ = nullptr; }

  // A new context from the graphics factory (null without one).
  virtual std::unique_ptr<Graphics> CreateGraphics();
  // Attaches the controls to a context that just opened.
  virtual void LayoutUI(Graphics& graphics);

  // Creates the context (resized to the opening size, if there is one) and
  // opens its window in parent. False when there is no factory or
  // platform, or the window cannot open; the context is then gone again.
  bool OpenWindow(void* parent) { return OpenWindow(parent, nullptr); }
  bool OpenWindow(void* parent, IMainLoop* mainLoop) override;
  // OnUIClose, records the size and draw scale, closes the window and
  // destroys the context. A call while one is running is ignored.
  void CloseWindow() override;
  bool EditorWindowIsOpen() const override;
  void* NativeWindow() const override;
  // The open context, or null.
  Graphics* GetUI() const { return graphics_.get(); }
  // Kept for the next opening too: the host's scale wins over the one the
  // window system guesses.
  void SetScreenScale(float scale) override;

  // --- Size, as the host sees it (pixels: points x screen scale) ---
  void GetWindowSize(int& width, int& height) const override;
  void ConstrainWindowSize(int& width, int& height) const override;
  // Rescales the panel (its logical size kept) to fit the host's window.
  void OnHostResize(int width, int height) override;
  bool OnKeyDown(const EditorKey& key) override { return hostKey(key, true); }
  bool OnKeyUp(const EditorKey& key) override { return hostKey(key, false); }
  // The logical size and draw scale recorded at the last close (0 before).
  int GetLastWidth() const { return lastWidth_; }
  float GetLastDrawScale() const { return lastDrawScale_; }

  // --- From the plug-in to the controls ---
  // Every control bound to paramIdx takes value (made normalised when it is
  // not), then the plug-in's OnParamChangeUI.
  void SendParameterValueFromDelegate(int paramIdx, double value, bool normalized) {
    plug_.SendParameterValueFromDelegate(paramIdx, value, normalized);
  }
  // The control with that tag takes the value in slot 0.
  void SendControlValueFromDelegate(int tag, double normalized);

  // IEditorConnection
  void SendParameterValueToControls(int paramIdx, double normalized) override;
  void SendMidiMsgToControls(const IMidiMsg& msg) override;
  void SendSysexMsgToControls(const ISysEx& msg) override { (void)msg; }

  // --- From the controls to the plug-in ---
  void SendParameterValueFromUI(int paramIdx, double normalized) {
    plug_.SendParameterValueFromUI(paramIdx, normalized);
  }
  void BeginInformHostOfParamChangeFromUI(int paramIdx) {
    OnEditBegins(paramIdx);
    plug_.BeginInformHostOfParamChangeFromUI(paramIdx);
  }
  void EndInformHostOfParamChangeFromUI(int paramIdx) {
    plug_.EndInformHostOfParamChangeFromUI(paramIdx);
    OnEditEnds(paramIdx);
  }
  // Around every gesture of the player on a control, after its value has
  // settled at the end.
  virtual void OnEditBegins(int paramIdx) { (void)paramIdx; }
  virtual void OnEditEnds(int paramIdx) { (void)paramIdx; }
  // A key pressed while the editor has the keyboard, before the control
  // under the pointer sees it; true when taken.
  virtual bool OnEditorKey(const IKeyPress& key) {
    (void)key;
    return false;
  }
  // Tells the host the new window size; true when the view must follow.
  bool EditorResizeFromUI(int width, int height, bool needsPlatformResize) {
    return plug_.EditorResizeFromUI(width, height, needsPlatformResize);
  }
  // The host's context menu for a parameter (see IHostLink) at (x, y) in
  // window points, which the host gets in its units (as GetWindowSize).
  bool PopupHostContextMenu(int paramIdx, int x, int y,
                            const std::vector<IHostLink::ContextMenuItem>& items,
                            std::function<void(int tag)> onChoice);

  int GetMinWidth() const { return plug_.GetMinWidth(); }
  int GetMaxWidth() const { return plug_.GetMaxWidth(); }
  int GetMinHeight() const { return plug_.GetMinHeight(); }
  int GetMaxHeight() const { return plug_.GetMaxHeight(); }

protected:
  // The logical size and draw scale the next opening shows, so the host is
  // told the right window size before the editor opens (GetWindowSize) and
  // the window opens at it. False: the graphics factory's size. By default
  // the size recorded at the last close.
  virtual bool GetOpeningSize(float& width, float& height, float& drawScale) const;

private:
  bool hostKey(const EditorKey& key, bool isDown);
  float screenScale() const;
  // The panel's logical size and the draw scale it is (or will be) shown at.
  void panelSize(float& width, float& height, float& drawScale) const;
  // The window's size in the host's pixels for a panel at a draw scale.
  void windowSizeAt(float panelWidth, float panelHeight, float drawScale, int& width,
                    int& height) const;
  float drawScaleFitting(int width, int height) const;

  PluginAPIBase& plug_;
  GraphicsFactory graphicsFactory_;
  LayoutFunction layout_;
  WindowPlatformFactory platformFactory_;
  float hostScale_ = 0.f; // 0 until the host sets one
  std::unique_ptr<Graphics> graphics_;
  bool closing_ = false;
  int lastWidth_ = 0;
  int lastHeight_ = 0;
  float lastDrawScale_ = 0.f;
};

} // namespace qm::gfx
