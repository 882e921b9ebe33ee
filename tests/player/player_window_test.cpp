// The player's window under a private X server, driven as a user drives it
// (XTest), with the program itself in its own process: the window opens
// with the panel, a key on the computer keyboard plays a note that a JACK
// client records, the option menu's "Audio & MIDI" opens the settings panel
// and its Close closes it, a missing device shows a banner, and the window
// manager's close quits with the state and the window's size saved.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/keysym.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

#include "editor/control_table.h"
#include "player/player_process.h"
#include "products/player/player_controls.h"
#include "support/jack_session.h"
#include "support/temp_folder.h"
#include "support/x11_user.h"

namespace {

using player_test::PlayerProcess;
using test_support::JackProbe;
using test_support::JackServer;
using test_support::TempFolder;
using x11_test::User;
using Clock = std::chrono::steady_clock;

constexpr float kStripHeight = player::StatusStrip::kHeight;

struct Rgb {
  int r, g, b;
};
Rgb rgb(uint32_t pixel) {
  return {int(pixel >> 16 & 0xFF), int(pixel >> 8 & 0xFF), int(pixel & 0xFF)};
}

class PlayerWindow : public testing::Test {
protected:
  void SetUp() override { HALVORA_NEED_DISPLAY(user_); }

  // The player's top-level window and the editor inside it, once both show.
  bool waitForWindow(double seconds = 15.0) {
    const auto limit = Clock::now() + std::chrono::milliseconds(int(seconds * 1000));
    while (Clock::now() < limit) {
      for (Window w : user_.mappedChildren(DefaultRootWindow(user_.display()))) {
        XClassHint hint{};
        if (!XGetClassHint(user_.display(), w, &hint)) continue;
        const bool ours = hint.res_class && std::string(hint.res_class) == "halvora";
        XFree(hint.res_name);
        XFree(hint.res_class);
        const std::vector<Window> inside = user_.mappedChildren(w);
        if (ours && !inside.empty() && user_.distinctColors(inside.front()) > 50) {
          top_ = w;
          editor_ = inside.front();
          return true;
        }
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }

  // Window pixels of a point of the panel (logical units).
  void toWindow(float px, float py, int& x, int& y) {
    const auto g = user_.geometry(editor_);
    x = int(px * g.width / editor::kPanelWidth);
    y = int(py * g.height / editor::kPanelHeight);
  }
  uint32_t panelPixel(float px, float py) {
    int x = 0, y = 0;
    toWindow(px, py, x, y);
    return user_.pixel(editor_, x, y);
  }
  void clickPanel(float px, float py) {
    int x = 0, y = 0;
    toWindow(px, py, x, y);
    user_.clickIn(editor_, x, y);
  }

  // What a window manager sends for its close button.
  void closeAsTheWindowManager() {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = top_;
    event.xclient.message_type = XInternAtom(user_.display(), "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = long(XInternAtom(user_.display(), "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(user_.display(), top_, False, NoEventMask, &event);
    XSync(user_.display(), False);
  }

  std::string config() const { return home_.path() + "/.config/Quillmere"; }

  User user_;
  TempFolder home_;
  Window top_ = 0;
  Window editor_ = 0;
};

TEST_F(PlayerWindow, OpensWithThePanelPlaysTheComputerKeyboardAndSavesOnClose) {
  JackServer server;
  ASSERT_TRUE(server.running());
  PlayerProcess player(home_.path(), {});
  ASSERT_TRUE(waitForWindow()) << player.out() << player.err();
  char* title = nullptr;
  ASSERT_TRUE(XFetchName(user_.display(), top_, &title));
  EXPECT_STREQ(title, "Halvora");
  XFree(title);

  JackProbe probe(1, 3.0);
  ASSERT_TRUE(probe.ok());
  ASSERT_TRUE(probe.waitForPort("halvora:Total L"));
  ASSERT_TRUE(probe.connectRecorderFrom("halvora:Total L", 0));
  probe.startRecording(probe.now());
  // Silence first, then Z (the lower row's C) held for a second, over the
  // status strip where no control takes keys.
  std::this_thread::sleep_for(std::chrono::milliseconds(800));
  int x = 0, y = 0;
  toWindow(editor::kPanelWidth / 2.f, editor::kPanelHeight - kStripHeight / 2, x, y);
  user_.moveIn(editor_, x, y);
  user_.hold(XK_z, true);
  std::this_thread::sleep_for(std::chrono::seconds(1));
  user_.hold(XK_z, false);
  ASSERT_TRUE(probe.waitUntilRecorded(10.0));
  const std::vector<float>& sound = probe.recorded(0);
  const auto peakIn = [&](size_t from, size_t to) {
    float peak = 0.f;
    for (size_t i = from; i < std::min(to, sound.size()); ++i)
      peak = std::max(peak, std::fabs(sound[i]));
    return peak;
  };
  EXPECT_LT(peakIn(0, JackServer::kRate / 2), 0.001f);
  EXPECT_GT(peakIn(JackServer::kRate, 2 * JackServer::kRate), 0.01f);

  closeAsTheWindowManager();
  EXPECT_EQ(player.wait(), 0) << player.err();
  EXPECT_FALSE(test_support::readText(config() + "/halvora-player.state").empty());
  EXPECT_NE(test_support::readText(config() + "/halvora.ini").find("[Player Window]"),
            std::string::npos);
}

TEST_F(PlayerWindow, ShowsWhyThereIsNoSoundAndTheSettingsPanelOpensAndCloses) {
  test_support::writeText(home_ / ".asoundrc", "pcm.!default { type hw card 99 }\n");
  PlayerProcess player(home_.path(), {},
                       {"JACK_DEFAULT_SERVER=halvora-absent-" + std::to_string(getpid())});
  ASSERT_TRUE(waitForWindow()) << player.out() << player.err();
  // The banner: the status strip turns to the warning colour.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const Rgb banner = rgb(panelPixel(8.f, editor::kPanelHeight - kStripHeight / 2));
  EXPECT_GT(banner.r, 100);
  EXPECT_LT(banner.g, 90);

  // Option menu, then its last entry ("Audio & MIDI") by the keyboard.
  const float centreX = editor::kPanelWidth / 2.f, centreY = editor::kPanelHeight / 2.f;
  const uint32_t before = panelPixel(centreX, centreY - 300.f);
  const editor::Rect option = [] {
    for (const editor::ControlRow& row : editor::controlTable())
      if (row.kind == editor::ControlKind::OptionMenu) return row.area;
    return editor::Rect{};
  }();
  clickPanel((option.left + option.right) / 2.f, (option.top + option.bottom) / 2.f);
  const auto limit = Clock::now() + std::chrono::seconds(5);
  while (user_.popups().empty() && Clock::now() < limit)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_FALSE(user_.popups().empty());
  user_.key(XK_Up);
  user_.key(XK_Return);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const uint32_t open = panelPixel(centreX, centreY - 300.f);
  EXPECT_NE(open, before);
  EXPECT_LT(rgb(open).r, 60); // the panel's dark background
  EXPECT_TRUE(player.running());

  // Close: the panel goes, the editor shows again.
  using Panel = player::AudioSettingsPanel;
  clickPanel(centreX + Panel::kWidth / 2 - Panel::kMargin - Panel::kButtonWidth / 2,
             centreY + Panel::kHeight / 2 - Panel::kMargin - Panel::kButtonHeight / 2);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_EQ(panelPixel(centreX, centreY - 300.f), before);

  closeAsTheWindowManager();
  EXPECT_EQ(player.wait(), 0) << player.err();
}

} // namespace
