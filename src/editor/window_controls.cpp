/*
 * Implements two panel controls. IQMSizeContextControl opens a menu of the six window sizes and
 * Save Window Size on a right click, and passes the choice to the editor's resizeUI or
 * saveWindowSize. IQMVoiceDebugger draws a row of kCells cells, lit or dark from an integer voice
 * mask set through setVoiceMask.
 */
#include "editor/window_controls.h"

#include "editor/halvora.editor.h"
#include "graphics/Graphics.h"

namespace editor {

using namespace qm::gfx;

namespace {

constexpr const char* kSizeItems[] = {
    "Set Windows Size to 50%",  "Set Windows Size to 75%",  "Set Windows Size to 100%",
    "Set Windows Size to 200%", "Set Windows Size to 400%", "Set Windows Size to 800%",
};

const IText kVoiceStyle(24.f, IColor(192, 255, 255, 255), "Roboto-Regular.ttf");

} // namespace

// --- IQMSizeContextControl -----------------------------------------------------------

IQMSizeContextControl::IQMSizeContextControl(HalvoraEditor& editor, const IRECT& bounds,
                                             int identifier)
    : IControl(bounds, identifier), editor_(editor) {}

void IQMSizeContextControl::OnMouseDown(float x, float y, const IMouseMod& mod) {
  // Left clicks, a control not tagged kSizeMenuId, and a control with no graphics context are all
  // ignored.
  if (!mod.R || GetParamIdx(0) != kSizeMenuId || !GetUI()) return;
  menu_.Clear();
  menu_.SetChosenItemIdx(-1);
  for (const char* item : kSizeItems) menu_.AddItem(item);
  menu_.AddSeparator();
  menu_.AddItem("Save Window Size");
  GetUI()->CreatePopupMenu(*this, menu_, IRECT(x, y, x, y));
  SetDirty(false);
}

void IQMSizeContextControl::OnPopupMenuSelection(IPopupMenu* menu, int) {
  if (!menu || GetParamIdx(0) != kSizeMenuId) return;
  const int chosen = menu->GetChosenItemIdx();
  // Positions 0 to 5 are GUI::GUISize values, so "Set Windows Size to 200%" at position 3 gives
  // kSize200. Any other position is checked against kSaveWindowSizeItem.
  if (chosen >= 0 && chosen < GUI::kNumSizes) {
    editor_.resizeUI(chosen);
  } else if (chosen == kSaveWindowSizeItem) {
    editor_.saveWindowSize();
  }
}

// --- IQMVoiceDebugger ----------------------------------------------------------------

IQMVoiceDebugger::IQMVoiceDebugger(float x, float y)
    : IControl(IRECT(x, y, x + kWidth, y + kHeight)) {
  text_ = kVoiceStyle;
}

void IQMVoiceDebugger::setVoiceMask(int mask) {
  // Only a changed mask triggers a redraw, so it can be set on every tick.
  if (mask == mask_) return;
  mask_ = mask;
  SetDirty(false);
}

void IQMVoiceDebugger::Draw(Graphics& g) {
  for (int k = 0; k < kCells; ++k) {
    const float left = rect_.L + kCellWidth * static_cast<float>(k);
    const IRECT cell(left, rect_.T, left + kCellWidth, rect_.B);
    // Bits are read from the top: the first cell shows bit kCells - 1 and the last cell shows bit
    // 0.
    const bool sounding = (mask_ >> (kCells - 1 - k)) & 1;
    g.FillRect(sounding ? kSounding : kSilent, cell, &blend_);
    // Cells are labelled '1', '2' and so on, except the last, which is labelled '+'.
    const char label[2] = {k < kCells - 1 ? static_cast<char>('1' + k) : '+', '\0'};
    g.DrawText(text_, label, cell, &blend_);
  }
}

} // namespace editor
