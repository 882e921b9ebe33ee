// Menus and text entry through the graphics context: the answer arrives
// later, reaches the control that asked, and closes its edit gesture.
#include <gtest/gtest.h>

#include "graphics_fixture.h"

namespace {

using namespace graphics_test;

// Opens its menu on a left click, like the key and program menus.
class MenuControl : public ProbeControl {
public:
  using ProbeControl::ProbeControl;
  // Rebuilt on every mouse-down. Clear comes first so a second click does not add the items again,
  // and octaves is re-pointed at the fresh submenu.
  IPopupMenu menu;
  // Points into the submenu owned by menu, so it is valid only until the next Clear. Tests compare
  // it with the submenu a choice delivers.
  IPopupMenu* octaves = nullptr;

  void OnMouseDown(float x, float y, const IMouseMod& mod) override {
    ProbeControl::OnMouseDown(x, y, mod);
    menu.Clear();
    menu.AddItem("first");
    octaves = menu.AddItem("Octave", menuOf({"C0", "C#0"}))->GetSubmenu();
    // The popup is anchored on a zero-size rectangle at the click point. The platform records it
    // widened to whole pixels, so a click at (20.5, 30.2) shows up as (20, 30, 21, 31).
    GetUI()->CreatePopupMenu(*this, menu, IRECT(x, y, x, y));
    // Logged after CreatePopupMenu returns, so seeing it before any menu event shows the choice is
    // not delivered inside the call.
    events.push_back("mouse-down returned");
  }
};

// Fixture with two menu controls: bound, tied to kKey, and unbound, with a negative index. Host
// calls made while attaching are cleared, so each test sees only its own.
class MenusAndText : public EditorTest {
protected:
  void SetUp() override {
    open();
    bound = attach(std::make_unique<MenuControl>(IRECT(10, 10, 60, 40), kKey));
    unbound = attach(std::make_unique<MenuControl>(IRECT(100, 10, 150, 40), -96));
    host.calls.clear();
  }

  MenuControl* bound = nullptr;
  MenuControl* unbound = nullptr;
};

TEST_F(MenusAndText, TheAnswerComesAfterTheClickAndClosesTheGesture) {
  // The path {1, 1} picks item 1 of the menu, the Octave submenu, then item 1 inside it, C#0.
  platform->script().menuChoices.push_back({1, 1});
  ui->OnMouseDown(20.5f, 30.2f, leftButton());
  ui->OnMouseUp(20.5f, 30.2f, leftButton());
  EXPECT_EQ(bound->events, (Calls{"down L", "mouse-down returned"}));
  // Only the begin of the bound slot's gesture has reached the host. The mouse-up does not end it
  // while the menu is still unanswered.
  EXPECT_EQ(host.calls, Calls{"begin 3"}) << "the mouse-up reached no control";
  ASSERT_EQ(platform->Menus().size(), 1u);
  EXPECT_EQ(platform->Menus()[0].viewBounds, IRECT(20, 30, 21, 31));

  // Only when DeliverAnswers runs does the choice reach the control, and the gesture opened by the
  // click is then ended.
  platform->DeliverAnswers();
  EXPECT_EQ(bound->events.back(), "menu 1");
  EXPECT_EQ(host.calls, (Calls{"begin 3", "end 3"}));
  EXPECT_FALSE(ui->PopupMenuPending());
}

TEST_F(MenusAndText, ASubmenuChoiceDeliversTheSubmenu) {
  // Overrides the selection handler to keep the menu it receives, so the test can check which menu
  // object a submenu choice delivers.
  struct Keys : MenuControl {
    using MenuControl::MenuControl;
    IPopupMenu* received = nullptr;
    void OnPopupMenuSelection(IPopupMenu* m, int) override { received = m; }
  };
  auto* keys = attach(std::make_unique<Keys>(IRECT(200, 10, 250, 40), -5));
  platform->script().menuChoices.push_back({1, 1});
  click(210, 20);
  platform->DeliverAnswers();
  ASSERT_NE(keys->received, nullptr);
  // The delivered menu is the submenu itself, not the root, and its chosen index counts within the
  // submenu.
  EXPECT_EQ(keys->received, keys->octaves);
  EXPECT_EQ(keys->received->GetChosenItemIdx(), 1);
}

TEST_F(MenusAndText, EscapeDeliversNoMenu) {
  // An empty path is a dismissal. The second click has no scripted choice left and is dismissed
  // the same way.
  platform->script().menuChoices.push_back({}); // dismissed
  click(110, 20);
  platform->DeliverAnswers();
  EXPECT_EQ(unbound->events.back(), "menu none");
  click(110, 20); // an empty script dismisses too
  platform->DeliverAnswers();
  EXPECT_EQ(unbound->events.back(), "menu none");
}

TEST_F(MenusAndText, AContextMenuAnswersWithTheChosenIndex) {
  // With the last argument of DoCreatePopupMenu set to true, the answer is logged as "context"
  // with the chosen index, and a dismissal arrives as -1.
  IPopupMenu menu("", 0, false, {"a", "b", "c"});
  platform->script().menuChoices.push_back({2});
  platform->script().menuChoices.push_back({});
  ui->DoCreatePopupMenu(*unbound, menu, IRECT(0, 0, 10, 10), 0, true);
  platform->DeliverAnswers();
  ui->DoCreatePopupMenu(*unbound, menu, IRECT(0, 0, 10, 10), 0, true);
  platform->DeliverAnswers();
  EXPECT_EQ(unbound->events, (Calls{"context 2", "context -1"}));
}

// Opening a second menu before answers are delivered replaces the first. The control that asked
// first hears nothing, not even a dismissal.
TEST_F(MenusAndText, OnlyTheNewestOfTwoMenusAnswers) {
  IPopupMenu first("", 0, false, {"a"});
  IPopupMenu second("", 0, false, {"x", "y"});
  platform->script().menuChoices.push_back({0});
  platform->script().menuChoices.push_back({1});
  ui->CreatePopupMenu(*unbound, first, IRECT(0, 0, 10, 10));
  ui->CreatePopupMenu(*bound, second, IRECT(0, 0, 10, 10));
  platform->DeliverAnswers();
  EXPECT_TRUE(unbound->events.empty());
  EXPECT_EQ(bound->events, Calls{"menu 1"});
}

// The octave prompt opens as a menu of three values, the first labelled 16'. Choosing index 2, the
// last, sets the real value 2, and the control's normalised value is 1.0.
TEST_F(MenusAndText, APromptMenuSetsTheChosenValue) {
  auto* octave = attach(std::make_unique<ProbeControl>(IRECT(300, 10, 350, 40), kOctave));
  octave->DisablePrompt(false);
  platform->script().menuChoices.push_back({2});
  octave->PromptUserInput(0);
  ASSERT_EQ(platform->Menus().size(), 1u);
  const IPopupMenu& menu = *platform->Menus()[0].menu;
  ASSERT_EQ(menu.NItems(), 3);
  EXPECT_STREQ(menu.GetItemText(0), "16'");
  platform->DeliverAnswers();
  EXPECT_EQ(plugin.GetParam(kOctave)->Value(), 2.0);
  EXPECT_EQ(octave->GetValue(), 1.0);
}

TEST_F(MenusAndText, EditedTextReachesAnUnboundControlWhole) {
  // A 300-character answer must arrive without truncation. The entry for index -1 carries no
  // parameter, and its 100.2 to 150.5 rectangle is widened to whole units, 100 to 151.
  const std::string longName(300, 'x');
  platform->script().textEntries.push_back(longName);
  ui->CreateTextEntry(*unbound, IText(), IRECT(100.2f, 10, 150.5f, 40), "Init", -1);
  ASSERT_EQ(platform->TextEntries().size(), 1u);
  EXPECT_EQ(platform->TextEntries()[0].text, "Init");
  EXPECT_EQ(platform->TextEntries()[0].param, nullptr);
  EXPECT_EQ(platform->TextEntries()[0].viewBounds, IRECT(100, 10, 151, 40));
  platform->DeliverAnswers();
  EXPECT_EQ(unbound->events, Calls{"text " + longName + " -1"});
}

TEST_F(MenusAndText, EditedTextOfABoundSlotBecomesTheParametersValue) {
  struct Case {
    const char* text;
    double real;
  };
  // A text that is no number leaves the value as it was (127).
  const Case cases[] = {{"63.6", 64}, {"300", 127}, {"abc", 127}, {"-5", 0}};
  // The cases run in order on the same parameter. 63.6 rounds to 64, 300 is clamped to 127, abc
  // then keeps that 127, and -5 is clamped to 0. The control holds each value divided by 127, for
  // example 64 / 127.
  for (const Case& c : cases) {
    platform->script().textEntries.push_back(std::string(c.text));
    ui->CreateTextEntry(*bound, IText(), IRECT(10, 10, 60, 40), "60", 0);
    EXPECT_EQ(platform->TextEntries().back().param, plugin.GetParam(kKey));
    platform->DeliverAnswers();
    EXPECT_EQ(plugin.GetParam(kKey)->Value(), c.real) << c.text;
    EXPECT_DOUBLE_EQ(bound->GetValue(), c.real / 127.0) << c.text;
  }
}

// While the first entry is open, the second request is dropped entirely: no platform entry is
// made, and the bound control never hears an answer.
TEST_F(MenusAndText, ASecondTextEntryWhileOneIsOpenIsIgnored) {
  platform->script().textEntries.push_back(std::string("one"));
  ui->CreateTextEntry(*unbound, IText(), IRECT(0, 0, 10, 10), "", -1);
  ui->CreateTextEntry(*bound, IText(), IRECT(0, 0, 10, 10), "", -1);
  EXPECT_EQ(platform->TextEntries().size(), 1u);
  platform->DeliverAnswers();
  EXPECT_EQ(unbound->events, Calls{"text one -1"});
  EXPECT_TRUE(bound->events.empty());

  // An abandoned entry frees the context for the next one.
  platform->script().textEntries.push_back(std::nullopt);
  // A nullopt answer abandons the entry. Nothing reaches the control, whose event count stays at
  // the one from the first entry, and no entry is left pending.
  ui->CreateTextEntry(*unbound, IText(), IRECT(0, 0, 10, 10), "", -1);
  platform->DeliverAnswers();
  EXPECT_FALSE(ui->TextEntryPending());
  EXPECT_EQ(unbound->events.size(), 1u);
}

// Both dialogs are answered only by DeliverAnswers. The file callback gets the chosen path and its
// folder, which is the path without its last component.
TEST_F(MenusAndText, DialogsAnswerThroughTheirCallbacks) {
  platform->script().messageBoxAnswers.push_back(EMsgBoxResult::No);
  platform->script().fileChoices.push_back("/home/user/banks/my.fxb");
  EMsgBoxResult answer = EMsgBoxResult::Cancel;
  std::string path, folder;
  ui->ShowMessageBox("Do you really want to initialize the current program?", "Initialize Program",
                     EMsgBoxType::YesNo, [&](EMsgBoxResult r) { answer = r; });
  ui->PromptForFile(EFileAction::Open, "", "", "fxb",
                    [&](const std::string& p, const std::string& f) {
                      path = p;
                      folder = f;
                    });
  EXPECT_EQ(answer, EMsgBoxResult::Cancel) << "nothing answers before the main loop turns";
  platform->DeliverAnswers();
  EXPECT_EQ(answer, EMsgBoxResult::No);
  EXPECT_EQ(path, "/home/user/banks/my.fxb");
  EXPECT_EQ(folder, "/home/user/banks");
  ASSERT_EQ(platform->MessageBoxes().size(), 1u);
  EXPECT_EQ(platform->MessageBoxes()[0].caption, "Initialize Program");
}

// A menu answer is still scripted when the window closes. Closing with it pending must leave no UI
// behind.
TEST_F(MenusAndText, AnswersPendingWhenTheEditorClosesAreDropped) {
  platform->script().menuChoices.push_back({0});
  click(110, 20);
  delegate.CloseWindow();
  EXPECT_EQ(delegate.GetUI(), nullptr); // nothing left to answer, nothing crashes
}

} // namespace
