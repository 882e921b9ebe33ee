/*
 * Builds a Graphics context on demand from the graphics factory and the platform factory, opens it
 * in the host's window, and destroys it on close. On close it records the context's logical size
 * and draw scale, so the next opening and the host's size queries give the same window. Window
 * sizes for the host are derived from the panel's logical size, its draw scale and the screen
 * scale; the host's own scale is kept across openings. Parameter values, MIDI and keys are passed
 * to the open context's controls, and each of these forwarding calls does nothing while no context
 * exists.
 */
#include "graphics/GraphicsEditorDelegate.h"

#include <algorithm>
#include <cmath>

#include "graphics/Graphics.h"

namespace qm::gfx {

GraphicsEditorDelegate::GraphicsEditorDelegate(PluginAPIBase& plug) : plug_(plug) {}

GraphicsEditorDelegate::~GraphicsEditorDelegate() {
  if (graphics_) {
    // The plug-in's editor connection is cleared before the context is destroyed, with no
    // OnUIClose and no window close.
    plug_.SetEditorConnection(nullptr);
    graphics_.reset();
  }
}

std::unique_ptr<Graphics> GraphicsEditorDelegate::CreateGraphics() {
  // Null when no factory is set, which makes OpenWindow fail.
  return graphicsFactory_ ? graphicsFactory_(*this) : nullptr;
}

void GraphicsEditorDelegate::LayoutUI(Graphics& graphics) {
  if (layout_) layout_(graphics);
}

void GraphicsEditorDelegate::SetPlatformFactory(PlatformFactory factory) {
  // A null factory clears the member rather than being wrapped into a callable that returns null.
  if (!factory) {
    platformFactory_ = nullptr;
    return;
  }
  // Wrapping lets both factory kinds share platformFactory_; the context and main loop are
  // ignored.
  platformFactory_ = [factory = std::move(factory)](Graphics&, IMainLoop*) { return factory(); };
}

bool GraphicsEditorDelegate::OpenWindow(void* parent, IMainLoop* mainLoop) {
  // A context left from an earlier call is reused, not rebuilt.
  if (!graphics_) {
    // Checked first, so no context is built only to be thrown away.
    if (!platformFactory_) return false;
    std::unique_ptr<Graphics> graphics = CreateGraphics();
    if (!graphics) return false;
    std::unique_ptr<IGraphicsPlatform> platform = platformFactory_(*graphics, mainLoop);
    if (!platform) return false;
    graphics->SetPlatform(std::move(platform));
    graphics_ = std::move(graphics);
    float width = 0.f, height = 0.f, drawScale = 1.f;
    // Without a recorded size (before the first close) the context keeps the size the graphics
    // factory gave it.
    if (GetOpeningSize(width, height, drawScale)) {
      // The host made its window at the size GetWindowSize reported: the
      // editor opens at it, and nobody asks the host for it again.
      graphics_->Resize(static_cast<int>(width), static_cast<int>(height), drawScale, false);
      plug_.EditorResizedByHost(graphics_->WindowWidth(), graphics_->WindowHeight());
    }
  }
  // A repeated call returns true without reopening.
  if (graphics_->WindowIsOpen()) return true;
  // A failed open drops the context again, so the next call starts from the factories.
  if (!graphics_->OpenWindow(parent)) {
    plug_.SetEditorConnection(nullptr);
    graphics_.reset();
    return false;
  }
  // Applied only after the window opened, replacing whatever scale the window system picked.
  if (hostScale_ > 0.f) graphics_->SetScreenScale(hostScale_);
  return true;
}

bool GraphicsEditorDelegate::EditorWindowIsOpen() const {
  return graphics_ && graphics_->WindowIsOpen();
}

void* GraphicsEditorDelegate::NativeWindow() const {
  return graphics_ && graphics_->GetPlatform() ? graphics_->GetPlatform()->NativeWindow() : nullptr;
}

void GraphicsEditorDelegate::CloseWindow() {
  // closing_ makes a call from inside OnUIClose or the window's close return here instead of
  // closing twice.
  if (closing_ || !graphics_) return;
  closing_ = true;
  plug_.OnUIClose();
  // Recorded before the context is destroyed; GetOpeningSize reopens at this logical size and draw
  // scale.
  lastWidth_ = graphics_->Width();
  lastHeight_ = graphics_->Height();
  lastDrawScale_ = graphics_->GetDrawScale();
  plug_.SetEditorConnection(nullptr);
  graphics_->CloseWindow();
  graphics_.reset();
  closing_ = false;
}

void GraphicsEditorDelegate::SetScreenScale(float scale) {
  // Rejects zero, negative, NaN (the negated comparison is true for NaN) and infinite values, so
  // hostScale_ is either 0 (unset) or usable.
  if (!(scale > 0.f) || !std::isfinite(scale)) return;
  hostScale_ = scale;
  if (graphics_) graphics_->SetScreenScale(scale);
}

float GraphicsEditorDelegate::screenScale() const {
  if (graphics_) return graphics_->GetScreenScale();
  // 1 while no context exists and the host has set no scale.
  return hostScale_ > 0.f ? hostScale_ : 1.f;
}

bool GraphicsEditorDelegate::GetOpeningSize(float& width, float& height, float& drawScale) const {
  // lastWidth_ and the others stay 0 until the first CloseWindow, so this is false before it; the
  // !(x > 0) form also rejects a NaN scale.
  if (lastWidth_ <= 0 || lastHeight_ <= 0 || !(lastDrawScale_ > 0.f)) return false;
  width = static_cast<float>(lastWidth_);
  height = static_cast<float>(lastHeight_);
  drawScale = lastDrawScale_;
  return true;
}

void GraphicsEditorDelegate::panelSize(float& width, float& height, float& drawScale) const {
  if (graphics_) {
    width = static_cast<float>(graphics_->Width());
    height = static_cast<float>(graphics_->Height());
    drawScale = graphics_->GetDrawScale();
  } else if (GetOpeningSize(width, height, drawScale)) {
    return;
  } else {
    // Before the first opening: the plug-in's window size at scale 1.
    width = static_cast<float>(std::max(plug_.GetEditorWidth(), 1));
    height = static_cast<float>(std::max(plug_.GetEditorHeight(), 1));
    drawScale = 1.f;
  }
}

void GraphicsEditorDelegate::GetWindowSize(int& width, int& height) const {
  float w = 0.f, h = 0.f, drawScale = 1.f;
  panelSize(w, h, drawScale);
  const float s = screenScale();
  // As the window system rounds the window in points to pixels.
  width = static_cast<int>(std::lround(static_cast<float>(static_cast<int>(w * drawScale)) * s));
  height = static_cast<int>(std::lround(static_cast<float>(static_cast<int>(h * drawScale)) * s));
}

// The panel keeps its logical size and changes its draw scale, so the
// window keeps the panel's aspect; its limits are the plug-in's size limits
// (at screen scale 1).
void GraphicsEditorDelegate::ConstrainWindowSize(int& width, int& height) const {
  float w = 0.f, h = 0.f, drawScale = 1.f;
  panelSize(w, h, drawScale);
  const float s = screenScale();
  // lo and hi are the draw scales at which the panel reaches its minimum and maximum, e.g. a
  // 400x300 panel with min 200x200 and max 800x900 gives lo = max(0.5, 0.667) = 0.667 and hi =
  // min(2, 3) = 2.
  const float lo = std::max(static_cast<float>(plug_.GetMinWidth()) / w,
                            static_cast<float>(plug_.GetMinHeight()) / h);
  const float hi = std::min(static_cast<float>(plug_.GetMaxWidth()) / w,
                            static_cast<float>(plug_.GetMaxHeight()) / h);
  // The largest draw scale that fits the requested pixels: 1000x1000 at screen scale 1 gives
  // min(2.5, 3.33) = 2.5, clamped to 2, so 800x600.
  float fit = std::min(static_cast<float>(width) / (w * s), static_cast<float>(height) / (h * s));
  // A zero panel size or screen scale makes fit infinite or NaN; the current draw scale is used
  // then.
  if (!std::isfinite(fit)) fit = drawScale;
  // Ordering the bounds keeps std::clamp's precondition (low <= high) even when a minimum exceeds
  // its maximum.
  fit = std::clamp(fit, std::min(lo, hi), std::max(lo, hi));
  width = static_cast<int>(std::lround(w * fit * s));
  height = static_cast<int>(std::lround(h * fit * s));
}

void GraphicsEditorDelegate::OnHostResize(int width, int height) {
  // Ignored with no context or a non-positive size.
  if (!graphics_ || width <= 0 || height <= 0) return;
  int current = 0, currentHeight = 0;
  GetWindowSize(current, currentHeight);
  // Resizing to the current window size does nothing, so rounding in GetWindowSize cannot make the
  // draw scale drift.
  if (width == current && height == currentHeight) return;
  const float s = graphics_->GetScreenScale();
  // The draw scale at which the unchanged logical size fills the host's window along the tighter
  // axis, e.g. a 400x300 panel at screen scale 1 in a 1000x600 window gives min(2.5, 2) = 2.
  const float fit =
      std::min(static_cast<float>(width) / (static_cast<float>(graphics_->Width()) * s),
               static_cast<float>(height) / (static_cast<float>(graphics_->Height()) * s));
  graphics_->Resize(graphics_->Width(), graphics_->Height(), fit, false);
  plug_.EditorResizedByHost(graphics_->WindowWidth(), graphics_->WindowHeight());
}

bool GraphicsEditorDelegate::hostKey(const EditorKey& key, bool isDown) {
  if (!graphics_ || !graphics_->GetPlatform()) return false;
  IKeyPress press;
  static_assert(sizeof press.utf8 == sizeof key.utf8);
  std::copy(std::begin(key.utf8), std::end(key.utf8), std::begin(press.utf8));
  // The copy covers the whole array and the last byte is forced to 0, so press.utf8 is terminated
  // even when key.utf8 was full.
  press.utf8[sizeof press.utf8 - 1] = 0;
  press.VK = key.vk;
  press.S = key.shift;
  press.C = key.control;
  press.A = key.alt;
  return graphics_->GetPlatform()->OnHostKey(press, isDown);
}

void GraphicsEditorDelegate::SendControlValueFromDelegate(int tag, double normalized) {
  if (!graphics_) return;
  if (IControl* control = graphics_->GetControlWithTag(tag)) {
    // Slot 0 only; because it goes through SetValueFromDelegate, a control the user holds ignores
    // it.
    control->SetValueFromDelegate(normalized, 0);
  }
}

void GraphicsEditorDelegate::SendParameterValueToControls(int paramIdx, double normalized) {
  if (!graphics_) return;
  // Each control the context finds for paramIdx gets the value in the slot the context reports for
  // it.
  graphics_->ForControlWithParam(paramIdx, [normalized](IControl& control, int valIdx) {
    control.SetValueFromDelegate(normalized, valIdx);
  });
}

void GraphicsEditorDelegate::SendMidiMsgToControls(const IMidiMsg& msg) {
  if (!graphics_) return;
  // Every control gets every message; OnMidi does any filtering.
  for (int i = 0; i < graphics_->NControls(); ++i) graphics_->GetControl(i)->OnMidi(msg);
}

bool GraphicsEditorDelegate::PopupHostContextMenu(
    int paramIdx, int x, int y, const std::vector<IHostLink::ContextMenuItem>& items,
    std::function<void(int tag)> onChoice) {
  IHostLink* host = plug_.GetHostLink();
  // The host places it in its own units, as it sizes the window.
  const float s = screenScale();
  // Window points are scaled to the host's pixels, e.g. x = 100 at screen scale 1.5 becomes 150.
  const int hostX = static_cast<int>(std::lround(static_cast<float>(x) * s));
  const int hostY = static_cast<int>(std::lround(static_cast<float>(y) * s));
  // Without a host link the result is false and onChoice is dropped unused.
  return host &&
         host->PopupParameterContextMenu(paramIdx, hostX, hostY, items, std::move(onChoice));
}

} // namespace qm::gfx
