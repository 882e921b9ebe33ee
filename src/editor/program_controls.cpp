/*
 * Implements the controls of the program section. IQMPresetMenu shows the current program's
 * two-digit number and name, builds the program list in submenus of kProgramsPerSubmenu, and turns
 * a pick or a typed name into a program change or a rename on the instrument. IQMCompareButton
 * draws the Compare state held by the editor's PlayerEdits and toggles it on a click.
 * IQMOptionMenu rebuilds its menu from the current settings, copy buffer and undo history, then
 * maps a choice to a resize, undo, redo, host callback or File command code. All three reach the
 * instrument only through the HalvoraEditor they hold.
 */
#include "editor/program_controls.h"

#include <cstdio>
#include <memory>

#include "core/halvora.h"
#include "editor/file_commands.h"
#include "editor/halvora.editor.h"
#include "graphics/Graphics.h"

namespace editor {

using namespace qm::gfx;

namespace {

const IText kProgramStyle(32.f, IColor(160, 255, 255, 255), "Roboto-Regular.ttf");
const IText kCompareStyle(22.f, IColor(200, 255, 255, 255), "Roboto-Regular.ttf");
const IText kComparingStyle(22.f, IColor(255, 24, 24, 24), "Roboto-Regular.ttf");
const IColor kCompareFrame(120, 255, 255, 255);
const IColor kComparingFill(255, 255, 170, 40);
constexpr float kCompareBorder = 2.f;

// Titles for the first four groups of programs; any later group gets a title built from its first
// and last numbers.
constexpr const char* kSubmenuTitles[] = {"00 - 15", "16 - 31", "32 - 47", "48 - 63"};
constexpr const char* kWindowSizes[] = {"50%", "75%", "100%", "200%", "400%", "800%"};
// Positions inside the MIDI and online submenus are offset by these first codes, so that they land
// in the same File code space as top-level items: the second MIDI item gives kMidiThru + 1.
constexpr int kMidiSettingsFirstCode = File::kMidiThru;
constexpr int kOnlineFirstCode = File::kCheckForUpdate;

// At most max bytes, never ending inside a UTF-8 sequence.
std::string cut(std::string text, size_t max) {
  if (text.size() <= max) return text;
  // Walks back from the cut point over UTF-8 continuation bytes (10xxxxxx) until it stops before a
  // lead byte. Example: max 5 on six bytes whose last two form one character gives end 5, which is
  // a continuation byte, so end becomes 4 and 4 bytes are kept.
  size_t end = max;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  text.resize(end);
  return text;
}

std::string formatNumber(int idx) {
  char text[16];
  // %02d pads to at least two digits: program 7 shows as "07", while 100 and above take three.
  std::snprintf(text, sizeof text, "%02d", idx);
  return text;
}

} // namespace

// --- IQMPresetMenu -------------------------------------------------------------------

IQMPresetMenu::IQMPresetMenu(HalvoraEditor& editor, const IRECT& numberArea, const IRECT& nameArea)
    : IButtonControlBase(numberArea.Union(nameArea), nullptr), editor_(editor),
      numberArea_(numberArea), nameArea_(nameArea) {
  // Limits how much the in-place name editor accepts.
  textEntryLength_ = kTextEntryLength;
  text_ = kProgramStyle;
}

// The name is cut to kMaxShownName bytes. Comparing with the texts already held lets callers ask
// for a refresh often without causing a redraw each time.
bool IQMPresetMenu::updateTexts() {
  Halvora& plug = editor_.instrument();
  const int current = plug.GetCurrentPresetIdx();
  std::string number = formatNumber(current);
  std::string name = cut(plug.GetPresetName(current), kMaxShownName);
  if (number == number_ && name == name_) return false;
  number_ = std::move(number);
  name_ = std::move(name);
  return true;
}

void IQMPresetMenu::refresh() {
  if (updateTexts()) SetDirty(false);
}

void IQMPresetMenu::Draw(Graphics& g) {
  // Draw re-reads the texts itself, so a program change made elsewhere shows on the next draw even
  // without a refresh.
  updateTexts();
  g.FillRect(COLOR_TRANSPARENT, numberArea_, &blend_);
  g.FillRect(COLOR_TRANSPARENT, nameArea_, &blend_);
  g.DrawText(text_, number_.c_str(), numberArea_, &blend_);
  g.DrawText(text_, name_.c_str(), nameArea_, &blend_);
}

void IQMPresetMenu::OnMouseDown(float x, float y, const IMouseMod&) {
  Graphics* ui = GetUI();
  if (!ui) return;
  // A click on the name opens an editor prefilled with the full, uncut name; a click anywhere else
  // in the control, such as on the number, opens the list.
  if (nameArea_.Contains(x, y)) {
    Halvora& plug = editor_.instrument();
    ui->CreateTextEntry(*this, text_, nameArea_,
                        plug.GetPresetName(plug.GetCurrentPresetIdx()).c_str());
  } else {
    doPopupMenu();
  }
  ui->SetAllControlsDirty();
}

void IQMPresetMenu::doPopupMenu() {
  if (!GetUI()) return;
  Halvora& plug = editor_.instrument();
  const int current = plug.GetCurrentPresetIdx();
  // The menu is rebuilt at every opening so that names and the check mark are current; the reset
  // keeps an old choice from being reported.
  menu_.Clear();
  menu_.SetChosenItemIdx(-1);
  IPopupMenu* submenu = nullptr;
  for (int i = 0; i < plug.NPresets(); ++i) {
    // A new submenu starts every kProgramsPerSubmenu programs, and i = 0 always starts the first
    // one before any item is added. With 16 per submenu and 64 programs, groups start at 0, 16, 32
    // and 48.
    if (i % kProgramsPerSubmenu == 0) {
      const int group = i / kProgramsPerSubmenu;
      auto next = std::make_unique<IPopupMenu>();
      submenu = next.get();
      std::string title;
      if (group < static_cast<int>(std::size(kSubmenuTitles))) {
        title = kSubmenuTitles[group];
      } else {
        // For example, group 4 starting at program 64 is titled "64 - 79".
        title = formatNumber(i) + " - " + formatNumber(i + kProgramsPerSubmenu - 1);
      }
      menu_.AddItem(title.c_str(), std::move(next));
    }
    // The whole entry, "05: Name", is cut to kMaxShownName bytes, so a long name loses its tail
    // here.
    const std::string text = cut(formatNumber(i) + ": " + plug.GetPresetName(i), kMaxShownName);
    submenu->AddItem(text.c_str())->SetChecked(i == current);
  }
  GetUI()->CreatePopupMenu(*this, menu_, rect_);
}

void IQMPresetMenu::OnPopupMenuSelection(IPopupMenu* menu, int) {
  if (!menu) return;
  // chosen is the position inside the submenu, and the submenu's index supplies the offset. Item 3
  // of group 2 selects 2 * 16 + 3 = 35; group 0, or a negative index, gives offset 0.
  const int chosen = menu->GetChosenItemIdx();
  if (chosen < 0) return;
  const int group = menu_.GetSubmenuIndex(menu);
  const int offset = group > 0 ? group * kProgramsPerSubmenu : 0;
  editor_.instrument().changePreset(offset + chosen);
  refresh();
}

void IQMPresetMenu::OnTextEntryCompletion(const char* str, int) {
  // A null string counts as empty, and the entered name is cut to kMaxEnteredName bytes without
  // splitting a UTF-8 character.
  const std::string name = cut(str ? str : "", kMaxEnteredName);
  editor_.instrument().ModifyCurrentPreset(name.c_str());
  refresh();
  // Marks the control dirty even when refresh saw no change, so it redraws after the text entry in
  // every case.
  SetDirty(false);
}

// --- IQMOptionMenu -------------------------------------------------------------------

// --- IQMCompareButton ----------------------------------------------------------------

IQMCompareButton::IQMCompareButton(HalvoraEditor& editor, const IRECT& bounds, int identifier)
    : IControl(bounds, identifier), editor_(editor) {}

void IQMCompareButton::Draw(Graphics& g) {
  // Lit: a solid fill. Unlit: an outline built from four strips, each kCompareBorder wide, along
  // the edges.
  if (lit_) {
    g.FillRect(kComparingFill, rect_, &blend_);
  } else {
    const float b = kCompareBorder;
    g.FillRect(kCompareFrame, IRECT(rect_.L, rect_.T, rect_.R, rect_.T + b), &blend_);
    g.FillRect(kCompareFrame, IRECT(rect_.L, rect_.B - b, rect_.R, rect_.B), &blend_);
    g.FillRect(kCompareFrame, IRECT(rect_.L, rect_.T, rect_.L + b, rect_.B), &blend_);
    g.FillRect(kCompareFrame, IRECT(rect_.R - b, rect_.T, rect_.R, rect_.B), &blend_);
  }
  g.DrawText(lit_ ? kComparingStyle : kCompareStyle, "Compare", rect_, &blend_);
}

void IQMCompareButton::OnMouseDown(float, float, const IMouseMod&) {
  // refresh reads the state back from PlayerEdits, which stays off when recallStoredSound fails,
  // instead of assuming the toggle succeeded.
  editor_.edits().toggleCompare();
  refresh();
}

void IQMCompareButton::refresh() {
  const bool lit = editor_.edits().comparing();
  // Only a change of state redraws, so refresh can be called on every tick.
  if (lit == lit_) return;
  lit_ = lit;
  SetDirty(false);
}

IQMOptionMenu::IQMOptionMenu(HalvoraEditor& editor, const IRECT& bounds, int identifier)
    : IControl(bounds, identifier), editor_(editor) {}

void IQMOptionMenu::OnMouseOver(float x, float y, const IMouseMod& mod) {
  IControl::OnMouseOver(x, y, mod);
  if (GetUI()) GetUI()->SetMouseCursor(ECursor::Hand);
}

void IQMOptionMenu::OnMouseOut() {
  // Taken before the base call, so the arrow cursor is set back only when the pointer had been
  // over the control.
  const bool wasOver = mouseIsOver_;
  IControl::OnMouseOut();
  if (wasOver && GetUI()) GetUI()->SetMouseCursor(ECursor::Arrow);
}

void IQMOptionMenu::buildMenu() {
  Halvora& plug = editor_.instrument();
  const ConfigSettings& settings = plug.settings();
  // Loading and unselecting a startup bank are enabled only when a startup bank path is
  // configured.
  const bool haveStartupBank = !settings.startupBankPath.empty();
  using Item = IPopupMenu::Item;

  menu_.Clear();
  menu_.SetChosenItemIdx(-1);
  menu_.AddItem("Copy Program");
  // Paste is enabled only while the copy buffer holds something.
  menu_.AddItem("Paste Program")->SetEnabled(plug.programs().copyBuffer().Size() > 0);
  menu_.AddItem("Init Program");
  menu_.AddSeparator();
  menu_.AddItem("Load Program");
  menu_.AddItem("Save Program");
  menu_.AddItem("Load Bank");
  menu_.AddItem("Save Bank");
  menu_.AddSeparator();
  menu_.AddItem("Select Startup Bank");
  menu_.AddItem("Load Startup Bank")->SetEnabled(haveStartupBank);
  menu_.AddItem("Unselect Startup Bank")->SetEnabled(haveStartupBank);
  menu_.AddSeparator();
  menu_.AddItem("Default Path for Program Files");
  menu_.AddItem("Show Voice Schedule")->SetChecked(editor_.voicesShown());

  auto midi = std::make_unique<IPopupMenu>();
  // The check marks show the atomic settings as they are at the moment the menu opens.
  midi->AddItem("MIDI Thru", IPopupMenu::kAppend,
                settings.midiThru.load() ? Item::kChecked : Item::kNoFlags);
  midi->AddItem("Ignore Program Change", IPopupMenu::kAppend,
                settings.ignoreProgramChange.load() ? Item::kChecked : Item::kNoFlags);
  // Raw pointers to submenus whose ownership moves into menu_; OnPopupMenuSelection compares
  // against them to tell which menu a choice came from. They are replaced at every rebuild.
  midiSettings_ = midi.get();
  menu_.AddItem("Global MIDI Settings...", std::move(midi));

  menu_.AddItem("Reload Configuration");
  menu_.AddItem("Save Configuration");
  menu_.AddSeparator();

  auto sizes = std::make_unique<IPopupMenu>();
  for (const char* size : kWindowSizes) sizes->AddItem(size);
  windowSizes_ = sizes.get();
  menu_.AddItem("Window Size", std::move(sizes));

  menu_.AddItem("Save Window Size");
  menu_.AddSeparator();

  auto online = std::make_unique<IPopupMenu>();
  online->AddItem("Check Online for Update");
  // The label is built from the version service's host name, so it follows setVersionService.
  online->AddItem(("Visit " + editor_.versionService().hostName).c_str());
  online_ = online.get();
  menu_.AddItem("Go Online...", std::move(online));
  menu_.AddSeparator();

  // Positions are recorded while the menu is built, so the selection handler matches Undo, Redo
  // and the host entry by these recorded positions rather than by fixed numbers.
  undoItem_ = menu_.NItems();
  menu_.AddItem("Undo")->SetEnabled(editor_.edits().canUndo());
  menu_.AddItem("Redo")->SetEnabled(editor_.edits().canRedo());
  hostEntry_ = -1;
  // The host's entry appears only when its text is non-empty, after a separator at the very end of
  // the menu.
  if (const std::string& entry = editor_.hostExtras().menuEntry; !entry.empty()) {
    menu_.AddSeparator();
    hostEntry_ = menu_.NItems();
    menu_.AddItem(entry.c_str());
  }
}

void IQMOptionMenu::OnMouseDown(float x, float y, const IMouseMod&) {
  Graphics* ui = GetUI();
  if (!ui) return;
  menu_.Clear();
  menu_.SetChosenItemIdx(-1);
  if (GetParamIdx(0) == kOptionMenuId) buildMenu();
  // A zero-size rectangle at the click point anchors the popup at the pointer.
  ui->CreatePopupMenu(*this, menu_, IRECT(x, y, x, y));
  ui->SetAllControlsDirty();
}

void IQMOptionMenu::OnPopupMenuSelection(IPopupMenu* menu, int) {
  if (!menu || GetParamIdx(0) != kOptionMenuId) return;
  const int chosen = menu->GetChosenItemIdx();
  if (chosen < 0) return;
  // A position in the window-size submenu is a GUI::GUISize: "200%" at position 3 gives
  // resizeUI(kSize200).
  if (menu == windowSizes_) {
    if (chosen < GUI::kNumSizes) editor_.resizeUI(chosen);
    return;
  }
  // Undo and Redo are matched by position before any code mapping, because their positions are not
  // File codes.
  if (menu == &menu_ && undoItem_ >= 0 && (chosen == undoItem_ || chosen == undoItem_ + 1)) {
    if (chosen == undoItem_)
      editor_.edits().undo();
    else
      editor_.edits().redo();
    return;
  }
  // After every command position: never taken for one.
  if (menu == &menu_ && hostEntry_ >= 0 && chosen == hostEntry_) {
    if (editor_.hostExtras().onMenuEntry) editor_.hostExtras().onMenuEntry();
    return;
  }
  // A top-level position is used directly as the File code, MIDI and online positions are offset
  // by their first codes, and a choice from any other submenu is ignored.
  int code = chosen;
  if (menu == midiSettings_) {
    code = chosen + kMidiSettingsFirstCode;
  } else if (menu == online_) {
    code = chosen + kOnlineFirstCode;
  } else if (menu != &menu_) {
    return;
  }
  // Voice schedule and web site are handled here; the listed codes go to runCommand, and any other
  // code is dropped.
  switch (code) {
  case File::kShowVoiceSchedule:
    editor_.showVoices();
    break;
  case File::kVisitWebSite:
    if (GetUI()) GetUI()->OpenURL(editor_.versionService().webAddress.c_str());
    break;
  case File::kCopyProgram:
  case File::kPasteProgram:
  case File::kInitProgram:
  case File::kLoadProgram:
  case File::kSaveProgram:
  case File::kLoadBank:
  case File::kSaveBank:
  case File::kSelectStartupBank:
  case File::kLoadStartupBank:
  case File::kUnselectStartupBank:
  case File::kDefaultProgramPath:
  case File::kReloadConfiguration:
  case File::kSaveConfiguration:
  case File::kSaveWindowSize:
  case File::kMidiThru:
  case File::kIgnoreProgramChange:
  case File::kCheckForUpdate:
    runCommand(editor_, *this, code);
    break;
  default:
    break;
  }
}

} // namespace editor
