// The instrument's own small controls on the panel:
//
//   IQMKeyControl       the split key as a note name; a click opens all 128
//                       notes in 11 octave submenus
//   IQMSwitchControl    a segmented switch: where the click lands picks the
//                       segment (the Lower / Both / Upper range switches)
//   IQMSwitchMidiLearn  starts and stops MIDI learn; a right click while off
//                       flips between learning and unlearning
//   IQMButtonKick       a push button that toggles an on/off parameter on
//                       release, lit from a pair of images
//   IQMUtilityKick      previous / next program, wrapping at the ends
//
// All run on the host's main thread, inside the open editor.
#pragma once

#include <string>

#include "graphics/IControls.h"
#include "graphics/IPopupMenu.h"

class Halvora;

namespace editor {

class HalvoraEditor;

inline constexpr int kNumKeys = 128;

// The name of a MIDI key: C-2 for 0, C3 for 60, G8 for 127; "Off" outside
// 0..127.
std::string setNoteName(int key);

class IQMKeyControl : public qm::gfx::IControl {
public:
  static constexpr float kWidth = 60.f, kHeight = 28.f;
  // The menu's octaves: ten of 12 keys, the last from C8 up to G8.
  static constexpr int kOctaveMenus = 11;

  IQMKeyControl(float x, float y, int paramIdx);

  void Draw(qm::gfx::Graphics& g) override;
  void OnMouseDown(float x, float y, const qm::gfx::IMouseMod& mod) override;
  void OnPopupMenuSelection(qm::gfx::IPopupMenu* menu, int valIdx) override;

  const qm::gfx::IPopupMenu& menu() const { return menu_; }
  int currentKey() const;

private:
  qm::gfx::IPopupMenu menu_;
};

class IQMSwitchControl : public qm::gfx::IBSwitchControl {
public:
  IQMSwitchControl(float x, float y, const qm::gfx::IBitmap& bitmap, int paramIdx,
                   bool segmentsAcross = true);

  void OnMouseDown(float x, float y, const qm::gfx::IMouseMod& mod) override;

private:
  bool segmentsAcross_;
};

class IQMSwitchMidiLearn : public qm::gfx::IBSwitchControl {
public:
  IQMSwitchMidiLearn(HalvoraEditor& editor, float x, float y, const qm::gfx::IBitmap& bitmap,
                     int identifier);

  void OnMouseDown(float x, float y, const qm::gfx::IMouseMod& mod) override;

  bool learnMode() const { return learnMode_; }
  // A request completed: the switch shows off again.
  void switchOff();

private:
  HalvoraEditor& editor_;
  bool learnMode_ = true;
};

class IQMButtonKick : public qm::gfx::IBButtonControl {
public:
  // litAtZero: the on image shows while the parameter is 0 (see the control
  // table).
  IQMButtonKick(float x, float y, int paramIdx, const qm::gfx::IBitmap& offImage,
                const qm::gfx::IBitmap& onImage, bool litAtZero = false);

  void Draw(qm::gfx::Graphics& g) override;
  void OnMouseDown(float x, float y, const qm::gfx::IMouseMod& mod) override;
  void OnMouseUp(float x, float y, const qm::gfx::IMouseMod& mod) override;
  void OnRescale() override;

  int toggledParam() const { return param_; }
  bool lit() const;
  bool pressed() const { return pressed_; }

private:
  double paramValue() const;

  qm::gfx::IBitmap offImage_;
  qm::gfx::IBitmap onImage_;
  int param_;
  bool litAtZero_;
  bool pressed_ = false;
};

class IQMUtilityKick : public qm::gfx::IBButtonControl {
public:
  IQMUtilityKick(float x, float y, int identifier, const qm::gfx::IBitmap& bitmap);

  void OnInit() override;
  void OnMouseDown(float x, float y, const qm::gfx::IMouseMod& mod) override;
  void OnMouseUp(float x, float y, const qm::gfx::IMouseMod& mod) override;

private:
  int identifier_;
  Halvora* instrument_ = nullptr;
};

} // namespace editor
