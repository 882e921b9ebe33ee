// The X11 window system under a private X server, used like a user would:
// menus, the text field, message boxes and file dialogs answered with the
// mouse and the keyboard through XTest.
#include "platform/x11/x11_platform.h"

#include <stdlib.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "framework/test_plugin.h"
#include "graphics/Graphics.h"
#include "graphics/GraphicsEditorDelegate.h"
#include "graphics/IControl.h"
#include "platform/poll_main_loop.h"
#include "support/temp_folder.h"
// Last: Xlib's macros.
#include "support/x11_user.h"

namespace {

using namespace qm::gfx;
using x11_test::PollMainLoop;
using x11_test::User;

// The same size goes to the config, the Graphics factory, the host window and the probe, so all of
// them agree.
constexpr int kWidth = 400, kHeight = 300;
// The menu's rows at screen scale 1: 4 points of padding, 22 per item, 9
// per separator.
constexpr int kMenuPad = 4, kMenuRow = 22, kMenuSeparator = 9;

// The y of a row's middle inside the menu window, valid only for rows above the separator. For
// example, rowMiddle(2) = 4 + 44 + 11 = 59, which lands on "More".
int rowMiddle(int row) {
  return kMenuPad + row * kMenuRow + kMenuRow / 2;
}

// Starts from the instrument config and sets the 400 x 300 size with resize bounds from 200 x 150
// to 800 x 600 around it.
qm::Config smallConfig() {
  qm::Config config = test_support::instrumentConfig();
  config.plugWidth = kWidth;
  config.plugHeight = kHeight;
  config.plugMinWidth = 200;
  config.plugMaxWidth = 800;
  config.plugMinHeight = 150;
  config.plugMaxHeight = 600;
  return config;
}

// A control that paints itself and writes down every answer and event.
class Probe : public IControl {
public:
  // Every answer is logged as a string, so tests compare whole sequences of events.
  explicit Probe(const IRECT& r) : IControl(r) {}
  std::vector<std::string> log;
  IPopupMenu* lastMenu = nullptr;
  // When set, a press hides the cursor and the release shows it again, as a knob does; the drag
  // tests rely on this.
  bool hideOnDown = false;

  void Draw(Graphics& g) override { g.FillRect(IColor(255, 30, 90, 160), GetRECT()); }
  void OnPopupMenuSelection(IPopupMenu* menu, int) override {
    lastMenu = menu;
    // A null menu means the menu was dismissed. Otherwise lastMenu records whether the root or the
    // submenu answered, and the log takes the chosen item's text.
    log.push_back(menu ? "menu " + std::string(menu->GetItemText(menu->GetChosenItemIdx()))
                       : "menu none");
  }
  void OnTextEntryCompletion(const char* str, int) override {
    log.push_back(std::string("text ") + str);
  }
  void OnMouseDown(float, float, const IMouseMod& mod) override {
    log.push_back(mod.R ? "down R" : "down");
    if (hideOnDown) GetUI()->HideMouseCursor(true, true);
  }
  void OnMouseUp(float, float, const IMouseMod&) override {
    log.push_back("up");
    if (hideOnDown) GetUI()->HideMouseCursor(false, false);
  }
  void OnMouseDblClick(float, float, const IMouseMod&) override { log.push_back("dblclick"); }
  // Drags are summed rather than logged, so tests read the total movement.
  void OnMouseDrag(float, float, float dX, float dY, const IMouseMod&) override {
    dragX += dX;
    dragY += dY;
  }
  void OnMouseWheel(float, float, const IMouseMod&, float d) override {
    // A positive delta is logged as up; in the tests, buttons 4 and 5 give up and down.
    log.push_back(d > 0 ? "wheel up" : "wheel down");
  }
  float dragX = 0.f, dragY = 0.f;
};

class X11Editor : public ::testing::Test {
protected:
  void SetUp() override {
    HALVORA_NEED_DISPLAY(user);
    // Stops the test when the UTF-8 locale could not be set.
    ASSERT_TRUE(characterSet.ok());
    Display* d = user.display();
    // The parent plays the host's window: mapped and synced before OpenWindow, so the editor is
    // embedded in a window that already exists on the server.
    parent = XCreateSimpleWindow(d, DefaultRootWindow(d), 50, 40, kWidth, kHeight, 0, 0, 0);
    XMapWindow(d, parent);
    XSync(d, False);
    plugin = std::make_unique<test_support::RecordingPlugin>(smallConfig());
    delegate = std::make_unique<GraphicsEditorDelegate>(*plugin);
    delegate->SetGraphicsFactory([](GraphicsEditorDelegate& del) {
      return std::make_unique<Graphics>(del, kWidth, kHeight, 60, 1.f);
    });
    // One probe covers the whole editor, so any click inside reaches it. Its pointer is kept for
    // the tests, while Graphics holds the control.
    delegate->SetLayoutFunction([this](Graphics& g) {
      g.LoadFont("Roboto-Regular.ttf", "Roboto-Regular.ttf");
      probe = g.AttachControl(std::make_unique<Probe>(IRECT(0.f, 0.f, kWidth, kHeight)));
    });
    platform::X11Platform::Options options;
    options.resources.push_back(HALVORA_FONT_FOLDER);
    options.inputMethod = withInputMethod;
    // options are captured by value. The raw x11 pointer lets tests query the platform while the
    // delegate owns it.
    delegate->SetPlatformFactory([this, options](Graphics& g, qm::IMainLoop* loopIn) {
      auto made = std::make_unique<platform::X11Platform>(g, loopIn, options);
      x11 = made.get();
      return made;
    });
    // Every timer and descriptor the platform registers then runs from this test's loop. The 100
    // ms turn lets the first events and paint arrive before the test body.
    ASSERT_TRUE(delegate->OpenWindow(reinterpret_cast<void*>(parent), &loop));
    loop.run(100);
  }
  void TearDown() override {
    // Each step is guarded because an ASSERT in SetUp can stop it before the delegate or parent
    // exists. The editor closes before its parent window is destroyed.
    if (delegate) delegate->CloseWindow();
    if (parent) XDestroyWindow(user.display(), parent);
    if (user.display()) XSync(user.display(), False);
  }

  Graphics& ui() { return *delegate->GetUI(); }
  Window editor() const { return x11->WindowID(); }
  bool waitFor(const std::function<bool()>& done) { return loop.runUntil(done, 3000); }
  // True once the probe has logged at least n entries, within 3 seconds.
  bool answered(size_t n) {
    return waitFor([&] { return probe->log.size() >= n; });
  }
  Window menuLevel(size_t level) {
    // Level 0 is the root menu and 1 is its submenu. When the level never appears, the failure is
    // recorded and 0 is returned.
    EXPECT_TRUE(waitFor([&] { return x11->MenuWindows().size() > level; }));
    return x11->MenuWindows().size() > level ? x11->MenuWindows()[level] : 0;
  }
  // An editor point (points) on the root window.
  void clickEditor(int x, int y, unsigned button = 1) { user.clickIn(editor(), x, y, button); }

  // One, Two, More > (Sub A, Sub B), ---, Off (disabled), On (checked).
  void fillMenu() {
    // Clearing the items and the chosen index lets the same member menu be reopened within one
    // test. The menu owns the submenu, so only a raw pointer to it is kept, for comparing with
    // lastMenu.
    menu.Clear();
    menu.SetChosenItemIdx(-1);
    menu.AddItem("One");
    menu.AddItem("Two");
    auto sub = std::make_unique<IPopupMenu>();
    sub->AddItem("Sub A");
    sub->AddItem("Sub B");
    submenu = sub.get();
    menu.AddItem("More", std::move(sub));
    menu.AddSeparator();
    menu.AddItem("Off", IPopupMenu::kAppend, IPopupMenu::Item::kDisabled);
    menu.AddItem("On", IPopupMenu::kAppend, IPopupMenu::Item::kChecked);
  }
  void openMenu() {
    fillMenu();
    // The rectangle is in editor points, from (20,20) to (120,40).
    ui().CreatePopupMenu(*probe, menu, IRECT(20.f, 20.f, 120.f, 40.f));
    ASSERT_TRUE(waitFor([&] { return x11->MenuOpen(); }));
  }

  // Read when SetUp builds the options, so a subclass must set it before calling the base SetUp.
  bool withInputMethod = true;
  // A UTF-8 locale, as a host sets it, with Xlib's own input method: dead
  // keys and Compose need no input server.
  test_support::ScopedCharacterSet characterSet{"C.UTF-8"};
  // Declared before the display, loop and editor, these are constructed first and destroyed last.
  test_support::ScopedEnv inputMethodName{"XMODIFIERS", "@im=none"};
  User user;
  Window parent = 0;
  // Declared before delegate, so the delegate is destroyed while the loop it registered with still
  // exists.
  PollMainLoop loop;
  std::unique_ptr<test_support::RecordingPlugin> plugin;
  std::unique_ptr<GraphicsEditorDelegate> delegate;
  platform::X11Platform* x11 = nullptr;
  Probe* probe = nullptr;
  IPopupMenu menu;
  IPopupMenu* submenu = nullptr;
};

TEST_F(X11Editor, WindowIsAChildOfTheHostsWindowAtTheRequestedSize) {
  const auto children = user.children(parent);
  ASSERT_EQ(children.size(), 1u);
  EXPECT_EQ(children[0], editor());
  const User::Geometry g = user.geometry(editor());
  EXPECT_EQ(g.width, kWidth);
  EXPECT_EQ(g.height, kHeight);
  // The probe's colour reached the window.
  int w = 0, h = 0;
  const auto pixels = user.pixels(editor(), w, h);
  ASSERT_FALSE(pixels.empty());
  // The middle pixel (200,150) must carry the probe's colour 30, 90, 160, which is 0x1E, 0x5A,
  // 0xA0 as a 24-bit RGB value.
  EXPECT_EQ(pixels[static_cast<size_t>(150 * w + 200)], 0x1E5AA0u);
}

TEST_F(X11Editor, MenuOpensFourPointsBelowTheRectangle) {
  openMenu();
  const User::Geometry m = user.geometry(menuLevel(0));
  const User::Geometry e = user.geometry(editor());
  // The menu's left edge matches the rectangle's left at 20, and its top is the rectangle's bottom
  // 40 plus 4. The height is 8 + 5 * 22 + 9 = 127 for five items and one separator.
  EXPECT_EQ(m.x, e.x + 20);
  EXPECT_EQ(m.y, e.y + 44);
  EXPECT_EQ(m.height, 2 * kMenuPad + 5 * kMenuRow + kMenuSeparator);
}

TEST_F(X11Editor, MenuNearTheScreensCornerStaysOnScreen) {
  Display* d = user.display();
  const int screenW = DisplayWidth(d, DefaultScreen(d)),
            screenH = DisplayHeight(d, DefaultScreen(d));
  // The editor's bottom right now touches the screen's corner. The rectangle's bottom at 290
  // leaves 10 points below it, far less than the 127 the menu needs.
  XMoveWindow(d, parent, screenW - kWidth, screenH - kHeight);
  XSync(d, False);
  loop.run(50);
  fillMenu();
  ui().CreatePopupMenu(*probe, menu, IRECT(300.f, 250.f, 390.f, 290.f));
  ASSERT_TRUE(waitFor([&] { return x11->MenuOpen(); }));
  const User::Geometry m = user.geometry(menuLevel(0));
  EXPECT_LE(m.x + m.width, screenW);
  // No room below the rectangle: the menu opens above it.
  EXPECT_LE(m.y + m.height, screenH - kHeight + 250);
  EXPECT_GE(m.y, 0);
  // Escape dismisses the menu, and the single answer shows it closed.
  user.key(XK_Escape);
  ASSERT_TRUE(answered(1));
}

TEST_F(X11Editor, MenuChoiceByMouseInASubmenuDeliversTheSubmenu) {
  openMenu();
  const Window root = menuLevel(0);
  // rowMiddle(2) = 59 is "More". In the submenu, rowMiddle(1) = 37 is "Sub B".
  user.moveIn(root, 30, rowMiddle(2)); // "More" opens its submenu on hover
  const Window sub = menuLevel(1);
  user.moveIn(sub, 30, rowMiddle(1));
  user.clickIn(sub, 30, rowMiddle(1));
  ASSERT_TRUE(answered(1));
  EXPECT_EQ(probe->log[0], "menu Sub B");
  EXPECT_EQ(probe->lastMenu, submenu);
  EXPECT_FALSE(x11->MenuOpen());
}

TEST_F(X11Editor, MenuChoiceByMouseOfAPlainItem) {
  openMenu();
  // rowMiddle(1) = 37 is "Two", and the answer comes from the root menu itself.
  user.clickIn(menuLevel(0), 30, rowMiddle(1));
  ASSERT_TRUE(answered(1));
  EXPECT_EQ(probe->log[0], "menu Two");
  EXPECT_EQ(probe->lastMenu, &menu);
}

TEST_F(X11Editor, DisabledItemIsNotChosenAndAClickOutsideDismisses) {
  openMenu();
  const Window root = menuLevel(0);
  // "Off" lies below the separator.
  user.clickIn(root, 30, kMenuPad + 3 * kMenuRow + kMenuSeparator + kMenuRow / 2);
  // The y is 4 + 66 + 9 + 11 = 90. The disabled item logs nothing and leaves the menu open; the
  // click at (380,280) then lands outside it and answers with no menu.
  loop.run(100);
  EXPECT_TRUE(probe->log.empty());
  EXPECT_TRUE(x11->MenuOpen());
  clickEditor(380, 280);
  ASSERT_TRUE(answered(1));
  EXPECT_EQ(probe->log[0], "menu none");
  EXPECT_FALSE(x11->MenuOpen());
}

TEST_F(X11Editor, MenuByKeyboardIntoASubmenuAndEscapeDismisses) {
  openMenu();
  menuLevel(0);
  // Down to "More", Right into it (on "Sub A"), Down to "Sub B", Return.
  for (KeySym k : {XK_Down, XK_Down, XK_Down, XK_Right, XK_Down, XK_Return}) user.key(k);
  ASSERT_TRUE(answered(1));
  EXPECT_EQ(probe->log[0], "menu Sub B");
  EXPECT_EQ(probe->lastMenu, submenu);

  // The same member menu is refilled and reopened; the second answer is log[1].
  openMenu();
  menuLevel(0);
  user.key(XK_Down);
  user.key(XK_Escape);
  ASSERT_TRUE(answered(2));
  EXPECT_EQ(probe->log[1], "menu none");
}

TEST_F(X11Editor, MenuAnswerComesAfterTheRequestReturned) {
  fillMenu();
  ui().CreatePopupMenu(*probe, menu, IRECT(20.f, 20.f, 120.f, 40.f));
  // The log is still empty right after CreatePopupMenu returns, so the answer must come later from
  // the loop.
  EXPECT_TRUE(probe->log.empty());
  ASSERT_TRUE(waitFor([&] { return x11->MenuOpen(); }));
  user.key(XK_Escape);
  ASSERT_TRUE(answered(1));
}

TEST_F(X11Editor, TextFieldTakesTypedUtf8AndReturnDeliversIt) {
  IText style(14.f, IColor(255, 0, 0, 0));
  ui().CreateTextEntry(*probe, style, IRECT(40.f, 40.f, 240.f, 64.f), "old name", -1);
  ASSERT_TRUE(waitFor([&] { return x11->TextEntryOpen(); }));
  loop.run(50);
  // The initial text is selected, so typing replaces it. BackSpace then removes the whole snowman,
  // not one of its bytes, leaving "Grüße " before "!".
  user.type("Grüße ☃"); // replaces the selected initial text
  user.key(XK_BackSpace);
  user.type("!");
  user.key(XK_Return);
  ASSERT_TRUE(answered(1));
  EXPECT_EQ(probe->log[0], "text Grüße !");
  EXPECT_FALSE(x11->TextEntryOpen());
}

// Through the input method: a dead key and the next letter make one, a
// compose sequence makes its character, and a keysym of another script
// types its letter.
TEST_F(X11Editor, TextFieldComposesDeadKeysAndTakesOtherScripts) {
  ui().CreateTextEntry(*probe, IText(), IRECT(40.f, 40.f, 240.f, 64.f), "old", -1);
  ASSERT_TRUE(waitFor([&] { return x11->TextEntryOpen(); }));
  loop.run(50);
  // Dead acute then e gives é; Compose, o, c gives ©; ж and а come from Cyrillic keysyms, and
  // BackSpace drops а; dead grave then a gives à.
  user.key(XK_dead_acute);
  user.type("e");
  user.key(XK_Multi_key);
  user.type("oc");
  user.key(XK_Cyrillic_zhe);
  user.key(XK_Cyrillic_a);
  user.key(XK_BackSpace);
  user.key(XK_dead_grave);
  user.type("a");
  user.key(XK_Return);
  ASSERT_TRUE(answered(1));
  EXPECT_EQ(probe->log[0], "text \u00e9\u00a9\u0436\u00e0");
}

// Where no input method opens, the field reads plain keysyms and still types.
class X11EditorWithoutInputMethod : public X11Editor {
protected:
  void SetUp() override {
    // Set before the base SetUp because that is where the options are built.
    withInputMethod = false;
    X11Editor::SetUp();
  }
};

TEST_F(X11EditorWithoutInputMethod, TextFieldStillTakesTypedText) {
  ui().CreateTextEntry(*probe, IText(), IRECT(40.f, 40.f, 240.f, 64.f), "old", -1);
  ASSERT_TRUE(waitFor([&] { return x11->TextEntryOpen(); }));
  loop.run(50);
  user.type("Grüße");
  user.key(XK_BackSpace);
  user.key(XK_Return);
  ASSERT_TRUE(answered(1));
  // BackSpace removed the final e of "Grüße".
  EXPECT_EQ(probe->log[0], "text Grüß");
}

TEST_F(X11Editor, TextFieldEditsWithHomeEndDeleteAndEscapeStillDelivers) {
  ui().CreateTextEntry(*probe, IText(), IRECT(40.f, 40.f, 240.f, 64.f), "abc", -1);
  ASSERT_TRUE(waitFor([&] { return x11->TextEntryOpen(); }));
  loop.run(50);
  // End moves the caret past "abc" without replacing it, and d gives "abcd". Home then Delete
  // removes a, giving "bcd". Right puts the caret after b, Shift+Right selects c, and X replaces
  // it: "bXd". Escape still delivers the text.
  user.key(XK_End);
  user.type("d");
  user.key(XK_Home);
  user.key(XK_Delete);
  user.key(XK_Right);
  user.key(XK_Right, true); // shift: selects "c"
  user.type("X");
  user.key(XK_Escape);
  ASSERT_TRUE(answered(1));
  EXPECT_EQ(probe->log[0], "text bXd");
}

TEST_F(X11Editor, ClickOutsideTheTextFieldEndsTheEdit) {
  ui().CreateTextEntry(*probe, IText(), IRECT(40.f, 40.f, 240.f, 64.f), "kept", -1);
  ASSERT_TRUE(waitFor([&] { return x11->TextEntryOpen(); }));
  loop.run(50);
  // (300,250) lies outside the field's rectangle, so the field commits its unchanged text.
  clickEditor(300, 250);
  ASSERT_TRUE(waitFor([&] { return !probe->log.empty() && !x11->TextEntryOpen(); }));
  EXPECT_EQ(probe->log[0], "text kept");
}

// The message box's buttons: a panel 376 points wide centred in the
// 400 x 300 editor, 121 high for a one-line caption, 84-point buttons at
// its bottom right, 18 points in.
struct ButtonSpot {
  // Points in the editor's coordinates, passed to clickEditor.
  int x, y;
};
// Adding 42, half the 84-point width, aims at a button's middle; Yes sits 92 points left of No, on
// the same row.
constexpr ButtonSpot kYesButton{194 + 42, 164 + 14};
constexpr ButtonSpot kNoButton{286 + 42, 164 + 14};

TEST_F(X11Editor, MessageBoxAnsweredYesWithTheMouseAndNoWithTheKeyboard) {
  std::vector<EMsgBoxResult> results;
  auto ask = [&] {
    ui().ShowMessageBox("Save the bank?", "It has changed.", EMsgBoxType::YesNo,
                        [&](EMsgBoxResult r) { results.push_back(r); });
    ASSERT_TRUE(waitFor([&] { return x11->ModalOpen(); }));
    loop.run(50);
  };
  ask();
  // The editor under the panel gets no clicks meanwhile.
  clickEditor(kYesButton.x, kYesButton.y);
  ASSERT_TRUE(waitFor([&] { return results.size() == 1; }));
  EXPECT_EQ(results[0], EMsgBoxResult::Yes);
  EXPECT_TRUE(probe->log.empty());

  ask();
  user.key(XK_n);
  ASSERT_TRUE(waitFor([&] { return results.size() == 2; }));
  EXPECT_EQ(results[1], EMsgBoxResult::No);

  ask();
  // In a Yes/No box, both n and Escape answer No.
  user.key(XK_Escape);
  ASSERT_TRUE(waitFor([&] { return results.size() == 3; }));
  EXPECT_EQ(results[2], EMsgBoxResult::No);

  ask();
  clickEditor(kNoButton.x, kNoButton.y);
  ASSERT_TRUE(waitFor([&] { return results.size() == 4; }));
  EXPECT_EQ(results[3], EMsgBoxResult::No);
  EXPECT_FALSE(x11->ModalOpen());
}

TEST_F(X11Editor, MessageBoxOkAnswersWithReturn) {
  std::vector<EMsgBoxResult> results;
  ui().ShowMessageBox("Cannot load file!", "", EMsgBoxType::OK,
                      [&](EMsgBoxResult r) { results.push_back(r); });
  ASSERT_TRUE(waitFor([&] { return x11->ModalOpen(); }));
  user.key(XK_Return);
  ASSERT_TRUE(waitFor([&] { return results.size() == 1; }));
  EXPECT_EQ(results[0], EMsgBoxResult::OK);
}

// A PATH of our own: a stand-in zenity, or no dialog program at all.
class PathScope {
public:
  explicit PathScope(const std::string& path)
      : old_(std::getenv("PATH") ? std::getenv("PATH") : "") {
    setenv("PATH", path.c_str(), 1);
  }
  ~PathScope() { setenv("PATH", old_.c_str(), 1); }

private:
  std::string old_;
};

TEST_F(X11Editor, FileDialogGoesThroughZenityOnThePath) {
  test_support::TempFolder bin;
  const std::string args = bin.path() + "/args.txt";
  {
    std::ofstream script(bin.path() + "/zenity");
    // The script writes each argument on its own line, sleeps 0.2 s so the dialog is still running
    // when checked, then prints the chosen path. The answer gains the .fxb extension, and its
    // folder comes second.
    script << "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" << args << "'\n"
           << "sleep 0.2\necho /home/user/banks/Mine\n";
  }
  // owner_all makes the script executable. /usr/bin and /bin stay on PATH for the programs the
  // script calls.
  std::filesystem::permissions(bin.path() + "/zenity", std::filesystem::perms::owner_all);
  PathScope path(bin.path() + ":/usr/bin:/bin");
  std::vector<std::pair<std::string, std::string>> answers;
  ui().PromptForFile(
      EFileAction::Save, "/home/user/banks", "Mine.fxb", "fxb",
      [&](const std::string& p, const std::string& f) { answers.emplace_back(p, f); });
  // The dialog runs while the loop keeps turning.
  EXPECT_TRUE(x11->FileDialogRunning());
  ASSERT_TRUE(waitFor([&] { return answers.size() == 1; }));
  EXPECT_EQ(answers[0].first, "/home/user/banks/Mine.fxb");
  EXPECT_EQ(answers[0].second, "/home/user/banks");
  std::ifstream in(args);
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(all.find("--save"), std::string::npos) << all;
  EXPECT_NE(all.find("--filename=/home/user/banks/Mine.fxb"), std::string::npos) << all;
  EXPECT_NE(all.find("--file-filter=*.fxb"), std::string::npos) << all;
}

TEST_F(X11Editor, CancelledZenityAnswersAnEmptyPath) {
  test_support::TempFolder bin;
  {
    std::ofstream script(bin.path() + "/zenity");
    // An exit status of 1 reads as a cancelled dialog, so the answer is an empty path.
    script << "#!/bin/sh\nexit 1\n";
  }
  std::filesystem::permissions(bin.path() + "/zenity", std::filesystem::perms::owner_all);
  PathScope path(bin.path() + ":/usr/bin:/bin");
  std::vector<std::string> answers;
  ui().PromptForFile(EFileAction::Open, "/tmp", "", "fxp",
                     [&](const std::string& p, const std::string&) { answers.push_back(p); });
  ASSERT_TRUE(waitFor([&] { return answers.size() == 1; }));
  EXPECT_EQ(answers[0], "");
}

TEST_F(X11Editor, WithoutADialogProgramThePathIsTypedIntoTheEditor) {
  test_support::TempFolder empty;
  // With no zenity on PATH, the question appears as a modal field in the editor, holding the
  // initial name.
  PathScope path(empty.path());
  std::vector<std::pair<std::string, std::string>> answers;
  auto ask = [&] {
    ui().PromptForFile(
        EFileAction::Save, "/home/user/programs", "Lead", "fxp",
        [&](const std::string& p, const std::string& f) { answers.emplace_back(p, f); });
    ASSERT_TRUE(waitFor([&] { return x11->ModalOpen(); }));
    loop.run(50);
  };
  ask();
  user.key(XK_End);
  user.type(" 2");
  user.key(XK_Return);
  ASSERT_TRUE(waitFor([&] { return answers.size() == 1; }));
  // End keeps "Lead", " 2" is appended, and the extension is added to give "Lead 2.fxp" in the
  // given folder.
  EXPECT_EQ(answers[0].first, "/home/user/programs/Lead 2.fxp");
  EXPECT_EQ(answers[0].second, "/home/user/programs");

  ask();
  user.key(XK_Escape);
  ASSERT_TRUE(waitFor([&] { return answers.size() == 2; }));
  EXPECT_EQ(answers[1].first, "");
  EXPECT_FALSE(x11->ModalOpen());
}

TEST_F(X11Editor, OpenURLHandsTheAddressToXdgOpen) {
  test_support::TempFolder bin;
  const std::string out = bin.path() + "/opened.txt";
  {
    std::ofstream script(bin.path() + "/xdg-open");
    // Writing to .part and then renaming means the exists() wait below never reads a half-written
    // file.
    script << "#!/bin/sh\nprintf '%s' \"$1\" > '" << out << ".part'\nmv '" << out << ".part' '"
           << out << "'\n";
  }
  std::filesystem::permissions(bin.path() + "/xdg-open", std::filesystem::perms::owner_all);
  PathScope path(bin.path() + ":/usr/bin:/bin");
  // "--version" is refused with false. The address below, space included, must reach the program
  // as one unchanged argument.
  EXPECT_FALSE(ui().OpenURL("--version"));
  ASSERT_TRUE(ui().OpenURL("https://www.quillmere.com/music/?file=halvora&x=1 2"));
  ASSERT_TRUE(waitFor([&] { return std::filesystem::exists(out); }));
  std::ifstream in(out);
  std::string opened((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(opened, "https://www.quillmere.com/music/?file=halvora&x=1 2");
}

// Another program holding a selection, answering requests for its text.
class SelectionOwner {
public:
  SelectionOwner(Display* d, const char* selection, std::string text)
      : d_(d), text_(std::move(text)) {
    // A 1 x 1 window owns the selection on the user's display.
    window_ = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
    selection_ = XInternAtom(d, selection, False);
    XSetSelectionOwner(d, selection_, window_, CurrentTime);
    XSync(d, False);
  }
  ~SelectionOwner() { XDestroyWindow(d_, window_); }
  // Drains every pending event. Each SelectionRequest gets the text written into the requestor's
  // property in the requested target, as 8-bit data, followed by a SelectionNotify. Other events
  // are dropped. It must be called repeatedly while the editor waits for the answer.
  void serve() {
    while (XPending(d_)) {
      XEvent e;
      XNextEvent(d_, &e);
      if (e.type != SelectionRequest) continue;
      XSelectionRequestEvent& r = e.xselectionrequest;
      XEvent reply{};
      reply.xselection.type = SelectionNotify;
      reply.xselection.requestor = r.requestor;
      reply.xselection.selection = r.selection;
      reply.xselection.target = r.target;
      reply.xselection.time = r.time;
      reply.xselection.property = r.property;
      XChangeProperty(d_, r.requestor, r.property, r.target, 8, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(text_.data()),
                      static_cast<int>(text_.size()));
      XSendEvent(d_, r.requestor, False, 0, &reply);
      XFlush(d_);
    }
  }

private:
  Display* d_;
  std::string text_;
  Window window_ = 0;
  Atom selection_ = 0;
};

TEST_F(X11Editor, TextFieldPastesTheClipboardAndThePrimarySelection) {
  SelectionOwner clipboard(user.display(), "CLIPBOARD", "Strings\nPad");
  SelectionOwner primary(user.display(), "PRIMARY", " 2");
  ui().CreateTextEntry(*probe, IText(), IRECT(40.f, 40.f, 240.f, 64.f), "old", -1);
  ASSERT_TRUE(waitFor([&] { return x11->TextEntryOpen(); }));
  loop.run(50);
  // The whole "old" is selected, so the clipboard text replaces it. Its line break is dropped,
  // giving "StringsPad".
  user.key(XK_v, false, true); // Ctrl+V replaces the selected text
  // The condition never holds, so the loop runs the full 200 ms, serving requests as they arrive.
  loop.runUntil(
      [&] {
        clipboard.serve();
        return false;
      },
      200);
  // The field is the editor window's first child.
  const Window field = user.children(editor()).at(0);
  user.key(XK_End);
  // End put the caret after "StringsPad", so " 2" lands there.
  user.clickIn(field, 190, 10, 2); // the middle button pastes PRIMARY at the caret
  loop.runUntil(
      [&] {
        primary.serve();
        return false;
      },
      200);
  user.key(XK_Return);
  ASSERT_TRUE(answered(1));
  // Line breaks do not enter a one-line field.
  EXPECT_EQ(probe->log[0], "text StringsPad 2");
}

// What another program gets when it asks for the CLIPBOARD selection, while
// the editor's loop turns to answer it.
std::string clipboardText(Display* d, PollMainLoop& loop) {
  // A window of its own receives the answer. UTF8_STRING is asked for into a named property on it.
  const Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
  const Atom property = XInternAtom(d, "HALVORA_TEST_CLIPBOARD", False);
  XConvertSelection(d, XInternAtom(d, "CLIPBOARD", False), XInternAtom(d, "UTF8_STRING", False),
                    property, w, CurrentTime);
  XFlush(d);
  std::string text;
  bool answered = false;
  loop.runUntil(
      [&] {
        XEvent e;
        // A None property means the editor refused. That still counts as an answer, and the text
        // stays empty.
        while (XCheckTypedWindowEvent(d, w, SelectionNotify, &e)) {
          answered = true;
          if (e.xselection.property == None) continue;
          Atom type = None;
          int format = 0;
          unsigned long count = 0, after = 0;
          unsigned char* data = nullptr;
          // Up to 65536 32-bit units are read, and True deletes the property after reading.
          if (XGetWindowProperty(d, w, property, 0, 1 << 16, True, AnyPropertyType, &type, &format,
                                 &count, &after, &data) == Success &&
              data) {
            text.assign(reinterpret_cast<const char*>(data), count);
          }
          if (data) XFree(data);
        }
        return answered;
      },
      2000);
  XDestroyWindow(d, w);
  // "(no answer)" marks a request no SelectionNotify answered within 2 s.
  return answered ? text : "(no answer)";
}

TEST_F(X11Editor, TextFieldCopiesAndCutsToTheClipboardForOtherPrograms) {
  ui().CreateTextEntry(*probe, IText(), IRECT(40.f, 40.f, 240.f, 64.f), "Brass Pad", -1);
  ASSERT_TRUE(waitFor([&] { return x11->TextEntryOpen(); }));
  loop.run(50);
  // Ctrl+C copies the initially selected "Brass Pad".
  user.key(XK_c, false, true); // the whole text is selected at first
  loop.run(50);
  EXPECT_EQ(clipboardText(user.display(), loop), "Brass Pad");
  user.key(XK_End);
  // Three Shift+Lefts from the end select "Pad". Ctrl+X then cuts it, leaving "Brass ".
  for (int i = 0; i < 3; ++i) user.key(XK_Left, true);
  user.key(XK_x, false, true);
  loop.run(50);
  EXPECT_EQ(clipboardText(user.display(), loop), "Pad");
  user.key(XK_Return);
  ASSERT_TRUE(answered(1));
  EXPECT_EQ(probe->log[0], "text Brass ");
  // The copy outlives the field.
  EXPECT_EQ(clipboardText(user.display(), loop), "Pad");
}

TEST_F(X11Editor, ClicksCountUpToDoubleClicks) {
  // Three clicks on one spot: the second becomes the double click, and the third starts over as a
  // plain press.
  clickEditor(100, 100);
  clickEditor(100, 100);
  clickEditor(100, 100);
  ASSERT_TRUE(waitFor([&] { return probe->log.size() >= 5; }));
  // The double click releases the capture, so its button's release reaches
  // no control.
  EXPECT_EQ(probe->log, (std::vector<std::string>{"down", "up", "dblclick", "down", "up"}));
}

// A knob holds the hidden cursor where its drag began, so a quick second
// drag starts on the very spot of the first press: no double click (which
// would reset the knob). Nor are two clicks with a menu click between them.
TEST_F(X11Editor, APressThatDraggedOrAMenuClickBetweenMakesNoDoubleClick) {
  // The press hides the cursor, so the drag starts where the pointer is held. The next click on
  // the same spot must log a plain down, not dblclick.
  probe->hideOnDown = true;
  user.moveIn(editor(), 100, 100);
  user.press();
  user.moveIn(editor(), 100, 130);
  ASSERT_TRUE(waitFor([&] { return probe->dragY != 0.f; }));
  user.release();
  clickEditor(100, 100);
  ASSERT_TRUE(answered(4));
  EXPECT_EQ(probe->log, (std::vector<std::string>{"down", "up", "down", "up"}));

  probe->hideOnDown = false;
  probe->log.clear();
  // Click, menu choice, click, all at one spot: the menu click between them keeps the second click
  // plain.
  clickEditor(300, 250);
  ASSERT_TRUE(answered(2));
  openMenu();
  user.clickIn(menuLevel(0), 30, rowMiddle(1));
  ASSERT_TRUE(answered(3));
  clickEditor(300, 250);
  ASSERT_TRUE(answered(5));
  EXPECT_EQ(probe->log, (std::vector<std::string>{"down", "up", "menu Two", "down", "up"}));
}

TEST_F(X11Editor, RightClickAndWheelReachTheControl) {
  // Button 3 carries the R modifier. Buttons 4 and 5 log only a wheel step, with no press or
  // release.
  clickEditor(100, 100, 3);
  clickEditor(100, 100, 4);
  clickEditor(100, 100, 5);
  ASSERT_TRUE(waitFor([&] { return probe->log.size() >= 4; }));
  EXPECT_EQ(probe->log, (std::vector<std::string>{"down R", "up", "wheel up", "wheel down"}));
}

TEST_F(X11Editor, DragWithTheCursorHiddenPutsThePointerBack) {
  probe->hideOnDown = true;
  user.moveIn(editor(), 200, 150);
  user.press();
  loop.run(30);
  // Each step moves 10 pixels down from where the pointer was put back.
  for (int i = 1; i <= 5; ++i) {
    user.moveIn(editor(), 200, 160);
    loop.run(30);
  }
  user.release();
  ASSERT_TRUE(waitFor([&] { return probe->log.size() >= 2; }));
  // Every step of 10 counted, although the pointer went back each time.
  EXPECT_NEAR(probe->dragY, 50.f, 12.f);
  Window root = 0, child = 0;
  int rx = 0, ry = 0, wx = 0, wy = 0;
  unsigned mask = 0;
  XQueryPointer(user.display(), editor(), &root, &child, &rx, &ry, &wx, &wy, &mask);
  // After the release, the pointer is back at the press spot.
  EXPECT_EQ(wy, 150);
}

TEST_F(X11Editor, ClosingDropsPendingQuestionsAndEveryRegistration) {
  bool answeredLate = false;
  ui().ShowMessageBox("Question", "", EMsgBoxType::YesNo,
                      [&](EMsgBoxResult) { answeredLate = true; });
  openMenu();
  // Closing with both a message box and a menu open must answer neither. It must also leave no
  // registration in the loop and no child in the host's window.
  delegate->CloseWindow();
  loop.run(50);
  EXPECT_FALSE(answeredLate);
  EXPECT_EQ(loop.registrations(), 0);
  EXPECT_TRUE(user.children(parent).empty());
}

} // namespace
