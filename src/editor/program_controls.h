// The program section of the panel:
//
//   IQMPresetMenu  the current program's number and name; a click on the
//                  name edits it in place, a click elsewhere opens the list
//                  of all 64 programs in four submenus of 16
//   IQMOptionMenu  the option button (part of the background picture): a
//                  menu of program, bank, startup-bank, configuration,
//                  window-size and online commands (see file_commands.h)
#pragma once

#include <string>

#include "graphics/IControls.h"
#include "graphics/IPopupMenu.h"

namespace editor {

class HalvoraEditor;

class IQMPresetMenu : public qm::gfx::IButtonControlBase {
public:
  static constexpr size_t kMaxShownName = 32;
  static constexpr int kTextEntryLength = 253;
  static constexpr size_t kMaxEnteredName = 256;
  static constexpr int kProgramsPerSubmenu = 16;

  IQMPresetMenu(HalvoraEditor& editor, const qm::gfx::IRECT& numberArea,
                const qm::gfx::IRECT& nameArea);

  void Draw(qm::gfx::Graphics& g) override;
  void OnMouseDown(float x, float y, const qm::gfx::IMouseMod& mod) override;
  void OnPopupMenuSelection(qm::gfx::IPopupMenu* menu, int valIdx) override;
  void OnTextEntryCompletion(const char* str, int valIdx) override;

  // Builds and shows the program list.
  void doPopupMenu();
  // Takes the current program's number and name; redraws when they changed.
  void refresh();

  const std::string& numberText() const { return number_; }
  const std::string& nameText() const { return name_; }
  const qm::gfx::IPopupMenu& menu() const { return menu_; }

private:
  // True when the number or the name changed.
  bool updateTexts();

  HalvoraEditor& editor_;
  qm::gfx::IRECT numberArea_;
  qm::gfx::IRECT nameArea_;
  qm::gfx::IPopupMenu menu_;
  std::string number_;
  std::string name_;
};

// "Compare": lit while the stored program sounds instead of the edited one;
// a click switches between the two.
class IQMCompareButton : public qm::gfx::IControl {
public:
  IQMCompareButton(HalvoraEditor& editor, const qm::gfx::IRECT& bounds, int identifier);

  void Draw(qm::gfx::Graphics& g) override;
  void OnMouseDown(float x, float y, const qm::gfx::IMouseMod& mod) override;
  // A quick second click switches back, as a slow one does.
  void OnMouseDblClick(float x, float y, const qm::gfx::IMouseMod& mod) override {
    OnMouseDown(x, y, mod);
  }
  // Follows what sounds (a program change or an edit ends a comparison).
  void refresh();

private:
  HalvoraEditor& editor_;
  bool lit_ = false;
};

class IQMOptionMenu : public qm::gfx::IControl {
public:
  IQMOptionMenu(HalvoraEditor& editor, const qm::gfx::IRECT& bounds, int identifier);

  void Draw(qm::gfx::Graphics&) override {}
  void OnMouseDown(float x, float y, const qm::gfx::IMouseMod& mod) override;
  void OnMouseOver(float x, float y, const qm::gfx::IMouseMod& mod) override;
  void OnMouseOut() override;
  void OnPopupMenuSelection(qm::gfx::IPopupMenu* menu, int valIdx) override;

  // Fills the menu as it is shown now (tests look at it).
  void buildMenu();
  const qm::gfx::IPopupMenu& menu() const { return menu_; }

private:
  HalvoraEditor& editor_;
  qm::gfx::IPopupMenu menu_;
  qm::gfx::IPopupMenu* midiSettings_ = nullptr;
  qm::gfx::IPopupMenu* windowSizes_ = nullptr;
  qm::gfx::IPopupMenu* online_ = nullptr;
  int undoItem_ = -1;  // "Undo" in menu_, "Redo" after it
  int hostEntry_ = -1; // the host's own entry, when it has one
};

} // namespace editor
