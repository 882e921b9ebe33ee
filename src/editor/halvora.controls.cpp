/*
 * Draws and handles the panel's own small controls, each reading or sending its parameter through
 * the graphics delegate. The key control shows its parameter as a note name and rebuilds a popup
 * of octave submenus on every click. The submenu and item the player picks become a normalized
 * key. The segmented switch turns the click position into a segment value. The learn switch passes
 * each left click on to the instrument's learn or unlearn call. The push button toggles its
 * parameter on release, and the program buttons step through the instrument's presets through the
 * instrument they find at initialisation.
 */
#include "editor/halvora.controls.h"

#include <cmath>
#include <cstdio>
#include <memory>

#include "core/halvora.h"
#include "core/note_name.h"
#include "editor/halvora.editor.h"
#include "graphics/Graphics.h"
#include "graphics/GraphicsEditorDelegate.h"

namespace editor {

using namespace qm::gfx;

namespace {

using notes::kKeysPerOctave;
using notes::octaveOf;

// Keys from here on fall into the last submenu, which gets the shorter title.
constexpr int kLastOctaveStart = 120; // C8: its submenu ends at G8
constexpr double kHighestKey = notes::kHighestKey;

// The style the key control draws its note name in.
const IText kKeyStyle(24.f, IColor(192, 255, 255, 255), "Roboto-Regular.ttf");

} // namespace

// Every name shown on the key control and in its menu comes from notes::noteName.
std::string setNoteName(int key) {
  return notes::noteName(key);
}

// --- IQMKeyControl -------------------------------------------------------------------

IQMKeyControl::IQMKeyControl(float x, float y, int paramIdx)
    : IControl(IRECT(x, y, x + kWidth, y + kHeight), paramIdx) {
  // A double click counts as a second single click, so a quick second click opens the menu again.
  promptDisabled_ = false;
  dblAsSingleClick_ = true;
  text_ = kKeyStyle;
}

// Gives -1 when the control has no parameter; setNoteName turns a key outside 0..127 into "Off"
// rather than a note.
int IQMKeyControl::currentKey() const {
  const qm::IParam* param = GetParam(0);
  return param ? static_cast<int>(param->Value()) : -1;
}

void IQMKeyControl::Draw(Graphics& g) {
  g.DrawText(text_, setNoteName(currentKey()).c_str(), rect_, &blend_);
}

// The whole menu is rebuilt on each click so that the check mark follows the parameter's current
// value. At key 0, 0 % kKeysPerOctave is 0, so a submenu exists before the first AddItem. Keys 0,
// 12, ..., 120 each open one, which gives 11 submenus, and the last holds only keys 120..127.
void IQMKeyControl::OnMouseDown(float x, float y, const IMouseMod&) {
  if (!GetUI()) return;
  menu_.Clear();
  menu_.SetChosenItemIdx(-1);
  const int current = currentKey();
  IPopupMenu* octave = nullptr;
  for (int key = 0; key < kNumKeys; ++key) {
    if (key % kKeysPerOctave == 0) {
      char title[32];
      if (key == kLastOctaveStart) {
        std::snprintf(title, sizeof title, "C%i - G%i", octaveOf(key), octaveOf(key));
      } else {
        std::snprintf(title, sizeof title, "C%i - B%i", octaveOf(key), octaveOf(key));
      }
      auto submenu = std::make_unique<IPopupMenu>();
      octave = submenu.get();
      menu_.AddItem(title, std::move(submenu));
    }
    IPopupMenu::Item* item = octave->AddItem(setNoteName(key).c_str());
    item->SetChecked(key == current);
  }
  GetUI()->CreatePopupMenu(*this, menu_, IRECT(x, y, x, y));
}

// Submenu 5, item 4 gives key 5 * 12 + 4 = 64, which is sent as 64 / kHighestKey. A submenu that
// is not found (a negative index) counts from key 0. The value is sent to the delegate first and
// then set on the control itself.
void IQMKeyControl::OnPopupMenuSelection(IPopupMenu* menu, int) {
  if (!menu || !GetDelegate()) return;
  const int chosen = menu->GetChosenItemIdx();
  if (chosen < 0) return;
  const int octave = menu_.GetSubmenuIndex(menu);
  const int base = octave > 0 ? octave * kKeysPerOctave : 0;
  const double normalized = (base + chosen) / kHighestKey;
  GetDelegate()->SendParameterValueFromUI(GetParamIdx(0), normalized);
  SetValue(normalized, 0);
  SetDirty(false);
}

// --- IQMSwitchControl ----------------------------------------------------------------

IQMSwitchControl::IQMSwitchControl(float x, float y, const IBitmap& bitmap, int paramIdx,
                                   bool segmentsAcross)
    : IBSwitchControl(x, y, bitmap, paramIdx), segmentsAcross_(segmentsAcross) {}

// With fewer than two frames, each click adds 1 to the value. Otherwise the click's share of the
// frame length picks the segment. For example, with 3 frames, 90 pixels and a click at 45, floor(3
// * 45 / 90) = 1 and the value is 1 / 2 = 0.5.
void IQMSwitchControl::OnMouseDown(float x, float y, const IMouseMod&) {
  const int n = bitmap_.N();
  double v = 0.0;
  if (n < 2) {
    v = GetValue(0) + 1.0;
  } else {
    float offset = 0.f, size = 0.f;
    if (segmentsAcross_) {
      offset = x - rect_.L;
      size =
          static_cast<float>(bitmap_.GetFramesAreHorizontal() ? bitmap_.FrameWidth() : bitmap_.W());
    } else {
      offset = y - rect_.T;
      size = static_cast<float>(bitmap_.GetFramesAreHorizontal() ? bitmap_.H()
                                                                 : bitmap_.FrameHeight());
    }
    // A zero or NaN frame length would make the division meaningless, so the click is dropped.
    if (!(size > 0.f)) return;
    const double segment = std::floor(static_cast<double>(n) * offset / size);
    v = segment / static_cast<double>(n - 1);
  }
  // A value above kWrapAbove starts the switch over at 0, which is how the single-frame case
  // cycles.
  if (v > kWrapAbove) v = 0.0;
  SetValue(v, 0);
  mouseDown_ = true;
  SetDirty(true);
}

// --- IQMSwitchMidiLearn --------------------------------------------------------------

IQMSwitchMidiLearn::IQMSwitchMidiLearn(HalvoraEditor& editor, float x, float y,
                                       const IBitmap& bitmap, int identifier)
    : IBSwitchControl(x, y, bitmap, identifier), editor_(editor) {}

// The base class flips the switch first, so the value read afterwards is the new state. That state
// is passed on to learn or to unlearn according to the current mode.
void IQMSwitchMidiLearn::OnMouseDown(float x, float y, const IMouseMod& mod) {
  Halvora& instrument = editor_.instrument();
  if (mod.L) {
    IBSwitchControl::OnMouseDown(x, y, mod);
    const bool on = GetValue(0) > 0.0;
    if (learnMode_) {
      instrument.doMidiLearn(on);
    } else {
      instrument.doMidiUnlearn(on);
    }
  } else if (mod.R && GetValue(0) == 0.0 && GetUI()) {
    learnMode_ = !learnMode_;
    const char* image = learnMode_ ? "learn.png" : "unlearn.png";
    const IBitmap swapped = GetUI()->LoadBitmap(image, 2);
    if (swapped.IsValid()) SetBitmap(swapped);
    SetDirty(true);
  }
}

// Only the control's value changes; nothing is sent to the instrument.
void IQMSwitchMidiLearn::switchOff() {
  SetValue(0.0, 0);
  SetDirty(true);
}

// --- IQMButtonKick -------------------------------------------------------------------

IQMButtonKick::IQMButtonKick(float x, float y, int paramIdx, const IBitmap& offImage,
                             const IBitmap& onImage, bool litAtZero)
    : IBButtonControl(x, y, offImage), offImage_(offImage), onImage_(onImage), param_(paramIdx),
      litAtZero_(litAtZero) {}

double IQMButtonKick::paramValue() const {
  const qm::IParam* param = GetDelegate() ? GetDelegate()->GetParam(param_) : nullptr;
  return param ? param->Value() : 0.0;
}

// On means a parameter value of at least 0.5; litAtZero inverts which image counts as lit.
bool IQMButtonKick::lit() const {
  const bool on = paramValue() >= 0.5;
  return litAtZero_ ? !on : on;
}

void IQMButtonKick::Draw(Graphics& g) {
  const IBitmap& image = lit() ? onImage_ : offImage_;
  if (!image.IsValid()) return;
  const IRECT dest = rect_.GetCentredInside(static_cast<float>(image.FrameWidth()),
                                            static_cast<float>(image.FrameHeight()));
  // Frame 2 is drawn while the button is held, frame 1 otherwise.
  g.DrawBitmap(image, dest, pressed_ ? 2 : 1);
}

void IQMButtonKick::OnMouseDown(float x, float y, const IMouseMod& mod) {
  IButtonControlBase::OnMouseDown(x, y, mod);
  pressed_ = true;
}

// The change happens on release, wherever the pointer is, once per click.
// It is one host edit gesture, so hosts record it as automation.
void IQMButtonKick::OnMouseUp(float, float, const IMouseMod&) {
  // pressed_ ensures one toggle per press: a release without a press here does nothing.
  if (!pressed_) return;
  pressed_ = false;
  // The control's own value goes back to 0. The toggled value is read from the parameter, for
  // example 1.0 becomes 0.0.
  SetValue(0.0, 0);
  if (GraphicsEditorDelegate* delegate = GetDelegate()) {
    const double next = paramValue() >= 0.5 ? 0.0 : 1.0;
    delegate->BeginInformHostOfParamChangeFromUI(param_);
    delegate->SendParameterValueFromUI(param_, next);
    delegate->EndInformHostOfParamChangeFromUI(param_);
  }
  SetDirty(false);
}

// The screen scale is rounded up to a whole art scale of at least 1, so 1.5 loads the scale-2 art.
// An image without a resource name, or one that fails to reload, keeps its current art.
void IQMButtonKick::OnRescale() {
  if (!GetUI()) return;
  const int scale = std::max(1, static_cast<int>(std::ceil(GetUI()->GetScreenScale())));
  for (IBitmap* image : {&offImage_, &onImage_}) {
    if (image->GetResourceName().empty()) continue;
    const IBitmap reloaded = GetUI()->LoadBitmap(image->GetResourceName().c_str(), image->N(),
                                                 image->GetFramesAreHorizontal(), scale);
    if (reloaded.IsValid()) *image = reloaded;
  }
}

// --- IQMUtilityKick ------------------------------------------------------------------

IQMUtilityKick::IQMUtilityKick(float x, float y, int identifier, const IBitmap& bitmap)
    : IBButtonControl(x, y, bitmap), identifier_(identifier) {}

// When the delegate is not a HalvoraEditor, instrument_ stays null and clicks change no program.
void IQMUtilityKick::OnInit() {
  if (auto* editor = dynamic_cast<HalvoraEditor*>(GetDelegate())) {
    instrument_ = &editor->instrument();
  }
}

void IQMUtilityKick::OnMouseDown(float x, float y, const IMouseMod& mod) {
  IButtonControlBase::OnMouseDown(x, y, mod);
  if (!instrument_) return;
  // The index wraps at both ends. With 32 programs, next from 31 goes to 0 and previous from 0
  // goes to 31.
  const int last = instrument_->NPresets() - 1;
  const int current = instrument_->GetCurrentPresetIdx();
  if (identifier_ == kNextProgramId) {
    instrument_->changePreset(current >= last ? 0 : current + 1);
  } else if (identifier_ == kPreviousProgramId) {
    instrument_->changePreset(current <= 0 ? last : current - 1);
  }
}

// Releasing the button only resets its look; the program change already happened on press.
void IQMUtilityKick::OnMouseUp(float, float, const IMouseMod&) {
  SetValue(0.0, 0);
  SetDirty(true);
}

} // namespace editor
