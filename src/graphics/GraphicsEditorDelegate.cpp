#include "graphics/GraphicsEditorDelegate.h"

#include "graphics/Graphics.h"

namespace qm::gfx {

GraphicsEditorDelegate::GraphicsEditorDelegate(PluginAPIBase& plug) : plug_(plug) {}

GraphicsEditorDelegate::~GraphicsEditorDelegate() {
  if (graphics_) {
    plug_.SetEditorConnection(nullptr);
    graphics_.reset();
  }
}

std::unique_ptr<Graphics> GraphicsEditorDelegate::CreateGraphics() {
  return graphicsFactory_ ? graphicsFactory_(*this) : nullptr;
}

void GraphicsEditorDelegate::LayoutUI(Graphics& graphics) {
  if (layout_) layout_(graphics);
}

bool GraphicsEditorDelegate::OpenWindow(void* parent) {
  if (!graphics_) {
    if (!platformFactory_) return false;
    std::unique_ptr<Graphics> graphics = CreateGraphics();
    std::unique_ptr<IGraphicsPlatform> platform = platformFactory_();
    if (!graphics || !platform) return false;
    graphics->SetPlatform(std::move(platform));
    graphics_ = std::move(graphics);
    if (lastWidth_ > 0 && lastHeight_ > 0 && lastDrawScale_ > 0.f) {
      graphics_->Resize(lastWidth_, lastHeight_, lastDrawScale_, true);
    }
  }
  if (graphics_->WindowIsOpen()) return true;
  if (!graphics_->OpenWindow(parent)) {
    plug_.SetEditorConnection(nullptr);
    graphics_.reset();
    return false;
  }
  return true;
}

void GraphicsEditorDelegate::CloseWindow() {
  if (closing_ || !graphics_) return;
  closing_ = true;
  plug_.OnUIClose();
  lastWidth_ = graphics_->Width();
  lastHeight_ = graphics_->Height();
  lastDrawScale_ = graphics_->GetDrawScale();
  plug_.SetEditorConnection(nullptr);
  graphics_->CloseWindow();
  graphics_.reset();
  closing_ = false;
}

void GraphicsEditorDelegate::SetScreenScale(float scale) {
  if (graphics_) graphics_->SetScreenScale(scale);
}

void GraphicsEditorDelegate::SendControlValueFromDelegate(int tag, double normalized) {
  if (!graphics_) return;
  if (IControl* control = graphics_->GetControlWithTag(tag)) {
    control->SetValueFromDelegate(normalized, 0);
  }
}

void GraphicsEditorDelegate::SendParameterValueToControls(int paramIdx, double normalized) {
  if (!graphics_) return;
  graphics_->ForControlWithParam(paramIdx, [normalized](IControl& control, int valIdx) {
    control.SetValueFromDelegate(normalized, valIdx);
  });
}

void GraphicsEditorDelegate::SendMidiMsgToControls(const IMidiMsg& msg) {
  if (!graphics_) return;
  for (int i = 0; i < graphics_->NControls(); ++i) graphics_->GetControl(i)->OnMidi(msg);
}

bool GraphicsEditorDelegate::PopupHostContextMenu(
    int paramIdx, int x, int y, const std::vector<IHostLink::ContextMenuItem>& items,
    std::function<void(int tag)> onChoice) {
  IHostLink* host = plug_.GetHostLink();
  return host && host->PopupParameterContextMenu(paramIdx, x, y, items, std::move(onChoice));
}

} // namespace qm::gfx
