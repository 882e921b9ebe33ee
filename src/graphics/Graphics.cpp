/*
 * Runs one editor's view. Graphics owns the controls: the background sits at index 0, is hit last
 * and drawn first. An optional corner resizer lives outside the list, and the platform object
 * draws and talks to the window system. Pointer input finds the captured control for each touch,
 * or else the topmost hit. Mouse-down records a capture and opens host gestures for the control's
 * parameters, and mouse-up or clearCaptures closes them. The frame timer calls OnFrame, which
 * animates the controls, gathers dirty areas and redraws them. Menus and text entry run
 * asynchronously through the platform, and menuRequest_, textRequest_ and menuSerial_ match each
 * answer to its request. Bitmaps come from the process-wide cache under its mutex.
 */
#include "graphics/Graphics.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

#include "framework/bounded_string.h"
#include "graphics/BitmapCache.h"
#include "graphics/GraphicsEditorDelegate.h"
#include "graphics/IControls.h"

namespace qm::gfx {

void Graphics::ClearBitmapCache() {
  BitmapCache& cache = bitmapCache();
  // The cache is shared by every editor, so it is cleared under its lock.
  std::lock_guard<std::mutex> lock(cache.mutex);
  cache.images.clear();
}

int Graphics::BitmapCacheSize() {
  BitmapCache& cache = bitmapCache();
  std::lock_guard<std::mutex> lock(cache.mutex);
  return static_cast<int>(cache.images.size());
}

// --- Life cycle -----------------------------------------------------------------

Graphics::Graphics(GraphicsEditorDelegate& delegate, int width, int height, int fps,
                   float drawScale)
    : delegate_(delegate), width_(width), height_(height), fps_(fps), drawScale_(drawScale),
      self_(std::make_shared<Graphics*>(this)) {}

Graphics::~Graphics() {
  // Answers still pending in the window system must not reach the controls.
  if (platform_) {
    platform_->StopFrameTimer();
    if (platform_->WindowIsOpen()) platform_->CloseWindow();
  }
  // The platform is destroyed only after its timer and window are stopped.
  platform_.reset();
}

void Graphics::SetPlatform(std::unique_ptr<IGraphicsPlatform> platform) {
  platform_ = std::move(platform);
}

bool Graphics::OpenWindow(void* parent) {
  if (!platform_ || !platform_->OpenWindow(parent, WindowWidth(), WindowHeight())) return false;
  // The screen scale is set before layout so controls are laid out at the window's real scale. The
  // plugin is connected before LayoutUI and OnUIOpen. The frame timer starts last, so OnFrame
  // never runs before the controls exist.
  SetScreenScale(platform_->GetScreenScale());
  delegate_.GetPlugin().SetEditorConnection(&delegate_);
  delegate_.LayoutUI(*this);
  delegate_.GetPlugin().OnUIOpen();
  platform_->StartFrameTimer(fps_, [this] { OnFrame(); });
  return true;
}

void Graphics::CloseWindow() {
  // Captures are dropped and their gestures closed even when there is no platform.
  clearCaptures(true);
  if (!platform_) return;
  platform_->StopFrameTimer();
  if (platform_->WindowIsOpen()) platform_->CloseWindow();
}

bool Graphics::WindowIsOpen() const {
  return platform_ && platform_->WindowIsOpen();
}

// --- Controls -------------------------------------------------------------------

void Graphics::bindControl(IControl& control) {
  // Delegate and graphics must be set before OnInit, because the init, resize and rescale hooks
  // may use them.
  control.SetDelegate(delegate_);
  control.SetGraphics(*this);
  control.OnInit();
  control.OnResize();
  control.OnRescale();
}

IControl* Graphics::attachControl(std::unique_ptr<IControl> control, int tag, const char* group) {
  if (!control) return nullptr;
  // A negative tag means the control is untagged. A tag already in use refuses the control, which
  // is destroyed on return.
  if (tag >= 0 && !tags_.emplace(tag, control.get()).second) return nullptr;
  bindControl(*control);
  control->SetGroup(group);
  IControl* attached = control.get();
  controls_.push_back(std::move(control));
  attached->OnAttached();
  return attached;
}

IControl* Graphics::AttachBackground(const char* name) {
  auto background = std::make_unique<IBitmapControl>(0.f, 0.f, LoadBitmap(name, 1, false));
  bindControl(*background);
  IControl* attached = background.get();
  // The background is put in front of every control. The mouse-over index moves up by one so that
  // it keeps naming the same control.
  controls_.insert(controls_.begin(), std::move(background));
  if (mouseOverIdx_ >= 0) ++mouseOverIdx_;
  attached->OnAttached();
  return attached;
}

ICornerResizerControl* Graphics::AttachCornerResizer(std::unique_ptr<ICornerResizerControl> control,
                                                     EUIResizerMode mode, bool layoutOnResize) {
  if (!control) return nullptr;
  if (cornerResizer_) return nullptr; // the new one is deleted on return
  resizerMode_ = mode;
  layoutOnResize_ = layoutOnResize;
  cornerResizer_ = std::move(control);
  bindControl(*cornerResizer_);
  return cornerResizer_.get();
}

IControl* Graphics::GetControl(int idx) const {
  if (idx < 0 || idx >= NControls()) return nullptr;
  return controls_[static_cast<size_t>(idx)].get();
}

IControl* Graphics::GetControlWithTag(int tag) const {
  const auto it = tags_.find(tag);
  return it == tags_.end() ? nullptr : it->second;
}

// A linear search, giving -1 when the control is not in the list. The corner resizer is never
// found here.
int Graphics::GetControlIdx(const IControl* control) const {
  for (int i = 0; i < NControls(); ++i) {
    if (controls_[static_cast<size_t>(i)].get() == control) return i;
  }
  return -1;
}

template <class F>
void Graphics::forAllControls(F&& f) {
  // The corner resizer is visited after every listed control.
  for (auto& control : controls_) f(*control);
  if (cornerResizer_) f(*cornerResizer_);
}

void Graphics::UpdatePeers(IControl* caller, int valIdx) {
  if (!caller) return;
  // Only values bound to a parameter update peers. Each other control linked to the same parameter
  // gets the value at its own linked index.
  const int paramIdx = caller->GetParamIdx(valIdx);
  if (paramIdx < 0) return;
  const double value = caller->GetValue(valIdx);
  for (auto& control : controls_) {
    if (control.get() == caller) continue;
    const int peerIdx = control->LinkedToParam(paramIdx);
    if (peerIdx >= 0) control->SetValueFromDelegate(value, peerIdx);
  }
}

void Graphics::SetAllControlsDirty() {
  forAllControls([](IControl& c) { c.SetDirty(false); });
}

void Graphics::SetAllControlsClean() {
  forAllControls([](IControl& c) { c.SetClean(); });
}

// --- Capture and edit gestures ----------------------------------------------------

void Graphics::beginGestures(IControl& control) {
  for (int v = 0; v < control.NVals(); ++v) {
    const int paramIdx = control.GetParamIdx(v);
    if (paramIdx >= 0) delegate_.BeginInformHostOfParamChangeFromUI(paramIdx);
  }
}

void Graphics::endGestures(IControl& control) {
  for (int v = 0; v < control.NVals(); ++v) {
    const int paramIdx = control.GetParamIdx(v);
    if (paramIdx >= 0) delegate_.EndInformHostOfParamChangeFromUI(paramIdx);
  }
}

// A capture that ends any other way than by its mouse-up still closes the
// host gesture it opened, so the host never keeps a parameter "touched".
void Graphics::clearCaptures(bool endOpenGestures) {
  // Works on a moved-out copy with the member cleared. endGestures, and anything it triggers, then
  // sees no captures, and new captures are not touched.
  auto captured = std::move(captured_);
  captured_.clear();
  if (endOpenGestures) {
    for (auto& [touch, capture] : captured) {
      if (capture.gestureOpen) endGestures(*capture.control);
    }
  }
  showCursorIfHidden();
}

void Graphics::ReleaseMouseCapture() {
  clearCaptures(true);
}

bool Graphics::ControlIsCaptured(const IControl* control) const {
  for (const auto& [touch, capture] : captured_) {
    if (capture.control == control) return true;
  }
  return false;
}

void Graphics::showCursorIfHidden() {
  if (cursorHidden_) HideMouseCursor(false, false);
}

// --- Finding controls -------------------------------------------------------------

int Graphics::GetMouseControlIdx(float x, float y, bool mouseOver) const {
  // Mouse-over is off until enabled, for example by EnableTooltips.
  if (mouseOver && !handleMouseOver_) return -1;
  const int lowest = mouseOver ? 1 : 0; // the background never takes mouse-over
  // Searches from the last attached control down, so the topmost control that can take the event
  // wins. Hidden controls, controls that ignore the mouse, and disabled controls without the
  // matching opt-in are skipped.
  for (int i = NControls() - 1; i >= lowest; --i) {
    const IControl& c = *controls_[static_cast<size_t>(i)];
    if (c.IsHidden() || c.GetIgnoreMouse()) continue;
    if (c.IsDisabled() &&
        !(mouseOver ? c.GetMouseOverWhenDisabled() : c.GetMouseEventsWhenDisabled())) {
      continue;
    }
    if (c.IsHit(x, y)) return i;
  }
  return -1;
}

IControl* Graphics::GetMouseControl(float x, float y, bool capture, bool mouseOver,
                                    uintptr_t touchID) {
  IControl* control = nullptr;
  int idx = -1;
  // Precedence is the existing capture for this touch, then the corner resizer, then a hit test.
  // Only the hit test sets idx, so mouseOverIdx_ is -1 over the resizer or a captured control.
  if (const auto it = captured_.find(touchID); it != captured_.end()) {
    control = it->second.control;
  } else if (cornerResizer_ && cornerResizer_->GetRECT().Contains(x, y)) {
    control = cornerResizer_.get();
  } else {
    idx = GetMouseControlIdx(x, y, mouseOver);
    control = GetControl(idx);
  }
  // try_emplace keeps an existing capture and its gestureOpen flag.
  if (capture && control) captured_.try_emplace(touchID, Capture{control, false});
  if (mouseOver) mouseOverIdx_ = idx;
  return control;
}

// --- Pointer and keys ---------------------------------------------------------------

void Graphics::OnMouseDown(const std::vector<IMouseInfo>& points) {
  // Only a single-point press records the position that dragResize measures from.
  if (points.size() == 1) {
    mouseDownX_ = points[0].x;
    mouseDownY_ = points[0].y;
  }
  for (const IMouseInfo& p : points) {
    const bool wasCaptured = captured_.count(p.ms.touchID) > 0;
    IControl* control = GetMouseControl(p.x, p.y, true, false, p.ms.touchID);
    if (!control) continue;
    // A position outside every value falls back to value 0.
    const int valIdx = std::max(control->GetValIdxForPos(p.x, p.y), 0);
    const int paramIdx = control->GetParamIdx(valIdx);
    // A right click on a parameter control ends all captures and their gestures. It then asks the
    // host for its context menu and ignores the remaining points.
    if (p.ms.R && paramIdx >= 0) {
      clearCaptures(true);
      PopupHostContextMenuForParam(*control, paramIdx, p.x, p.y);
      return;
    }
    // A second button pressed during a drag belongs to the gesture already open.
    if (!wasCaptured) {
      beginGestures(*control);
      if (const auto it = captured_.find(p.ms.touchID); it != captured_.end()) {
        it->second.gestureOpen = true;
      }
    }
    control->OnMouseDown(p.x, p.y, p.ms);
  }
}

void Graphics::OnMouseDown(float x, float y, const IMouseMod& mod) {
  OnMouseDown(std::vector<IMouseInfo>{{x, y, 0.f, 0.f, mod}});
}

void Graphics::OnMouseUp(const std::vector<IMouseInfo>& points) {
  for (const IMouseInfo& p : points) {
    const auto it = captured_.find(p.ms.touchID);
    if (it == captured_.end()) continue;
    // Copied because the entry may be erased, or the map cleared, during OnMouseUp.
    const Capture capture = it->second;
    capture.control->OnMouseUp(p.x, p.y, p.ms);
    // OnMouseUp may have opened a menu, which clears the captures itself.
    const auto still = captured_.find(p.ms.touchID);
    if (still != captured_.end() && still->second.control == capture.control) {
      captured_.erase(still);
      if (capture.gestureOpen) endGestures(*capture.control);
    }
  }
  if (resizing_) EndDragResize();
  // After a single mouse release (not a touch), hover is re-evaluated at the release point.
  if (points.size() == 1 && !points[0].ms.IsTouch()) {
    OnMouseOver(points[0].x, points[0].y, points[0].ms);
  }
}

void Graphics::OnMouseUp(float x, float y, const IMouseMod& mod) {
  OnMouseUp(std::vector<IMouseInfo>{{x, y, 0.f, 0.f, mod}});
}

void Graphics::OnMouseDrag(const std::vector<IMouseInfo>& points) {
  // While resizing, a single-point drag goes to the resize and not to the controls.
  if (resizing_ && points.size() == 1) {
    dragResize(points[0].x, points[0].y);
    return;
  }
  // Drags go to a framework text field only, and this framework has none:
  // the native field takes its own input.
  if (TextEntryPending()) return;
  for (const IMouseInfo& p : points) {
    const auto it = captured_.find(p.ms.touchID);
    if (it == captured_.end()) continue;
    // Moves with no delta are not forwarded.
    if (p.dX != 0.f || p.dY != 0.f) it->second.control->OnMouseDrag(p.x, p.y, p.dX, p.dY, p.ms);
  }
}

void Graphics::OnMouseDrag(float x, float y, float dX, float dY, const IMouseMod& mod) {
  OnMouseDrag(std::vector<IMouseInfo>{{x, y, dX, dY, mod}});
}

void Graphics::OnMouseDblClick(float x, float y, const IMouseMod& mod) {
  const bool wasCaptured = captured_.count(mod.touchID) > 0;
  IControl* control = GetMouseControl(x, y, true, false, mod.touchID);
  if (!control) return;
  if (control->GetDblAsSingleClick()) {
    // Undo our capture so the click takes the usual path (and its gesture).
    if (!wasCaptured) captured_.erase(mod.touchID);
    OnMouseDown(x, y, mod);
    return;
  }
  // The change (a knob back to its default) is one host gesture, as every
  // edit a host records must be.
  if (!wasCaptured) beginGestures(*control);
  control->OnMouseDblClick(x, y, mod);
  if (!wasCaptured) endGestures(*control);
  // This capture was never marked gestureOpen, so clearing it here does not end the gesture a
  // second time.
  ReleaseMouseCapture();
}

void Graphics::OnMouseOver(float x, float y, const IMouseMod& mod) {
  IControl* control = GetMouseControl(x, y, false, true, mod.touchID);
  if (control != mouseOver_) {
    // The previous control gets OnMouseOut before the new one gets its first OnMouseOver.
    if (mouseOver_) mouseOver_->OnMouseOut();
    mouseOver_ = control;
  }
  if (mouseOver_) mouseOver_->OnMouseOver(x, y, mod);
}

void Graphics::OnMouseOut() {
  SetMouseCursor(ECursor::Arrow);
  forAllControls([](IControl& c) { c.OnMouseOut(); });
  mouseOver_ = nullptr;
  mouseOverIdx_ = -1;
}

void Graphics::OnMouseWheel(float x, float y, const IMouseMod& mod, float delta) {
  if (IControl* control = GetMouseControl(x, y, false, false, mod.touchID)) {
    control->OnMouseWheel(x, y, mod, delta);
  }
}

bool Graphics::OnKeyDown(float x, float y, const IKeyPress& key) {
  // The delegate sees keys first, and if it takes a key no control does.
  if (delegate_.OnEditorKey(key)) return true;
  const int idx = GetMouseControlIdx(x, y, false);
  // idx > 0 leaves out the background at index 0 as well as a miss (-1).
  IControl* control = idx > 0 ? GetControl(idx) : nullptr;
  return control && control->OnKeyDown(x, y, key);
}

bool Graphics::OnKeyUp(float x, float y, const IKeyPress& key) {
  const int idx = GetMouseControlIdx(x, y, false);
  IControl* control = idx > 0 ? GetControl(idx) : nullptr;
  return control && control->OnKeyUp(x, y, key);
}

void Graphics::EnableTooltips(bool enable) {
  tooltipsEnabled_ = enable;
  // Enabling tooltips turns mouse-over handling on. Disabling them leaves it on.
  if (enable) handleMouseOver_ = true;
}

// --- Menus, text entry and the user --------------------------------------------------

void Graphics::PopupHostContextMenuForParam(IControl& control, int paramIdx, float x, float y) {
  IPopupMenu menu;
  control.CreateContextMenu(menu);
  std::vector<IHostLink::ContextMenuItem> items;
  for (int i = 0; i < menu.NItems(); ++i) {
    const IPopupMenu::Item* item = menu.GetItem(i);
    // Each host item carries the menu text, its index as tag, and whether it is disabled.
    items.push_back({item->GetText(), i, !item->GetEnabled()});
  }
  // The host may answer after we are gone; the weak reference tells.
  std::weak_ptr<Graphics*> self = self_;
  IControl* target = &control;
  // Coordinates are multiplied by the draw scale before they go to the host.
  delegate_.PopupHostContextMenu(paramIdx, static_cast<int>(x * drawScale_),
                                 static_cast<int>(y * drawScale_), items, [self, target](int tag) {
                                   // self_ dies with this Graphics, so the lock fails once the
                                   // editor is gone and the selection is dropped.
                                   if (self.lock()) target->OnContextSelection(tag);
                                 });
}

void Graphics::CreatePopupMenu(IControl& control, IPopupMenu& menu, const IRECT& bounds,
                               int valIdx) {
  DoCreatePopupMenu(control, menu, bounds, valIdx, false);
}

void Graphics::DoCreatePopupMenu(IControl& control, IPopupMenu& menu, const IRECT& bounds,
                                 int valIdx, bool isContext) {
  if (!WindowIsOpen()) return;
  // The menu's answer ends the gesture the control's mouse-down opened.
  bool gestureOpen = false;
  // Ownership of the control's open gesture moves from the capture to the menu request.
  // clearCaptures then leaves it open, and the menu's answer ends it.
  for (auto& [touch, capture] : captured_) {
    if (capture.control == &control && capture.gestureOpen) {
      gestureOpen = true;
      capture.gestureOpen = false;
    }
  }
  clearCaptures(true);
  // An earlier menu still waiting is forgotten: only the newest answers.
  if (menuRequest_.control && menuRequest_.endsGesture) endGestures(*menuRequest_.control);
  // Each menu gets a new serial, and only an answer carrying the latest serial is applied.
  const unsigned serial = ++menuSerial_;
  menuRequest_ = {&control, valIdx, isContext, gestureOpen};
  IPopupMenu* root = &menu;
  platform_->CreatePopupMenu(
      menu, toViewPoints(bounds), [this, root, serial](const std::vector<int>& path) {
        if (serial != menuSerial_) return;
        // If the window has closed, the control still receives a null selection, and the gesture
        // still ends.
        SetControlValueAfterPopupMenu(WindowIsOpen() ? root->Choose(path) : nullptr);
      });
}

void Graphics::SetControlValueAfterPopupMenu(IPopupMenu* menu) {
  const MenuRequest request = menuRequest_;
  if (!request.control) return;
  // The request is reset before the control is called, so a menu opened from within the handler is
  // kept.
  menuRequest_ = MenuRequest();
  IControl& control = *request.control;
  if (request.isContext) {
    control.OnContextSelection(menu ? menu->GetChosenItemIdx() : -1);
  } else {
    // A menu with nothing chosen is passed as null.
    control.OnPopupMenuSelection(menu && menu->GetChosenItemIdx() != -1 ? menu : nullptr,
                                 request.valIdx);
  }
  if (request.endsGesture) endGestures(control);
}

void Graphics::CreateTextEntry(IControl& control, const IText& text, const IRECT& bounds,
                               const char* str, int valIdx) {
  // Only one text entry at a time, and only in an open window.
  if (TextEntryPending() || !platform_ || !platform_->WindowIsOpen()) return;
  textRequest_ = {&control, valIdx};
  const int paramIdx = valIdx < 0 ? kNoParameter : control.GetParamIdx(valIdx);
  const IParam* param = paramIdx >= 0 ? delegate_.GetParam(paramIdx) : nullptr;
  platform_->CreateTextEntry(param, text, toViewPoints(bounds), control.GetTextEntryLength(),
                             str ? str : "", [this](const char* edited) {
                               // A null answer means the entry was cancelled: the request is
                               // dropped without touching the control.
                               if (!edited) {
                                 textRequest_ = TextRequest();
                                 return;
                               }
                               SetControlValueAfterTextEdit(edited);
                               SetAllControlsDirty();
                             });
  control.SetDirty(false);
}

void Graphics::SetControlValueAfterTextEdit(const char* str) {
  const TextRequest request = textRequest_;
  if (!request.control) return;
  textRequest_ = TextRequest();
  IControl& control = *request.control;
  const int paramIdx = request.valIdx < 0 ? kNoParameter : control.GetParamIdx(request.valIdx);
  const IParam* param = paramIdx >= 0 ? delegate_.GetParam(paramIdx) : nullptr;
  // Without a parameter, the control receives the raw text.
  if (!param) {
    control.OnTextEntryCompletion(str ? str : "", request.valIdx);
    return;
  }
  double real = 0.0;
  if (!param->ReadText(str, real)) return; // a typo leaves the value as it was
  // The text is read as a plain value and normalized before the control applies it.
  control.SetValueFromUserInput(param->ToNormalized(real), request.valIdx);
}

void Graphics::PromptUserInput(IControl& control, const IRECT& bounds, int valIdx) {
  const int paramIdx = control.GetParamIdx(valIdx);
  const IParam* param = paramIdx >= 0 ? delegate_.GetParam(paramIdx) : nullptr;
  if (!param) return;
  // Enums, bools and parameters with display texts become a menu when their range is below
  // kMaxPromptMenuItems. Everything else gets a text field.
  const bool listed = param->Type() == IParam::kTypeEnum || param->Type() == IParam::kTypeBool ||
                      param->NDisplayTexts() > 0;
  if (listed && param->GetRange() < kMaxPromptMenuItems) {
    promptMenu_.Clear();
    promptMenu_.SetChosenItemIdx(-1);
    const double current = param->FromNormalized(control.GetValue(valIdx));
    // One item per whole step from min to max. The item equal to the current plain value is
    // checked.
    for (double v = param->GetMin(); v <= param->GetMax(); v += 1.0) {
      BoundedString text;
      param->GetDisplay(v, false, text);
      IPopupMenu::Item* item = promptMenu_.AddItem(text.Get());
      item->SetChecked(v == current);
    }
    CreatePopupMenu(control, promptMenu_, bounds, valIdx);
  } else {
    BoundedString text;
    param->GetDisplay(control.GetValue(valIdx), true, text);
    CreateTextEntry(control, control.GetText(), bounds, text.Get(), valIdx);
  }
}

void Graphics::ShowMessageBox(const char* text, const char* caption, EMsgBoxType type,
                              IGraphicsPlatform::MsgBoxAnswer answer) {
  if (!WindowIsOpen()) return;
  platform_->ShowMessageBox(
      text ? text : "", caption ? caption : "", type,
      answer ? std::move(answer) : [](EMsgBoxResult) {});
}

void Graphics::PromptForFile(EFileAction action, const char* folder, const char* fileName,
                             const char* ext, IGraphicsPlatform::FileAnswer answer) {
  // A file prompt without an answer handler is not shown.
  if (!WindowIsOpen() || !answer) return;
  platform_->PromptForFile(action, folder ? folder : "", fileName ? fileName : "", ext ? ext : "",
                           std::move(answer));
}

bool Graphics::OpenURL(const char* url) {
  return platform_ && url && platform_->OpenURL(url);
}

ECursor Graphics::SetMouseCursor(ECursor cursor) {
  return platform_ ? platform_->SetMouseCursor(cursor) : ECursor::Arrow;
}

void Graphics::HideMouseCursor(bool hide, bool lock) {
  // A repeated call with the same state does nothing.
  if (cursorHidden_ == hide) return;
  cursorHidden_ = hide;
  if (platform_) platform_->HideMouseCursor(hide, lock);
}

// --- Drawing ------------------------------------------------------------------------

void Graphics::OnFrame() {
  dirtyRects_.Clear();
  if (IsDirty(dirtyRects_)) {
    // Controls are marked clean before drawing, so anything dirtied during Draw is caught by the
    // next frame.
    SetAllControlsClean();
    Draw(dirtyRects_);
  }
}

bool Graphics::IsDirty(IRECTList& rects) {
  // Every control animates first, and only then are dirty areas collected. Each area is padded by
  // kDirtyPadding.
  forAllControls([](IControl& c) { c.Animate(); });
  bool dirty = false;
  forAllControls([&](IControl& c) {
    if (c.IsDirty()) {
      rects.Add(c.GetRECT().GetPadded(kDirtyPadding));
      dirty = true;
    }
  });
  return dirty;
}

void Graphics::Draw(IRECTList& rects) {
  if (rects.Size() == 0 || !platform_ || !platform_->WindowIsOpen()) return;
  const float scale = GetBackingPixelScale();
  platform_->BeginFrame(scale);
  auto drawArea = [&](const IRECT& area) {
    // The background at index 0 is drawn even when hidden. The corner resizer is drawn over
    // everything.
    for (int i = 0; i < NControls(); ++i) drawControl(*GetControl(i), area, scale, i == 0);
    if (cornerResizer_) drawControl(*cornerResizer_, area, scale, false);
  };
  // Strict drawing redraws the single union of the dirty areas. Otherwise the areas are aligned,
  // merged and drawn one at a time.
  if (strictDrawing_) {
    drawArea(rects.Bounds().GetPixelAligned(scale));
  } else {
    rects.PixelAlign(scale);
    rects.Optimize();
    for (int i = 0; i < rects.Size(); ++i) drawArea(rects.Get(i));
  }
  platform_->EndFrame();
}

void Graphics::drawControl(IControl& control, const IRECT& area, float scale, bool isBackground) {
  if (control.IsHidden() && !isBackground) return;
  // Each control draws only where its padded, pixel-aligned bounds overlap the area. Transform,
  // path and clip are reset for every control.
  const IRECT clip =
      area.Intersect(control.GetRECT().GetPadded(kDirtyPadding).GetPixelAligned(scale));
  if (!clip.HasArea()) return;
  platform_->ResetTransform();
  platform_->ClearPath();
  platform_->SetClipRegion(clip);
  control.Draw(*this);
  platform_->ClearClipRegion();
}

void Graphics::DrawBitmap(const IBitmap& bitmap, const IRECT& dest, int frame,
                          const IBlend* blend) {
  if (!platform_ || !bitmap.IsValid()) return;
  const int n = bitmap.N();
  // Frames are numbered 1..n, and the frame number is clamped into that range. Example: 3 frames
  // in a 150-wide horizontal strip, frame 2, gives srcX = 1 × 150 / 3 = 50.
  const int i = std::clamp(frame, 1, n);
  int srcX = 0, srcY = 0;
  if (bitmap.GetFramesAreHorizontal()) {
    srcX = (i - 1) * bitmap.W() / n;
  } else {
    srcY = (i - 1) * bitmap.H() / n;
  }
  platform_->DrawBitmap(*bitmap.GetAPIBitmap(), dest, srcX, srcY, blend);
}

void Graphics::FillRect(const IColor& color, const IRECT& r, const IBlend* blend) {
  if (platform_) platform_->FillRect(color, r, blend);
}

void Graphics::FillTriangle(const IColor& color, float x1, float y1, float x2, float y2, float x3,
                            float y3, const IBlend* blend) {
  if (platform_) platform_->FillTriangle(color, x1, y1, x2, y2, x3, y3, blend);
}

void Graphics::DrawText(const IText& text, const char* str, const IRECT& bounds,
                        const IBlend* blend) {
  // Null and empty strings are not drawn.
  if (platform_ && str && *str) platform_->DrawText(text, str, bounds, blend);
}

float Graphics::MeasureText(const IText& text, const char* str, IRECT& bounds) {
  return platform_ && str ? platform_->MeasureText(text, str, bounds) : 0.f;
}

// --- Size and scale -------------------------------------------------------------------

int Graphics::GetImageScale() const {
  // A hair under a whole scale still counts as it: 0.707 x 2 needs no @3x.
  constexpr float kSlack = 0.01f;
  // Examples: a backing scale of 1.0 gives 0.99, so scale 1; 1.5 gives 1.49, so 2; 2.5 gives 2.49,
  // which is 3 unless largestImageScale_ is smaller.
  const float pixels = GetBackingPixelScale() - kSlack;
  if (!(pixels > 1.f)) return 1;
  // Beyond the largest art a larger scale would only magnify it, at the
  // cost of the memory.
  return std::min(largestImageScale_, static_cast<int>(std::ceil(pixels)));
}

void Graphics::SetLargestImageScale(int scale) {
  if (scale < 1 || scale == largestImageScale_) return;
  // Controls reload their images only when the change moves the image scale actually in use.
  const int imageScale = GetImageScale();
  largestImageScale_ = scale;
  if (GetImageScale() != imageScale) forAllControls([](IControl& c) { c.OnRescale(); });
}

void Graphics::Resize(int width, int height, float drawScale, bool needsPlatformResize) {
  // Width, height and draw scale are clamped to the delegate's limits and the scale constraints.
  // If nothing changed, nothing happens.
  width = std::min(std::max(width, delegate_.GetMinWidth()), delegate_.GetMaxWidth());
  height = std::min(std::max(height, delegate_.GetMinHeight()), delegate_.GetMaxHeight());
  drawScale = std::min(std::max(drawScale, minDrawScale_), maxDrawScale_);
  if (width == width_ && height == height_ && drawScale == drawScale_) return;

  // Captures end before the size changes, since positions held by a drag no longer match.
  clearCaptures(true);
  const int imageScale = GetImageScale();
  width_ = width;
  height_ = height;
  drawScale_ = drawScale;
  if (cornerResizer_) cornerResizer_->OnRescale();
  const bool resizeView =
      delegate_.EditorResizeFromUI(WindowWidth(), WindowHeight(), needsPlatformResize);
  if (platform_ && resizeView) platform_->PlatformResize(WindowWidth(), WindowHeight());
  for (auto& control : controls_) control->OnResize();
  // Images follow the new size, except while the corner is dragged: its end
  // reloads them once.
  if (GetImageScale() != imageScale && !resizing_)
    forAllControls([](IControl& c) { c.OnRescale(); });
  SetAllControlsDirty();
  if (platform_) platform_->DrawResize(WindowWidth(), WindowHeight(), screenScale_);
  // Layout runs last, after the controls have resized and been marked dirty.
  if (layoutOnResize_) delegate_.LayoutUI(*this);
}

void Graphics::SetScreenScale(float scale) {
  // Zero, negative and NaN scales are ignored.
  if (!(scale > 0.f)) return;
  screenScale_ = scale;
  if (platform_) platform_->PlatformResize(WindowWidth(), WindowHeight());
  forAllControls([](IControl& c) { c.OnRescale(); });
  SetAllControlsDirty();
  if (platform_) platform_->DrawResize(WindowWidth(), WindowHeight(), screenScale_);
}

void Graphics::SetScaleConstraints(float lo, float hi) {
  minDrawScale_ = lo;
  maxDrawScale_ = hi;
}

// The grabbed point follows the pointer: x is logical, so x * scale is the
// pointer's distance from the window's corner in points, and the scale that
// puts the mouse-down point there is that over the mouse-down position.
void Graphics::dragResize(float x, float y) {
  if (resizerMode_ == EUIResizerMode::Scale) {
    // A press at zero on either axis would divide by zero, so no resize is made.
    if (!(mouseDownX_ > 0.f) || !(mouseDownY_ > 0.f)) return;
    // Example: draw scale 1 with the mouse pressed at (600, 400), then dragged to (660, 420). The
    // axes give 1.1 and 1.05, and the smaller, 1.05, is used so the window keeps its proportions.
    const float scale = std::min(x * drawScale_ / mouseDownX_, y * drawScale_ / mouseDownY_);
    Resize(width_, height_, scale, true);
  } else {
    // In size mode the pointer's logical position becomes the new width and height.
    Resize(static_cast<int>(x), static_cast<int>(y), drawScale_, true);
  }
}

void Graphics::EndDragResize() {
  resizing_ = false;
  if (resizerMode_ == EUIResizerMode::Scale) {
    // A scale drag defers image reloading to its end, so here every control rescales once and is
    // redrawn.
    forAllControls([](IControl& c) {
      c.OnRescale();
      c.SetDirty(false);
    });
  }
}

// --- Images and fonts ---------------------------------------------------------------

IBitmap Graphics::LoadBitmap(const char* name, int nStates, bool framesAreHorizontal,
                             int targetScale) {
  BitmapCache& cache = bitmapCache();
  std::lock_guard<std::mutex> lock(cache.mutex);
  // The lock is held for the whole load. The Locked helpers do not lock again, because the mutex
  // is not recursive.
  return loadBitmapLocked(name, nStates, framesAreHorizontal, targetScale);
}

IBitmap Graphics::loadBitmapLocked(const char* name, int nStates, bool framesAreHorizontal,
                                   int targetScale) {
  if (!name || !*name || !platform_) return IBitmap();
  BitmapCache& cache = bitmapCache();
  const std::string resource(name);
  // A target scale of zero or less means the scale this window currently needs.
  if (targetScale <= 0) targetScale = GetImageScale();

  if (auto cached = cache.find(resource, targetScale)) {
    return IBitmap(cached, nStates, framesAreHorizontal, resource);
  }
  const size_t dot = resource.rfind('.');
  const std::string ext = dot == std::string::npos ? "" : resource.substr(dot + 1);
  // Files whose extension the platform cannot decode are refused before any file is looked up.
  if (!platform_->BitmapExtSupported(ext.c_str())) return IBitmap();

  const std::vector<int> order = scaleSearchOrder(targetScale, largestImageScale_);
  std::shared_ptr<APIBitmap> image;
  int sourceScale = 0;
  std::string path;
  // The first scale, in search order, whose scaled file name resolves is the source.
  for (int scale : order) {
    if (platform_->LocateResource(scaledResourceName(resource, scale).c_str(), path)) {
      sourceScale = scale;
      break;
    }
  }
  if (sourceScale > 0) {
    // An image already decoded at the source scale is reused instead of being decoded again.
    if (sourceScale != targetScale) image = cache.find(resource, sourceScale);
    if (!image) {
      image = platform_->LoadAPIBitmap(path, sourceScale);
      if (image) cache.retain(resource, sourceScale, image);
    }
  } else {
    // When no file is found, any cached scale is accepted in search order, for example one made
    // earlier by scaling.
    for (int scale : order) {
      if ((image = cache.find(resource, scale))) break;
    }
  }
  if (!image) return IBitmap();
  IBitmap bitmap(image, nStates, framesAreHorizontal, resource);
  if (image->GetScale() != targetScale) {
    // A source at another scale is copied to the target scale and cached there, so the next load
    // hits at the first lookup.
    return scaleBitmapLocked(bitmap, name, targetScale);
  }
  return bitmap;
}

IBitmap Graphics::ScaleBitmap(const IBitmap& bitmap, const char* name, int targetScale) {
  BitmapCache& cache = bitmapCache();
  std::lock_guard<std::mutex> lock(cache.mutex);
  return scaleBitmapLocked(bitmap, name, targetScale);
}

IBitmap Graphics::scaleBitmapLocked(const IBitmap& bitmap, const char* name, int targetScale) {
  if (!platform_ || !bitmap.IsValid() || targetScale < 1) return IBitmap();
  auto copy = platform_->CreateScaledCopy(*bitmap.GetAPIBitmap(), targetScale);
  if (!copy) return IBitmap();
  // A null name falls back to the bitmap's own resource name for the cache key.
  const std::string resource(name ? name : bitmap.GetResourceName().c_str());
  bitmapCache().retain(resource, targetScale, copy);
  return IBitmap(copy, bitmap.N(), bitmap.GetFramesAreHorizontal(), resource);
}

bool Graphics::LoadFont(const char* fontID, const char* fileName) {
  if (!platform_ || !fontID || !fileName) return false;
  std::string path;
  // The font file is looked up as a resource and loaded only if it is found.
  return platform_->LocateResource(fileName, path) && platform_->LoadFont(fontID, path);
}

} // namespace qm::gfx
