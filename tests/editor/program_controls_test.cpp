// The program display and the option menu: what they show, the program
// list and renaming in place, and the option menu's items and states as the
// instrument stands when it opens.
#include "editor_fixture.h"

#include <thread>

#include "core/param_ids.h"

namespace editor_test {
namespace {

// Indices passed to control(): the program display is control 1 and the option button is control
// 4.
constexpr int kProgramDisplay = 1;
constexpr int kOptionButton = 4;
// Panel-unit rectangles; clicks land on their centres.
const IRECT kNumberArea(916, 630, 964, 662);
const IRECT kNameArea(1024, 632, 1424, 664);

// Longer than the 32 characters the display shows.
const std::string kLongName = "A Very Long Program Name Of Forty Chars!"; // 40 characters

editor::IQMPresetMenu& display(EditorTest& t) {
  return *t.control<editor::IQMPresetMenu>(kProgramDisplay);
}

// --- The program display --------------------------------------------------------------------

TEST_F(EditorTest, TheDisplayShowsTheProgramNumberAndItsNameCutTo32Characters) {
  ASSERT_EQ(kLongName.size(), 40u);
  // The name is changed after the program, so it is the name of program 7 that is cut.
  plug->changePreset(7);
  plug->ModifyCurrentPreset(kLongName.c_str());
  open();
  auto* shown = control<editor::IQMPresetMenu>(kProgramDisplay);
  ASSERT_NE(shown, nullptr);
  // The number is shown with two digits, zero padded.
  EXPECT_EQ(shown->numberText(), "07");
  EXPECT_EQ(shown->nameText(), kLongName.substr(0, 32));
  // Renaming allows 253 characters, while the display shows only 32.
  EXPECT_EQ(shown->GetTextEntryLength(), 253);
  EXPECT_EQ(shown->GetText().mSize, 32.f);
  EXPECT_EQ(shown->GetText().mFGColor, IColor(160, 255, 255, 255));
  EXPECT_EQ(shown->GetParamIdx(0), kNoParameter);
}

TEST_F(EditorTest, TheProgramListHasFourSubmenusOf16WithTheCurrentChecked) {
  plug->changePreset(7);
  plug->ModifyCurrentPreset(kLongName.c_str());
  open();
  click(kNumberArea.MW(), kNumberArea.MH());
  ASSERT_EQ(platform->Menus().size(), 1u);
  // The panel rectangle halved for draw scale 0.5: 916, 630 becomes 458, 315.
  EXPECT_EQ(platform->Menus()[0].viewBounds, IRECT(458, 315, 712, 332))
      << "shown at the display, in window points";
  const IPopupMenu& menu = *platform->Menus()[0].menu;
  // Sixty-four programs fall into four groups of 16, one submenu for each group.
  ASSERT_EQ(menu.NItems(), 4);
  const char* titles[] = {"00 - 15", "16 - 31", "32 - 47", "48 - 63"};
  for (int group = 0; group < 4; ++group) {
    EXPECT_STREQ(menu.GetItemText(group), titles[group]);
    const IPopupMenu* programs = menu.GetItem(group)->GetSubmenu();
    ASSERT_NE(programs, nullptr);
    ASSERT_EQ(programs->NItems(), 16);
    for (int i = 0; i < 16; ++i) {
      const int program = group * 16 + i;
      char number[8];
      std::snprintf(number, sizeof number, "%02d: ", program);
      // Each entry is "NN: " followed by the name, cut to 32 characters in all.
      const std::string expected = (number + plug->GetPresetName(program)).substr(0, 32);
      EXPECT_EQ(programs->GetItemText(i), expected);
      EXPECT_EQ(programs->GetItem(i)->GetChecked(), program == 7);
    }
  }
  // The four-character prefix leaves 28 characters of the long name.
  EXPECT_EQ(std::string(menu.GetItem(0)->GetSubmenu()->GetItemText(7)),
            "07: " + kLongName.substr(0, 28));
}

TEST_F(EditorTest, ChoosingFromTheListChangesTheProgram) {
  struct Case {
    std::vector<int> path;
    int program;
  } cases[] = {{{2, 3}, 35}, {{0, 0}, 0}, {{3, 15}, 63}, {{1, 0}, 16}};
  open();
  for (const Case& c : cases) {
    click(kNumberArea.MW(), kNumberArea.MH());
    choose(c.path);
    EXPECT_EQ(plug->GetCurrentPresetIdx(), c.program);
    char number[8];
    std::snprintf(number, sizeof number, "%02d", c.program);
    EXPECT_EQ(display(*this).numberText(), number);
  }
}

TEST_F(EditorTest, ARightClickOnTheDisplayOpensTheListToo) {
  open();
  click(kNumberArea.MW(), kNumberArea.MH(), rightButton());
  EXPECT_EQ(platform->Menus().size(), 1u);
  // The right click opens the same list and sends nothing to the host.
  EXPECT_TRUE(host.calls.empty());
}

TEST_F(EditorTest, DismissingTheListKeepsTheProgram) {
  plug->changePreset(9);
  open();
  click(kNumberArea.MW(), kNumberArea.MH());
  // An empty path dismisses the menu without a choice.
  choose({});
  EXPECT_EQ(plug->GetCurrentPresetIdx(), 9);
}

TEST_F(EditorTest, AClickOnTheNameRenamesTheProgramInPlace) {
  plug->changePreset(3);
  const std::string before = plug->GetPresetName(3);
  open();
  click(kNameArea.MW(), kNameArea.MH());
  ASSERT_EQ(platform->TextEntries().size(), 1u);
  const auto& entry = platform->TextEntries()[0];
  EXPECT_EQ(entry.text, before);
  // The entry is bound to no parameter; the text goes to the program's name.
  EXPECT_EQ(entry.param, nullptr);
  EXPECT_EQ(entry.length, 253);
  // The name area halved for draw scale 0.5.
  EXPECT_EQ(entry.viewBounds, IRECT(512, 316, 712, 332));
  EXPECT_EQ(entry.style.mSize, 32.f);
  // The scripted answer is given to the entry when answer() runs.
  platform->script().textEntries.push_back(std::string("Glass Choir"));
  answer();
  EXPECT_EQ(plug->GetPresetName(3), "Glass Choir");
  EXPECT_EQ(display(*this).nameText(), "Glass Choir");
  EXPECT_EQ(plug->GetCurrentPresetIdx(), 3);
}

TEST_F(EditorTest, AnAbandonedRenameKeepsTheName) {
  const std::string before = plug->GetPresetName(0);
  open();
  click(kNameArea.MW(), kNameArea.MH());
  // nullopt stands for a cancelled entry.
  platform->script().textEntries.push_back(std::nullopt);
  answer();
  EXPECT_EQ(plug->GetPresetName(0), before);
}

TEST_F(EditorTest, ARenameKeepsAtMostTheFirst256Characters) {
  const std::string typed(300, 'x');
  open();
  click(kNameArea.MW(), kNameArea.MH());
  platform->script().textEntries.push_back(typed);
  answer();
  const std::string stored = plug->GetPresetName(0);
  EXPECT_FALSE(stored.empty());
  EXPECT_LE(stored.size(), 256u);
  // The stored name must be a non-empty prefix of what was typed.
  EXPECT_EQ(stored, typed.substr(0, stored.size()));
}

TEST_F(EditorTest, TheDisplayFollowsAMidiProgramChangeOnTheIdleTick) {
  open();
  // The change is requested from another thread and applied on this one; the display follows only
  // on the next idle tick.
  std::thread([&] { plug->requestProgramChange(12); }).join();
  plug->tryApplyPendingProgramChange();
  idle();
  EXPECT_EQ(display(*this).numberText(), "12");
  EXPECT_EQ(display(*this).nameText(), plug->GetPresetName(12).substr(0, 32));
}

// --- The option menu ------------------------------------------------------------------------

struct Expected {
  const char* text;
  bool separator = false;
  bool submenu = false;
};

// Separators have empty text; the submenus are items 15, 19 and 22, the indices used in the tests
// below.
const Expected kOptionItems[] = {
    {"Copy Program"},
    {"Paste Program"},
    {"Init Program"},
    {"", true},
    {"Load Program"},
    {"Save Program"},
    {"Load Bank"},
    {"Save Bank"},
    {"", true},
    {"Select Startup Bank"},
    {"Load Startup Bank"},
    {"Unselect Startup Bank"},
    {"", true},
    {"Default Path for Program Files"},
    {"Show Voice Schedule"},
    {"Global MIDI Settings...", false, true},
    {"Reload Configuration"},
    {"Save Configuration"},
    {"", true},
    {"Window Size", false, true},
    {"Save Window Size"},
    {"", true},
    {"Go Online...", false, true},
    {"", true},
    {"Undo"},
    {"Redo"},
};

// Clicks the option button and returns the menu recorded last.
const IPopupMenu& openOptions(EditorTest& t) {
  t.clickControl(kOptionButton);
  return *t.platform->Menus().back().menu;
}

TEST_F(EditorTest, TheOptionMenuHoldsEveryItemInOrder) {
  open();
  const IPopupMenu& menu = openOptions(*this);
  // A width of 0 means the menu opens at the click point, not over a control.
  EXPECT_EQ(platform->Menus().back().viewBounds.W(), 0.f) << "at the click point";
  ASSERT_EQ(menu.NItems(), static_cast<int>(std::size(kOptionItems)));
  for (int i = 0; i < menu.NItems(); ++i) {
    SCOPED_TRACE(i);
    const IPopupMenu::Item* item = menu.GetItem(i);
    EXPECT_STREQ(item->GetText(), kOptionItems[i].text);
    EXPECT_EQ(item->GetIsSeparator(), kOptionItems[i].separator);
    EXPECT_EQ(item->GetSubmenu() != nullptr, kOptionItems[i].submenu);
  }
  const IPopupMenu* midi = menu.GetItem(15)->GetSubmenu();
  ASSERT_EQ(midi->NItems(), 2);
  EXPECT_STREQ(midi->GetItemText(0), "MIDI Thru");
  EXPECT_STREQ(midi->GetItemText(1), "Ignore Program Change");
  const IPopupMenu* sizes = menu.GetItem(19)->GetSubmenu();
  const char* sizeTexts[] = {"50%", "75%", "100%", "200%", "400%", "800%"};
  ASSERT_EQ(sizes->NItems(), 6);
  for (int i = 0; i < 6; ++i) EXPECT_STREQ(sizes->GetItemText(i), sizeTexts[i]);
  const IPopupMenu* online = menu.GetItem(22)->GetSubmenu();
  ASSERT_EQ(online->NItems(), 2);
  EXPECT_STREQ(online->GetItemText(0), "Check Online for Update");
  // The last item's text is built from the version service's host name.
  EXPECT_EQ(std::string(online->GetItemText(1)), "Visit " + editor().versionService().hostName);
}

TEST_F(EditorTest, TheOptionMenuStatesFollowTheInstrument) {
  struct State {
    bool pasteEnabled, startupEnabled, voicesChecked, thruChecked, ignoreChecked;
  };
  // The snapshot reads Paste (1), Load Startup Bank (10), Show Voice Schedule (14) and the two
  // items of the MIDI submenu.
  const auto stateOf = [](const IPopupMenu& menu) {
    const IPopupMenu* midi = menu.GetItem(15)->GetSubmenu();
    return State{menu.GetItem(1)->GetEnabled(), menu.GetItem(10)->GetEnabled(),
                 menu.GetItem(14)->GetChecked(), midi->GetItem(0)->GetChecked(),
                 midi->GetItem(1)->GetChecked()};
  };
  open();
  State fresh = stateOf(openOptions(*this));
  // Each opened menu is dismissed before the next one opens.
  choose({});
  EXPECT_FALSE(fresh.pasteEnabled) << "nothing copied yet";
  EXPECT_FALSE(fresh.startupEnabled);
  EXPECT_FALSE(openOptions(*this).GetItem(11)->GetEnabled());
  choose({});
  EXPECT_FALSE(fresh.voicesChecked);
  EXPECT_FALSE(fresh.thruChecked);
  EXPECT_FALSE(fresh.ignoreChecked);

  plug->copyPreset();
  // The settings are changed directly in the configuration and read when the menu opens, with no
  // tick in between.
  plug->configFile().setStartupFxb(HALVORA_RESOURCES_DIR "/init.fxb");
  editor().showVoices();
  plug->configFile().settings.midiThru = true;
  plug->configFile().settings.ignoreProgramChange = true;
  const State after = stateOf(openOptions(*this));
  EXPECT_TRUE(after.pasteEnabled);
  EXPECT_TRUE(after.startupEnabled);
  EXPECT_TRUE(platform->Menus().back().menu->GetItem(11)->GetEnabled());
  EXPECT_TRUE(after.voicesChecked);
  EXPECT_TRUE(after.thruChecked);
  EXPECT_TRUE(after.ignoreChecked);
}

TEST_F(EditorTest, DisabledItemsCannotBeChosen) {
  open();
  openOptions(*this);
  // A disabled item has no effect, so nothing is pasted and no message box opens.
  choose({1}); // "Paste Program" while nothing was copied
  EXPECT_TRUE(platform->MessageBoxes().empty());
}

TEST_F(EditorTest, TheOptionButtonShowsAPointingHand) {
  open();
  const auto [x, y] = centreOf(kOptionButton);
  ui->OnMouseOver(x, y, IMouseMod());
  EXPECT_EQ(platform->Cursor(), ECursor::Hand);
  // 200 units to the left is off the button, and the arrow comes back.
  ui->OnMouseOver(x - 200, y, IMouseMod());
  EXPECT_EQ(platform->Cursor(), ECursor::Arrow);
}

} // namespace
} // namespace editor_test
