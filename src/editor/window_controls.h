// The window's own controls, bound to no sound parameter:
//
//   IQMSizeContextControl  invisible, behind every other control: a right
//                          click on an empty spot of the panel opens the
//                          window sizes and "Save Window Size"
//   IQMCornerResizer       the translucent yellow triangle in the lower-right
//                          corner; dragging it scales the window, a double
//                          click returns to scale 1
//   IQMVoiceDebugger       nine cells showing which voices sound
#pragma once

#include "graphics/IControls.h"
#include "graphics/IPopupMenu.h"

namespace editor {

class HalvoraEditor;

class IQMSizeContextControl : public qm::gfx::IControl {
public:
  // The size menu's positions; 0..5 are the GUI sizes.
  static constexpr int kSaveWindowSizeItem = 7;

  IQMSizeContextControl(HalvoraEditor& editor, const qm::gfx::IRECT& bounds, int identifier);

  void Draw(qm::gfx::Graphics&) override {}
  void OnMouseDown(float x, float y, const qm::gfx::IMouseMod& mod) override;
  void OnPopupMenuSelection(qm::gfx::IPopupMenu* menu, int valIdx) override;
  // It covers the whole panel and draws nothing: the pointer passing over it
  // must not redraw the panel.
  void OnMouseOver(float, float, const qm::gfx::IMouseMod&) override {}
  void OnMouseOut() override {}

  const qm::gfx::IPopupMenu& menu() const { return menu_; }

private:
  HalvoraEditor& editor_;
  qm::gfx::IPopupMenu menu_;
};

// The triangle fills the handle area, which stays 20 x 20 window points in
// the corner at every scale, so what is shown is exactly what can be
// grabbed.
class IQMCornerResizer : public qm::gfx::ICornerResizerControl {
public:
  static constexpr qm::gfx::IColor kIdleColor{32, 255, 255, 0};
  static constexpr qm::gfx::IColor kActiveColor{128, 255, 255, 0};

  IQMCornerResizer(const qm::gfx::IRECT& graphicsBounds, float size)
      : ICornerResizerControl(graphicsBounds, size, kIdleColor, kActiveColor) {}
};

class IQMVoiceDebugger : public qm::gfx::IControl {
public:
  static constexpr int kCells = 9;
  static constexpr float kCellWidth = 32.f;
  static constexpr float kWidth = 576.f, kHeight = 24.f;
  static constexpr qm::gfx::IColor kSounding{255, 255, 127, 0};
  static constexpr qm::gfx::IColor kSilent{255, 127, 127, 127};

  IQMVoiceDebugger(float x, float y);

  void Draw(qm::gfx::Graphics& g) override;

  // Bit 8 - k: voice k (k = 0..7) sounds; bit 0: a voice from the ninth on.
  void setVoiceMask(int mask);
  int voiceMask() const { return mask_; }

private:
  int mask_ = 0;
};

} // namespace editor
