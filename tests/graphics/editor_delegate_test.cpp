// The editor's life cycle through the delegate: opening, the values pushed
// at open, the size kept across a close, and closing exactly once.
#include <gtest/gtest.h>

#include "graphics_fixture.h"

namespace {

using namespace graphics_test;

class EditorDelegate : public EditorTest {};

// The layout runs once. Afterwards every parameter is pushed to the UI in index order; TestPlugin
// records only indices up to kLevel. The 60 frames per second come from the graphics factory in
// the fixture.
TEST_F(EditorDelegate, OpeningLaysOutThenPushesEveryValueInParameterOrder) {
  Calls order;
  ProbeControl* level = nullptr;
  open([&](Graphics& g) {
    order.push_back("layout");
    level = g.AttachControl(std::make_unique<ProbeControl>(IRECT(0, 0, 10, 10), kLevel));
    EXPECT_EQ(g.GetScreenScale(), 1.f) << "the display's factor is known before the layout";
  });
  ASSERT_NE(level, nullptr);
  EXPECT_DOUBLE_EQ(level->GetValue(), 0.6);
  EXPECT_EQ(order, Calls{"layout"});
  EXPECT_EQ(plugin.calls, (Calls{"changeUI 0 4", "changeUI 1 4", "changeUI 2 4", "changeUI 3 4",
                                 "changeUI 4 4"}));
  EXPECT_TRUE(plugin.EditorIsOpen());
  EXPECT_EQ(platform->FrameRate(), 60);
  EXPECT_TRUE(platform->Tick()) << "the frame timer runs";
}

// Closing stores the last size and draw scale, and reopening uses them. The canvas is then 600 ×
// 0.5 = 300 pixels wide.
TEST_F(EditorDelegate, AReopenedEditorKeepsTheSizeAndScaleOfTheLastClose) {
  open();
  ui->SetScaleConstraints(0.25f, 2.f);
  ui->Resize(600, 400, 0.5f);
  delegate.CloseWindow();
  EXPECT_EQ(delegate.GetLastWidth(), 600);
  EXPECT_EQ(delegate.GetLastDrawScale(), 0.5f);
  EXPECT_FALSE(plugin.EditorIsOpen());
  host.calls.clear();

  open();
  EXPECT_EQ(ui->Width(), 600);
  EXPECT_EQ(ui->Height(), 400);
  EXPECT_EQ(ui->GetDrawScale(), 0.5f);
  EXPECT_EQ(cairo_image_surface_get_width(platform->Canvas()), 300);
}

// onUIClose calls CloseWindow again from inside the close, and a second close follows from
// outside. Even so, uiClose is recorded only once and the UI is gone.
TEST_F(EditorDelegate, CloseWindowRunsOnceEvenWhenCalledFromWithin) {
  open();
  plugin.onUIClose = [this] { delegate.CloseWindow(); };
  delegate.CloseWindow();
  delegate.CloseWindow();
  EXPECT_EQ(plugin.calls.back(), "uiClose");
  EXPECT_EQ(std::count(plugin.calls.begin(), plugin.calls.end(), "uiClose"), 1);
  EXPECT_EQ(delegate.GetUI(), nullptr);

  // Values still reach the plug-in's hook, and nothing else, while closed.
  plugin.calls.clear();
  delegate.SendParameterValueFromDelegate(kCutoff, 0.2, true);
  // Only the changeUI for index 0 is recorded; nothing reaches any UI.
  EXPECT_EQ(plugin.calls, Calls{"changeUI 0 4"});
}

TEST_F(EditorDelegate, WithoutAWindowSystemTheEditorDoesNotOpen) {
  // Without a platform factory there is no window system, so OpenWindow fails and no UI is made.
  delegate.SetPlatformFactory(nullptr);
  EXPECT_FALSE(delegate.OpenWindow(nullptr));
  EXPECT_EQ(delegate.GetUI(), nullptr);
  EXPECT_FALSE(plugin.EditorIsOpen());
}

TEST_F(EditorDelegate, MidiFromTheProcessorReachesEveryControl) {
  struct Listener : ProbeControl {
    using ProbeControl::ProbeControl;
    void OnMidi(const qm::IMidiMsg& msg) override {
      events.push_back("midi " + std::to_string(msg.mData1));
    }
  };
  open();
  auto* listener = attach(std::make_unique<Listener>(IRECT(0, 0, 10, 10)));
  plugin.PushMidiMsgFromProcessor(qm::IMidiMsg(0, 0x90, 60, 100));
  // MIDI pushed from the processor reaches the controls on the idle tick; the listener sees data
  // byte 60.
  plugin.OnIdleTick();
  EXPECT_EQ(listener->events, Calls{"midi 60"});
}

// --- The editor as the host's view sees it ---

TEST_F(EditorDelegate, WindowSizeIsKnownBeforeOpeningAndFollowsTheHostsScale) {
  // Before opening, the size comes from the 400 x 300 config. The host's scale of 2 doubles it to
  // 800 pixels. After the resize to 400 x 300 at draw scale 0.5, the window is 400 × 0.5 × 2 = 400
  // pixels wide.
  int w = 0, h = 0;
  delegate.GetWindowSize(w, h);
  EXPECT_EQ(w, 400);
  EXPECT_EQ(h, 300);
  delegate.SetScreenScale(2.f);
  delegate.GetWindowSize(w, h);
  EXPECT_EQ(w, 800) << "pixels: points times the host's scale";
  open();
  EXPECT_EQ(ui->GetScreenScale(), 2.f) << "the host's scale wins over the display's";
  ui->SetScaleConstraints(0.25f, 2.f);
  ui->Resize(400, 300, 0.5f);
  delegate.GetWindowSize(w, h);
  EXPECT_EQ(w, 400);
  EXPECT_EQ(h, 300);
}

// Each result keeps the 4:3 aspect and stays within the config's limits of 200..800 wide and
// 150..600 high. So 100 x 100 grows to 200 x 150, and 2000 x 900 shrinks to 800 x 600.
TEST_F(EditorDelegate, ConstrainedSizesKeepTheAspectWithinTheLimits) {
  open();
  ui->SetScaleConstraints(0.25f, 4.f);
  struct Case {
    int w, h, expectedW, expectedH;
  } cases[] = {
      {600, 600, 600, 450}, {100, 100, 200, 150}, {2000, 900, 800, 600}, {400, 300, 400, 300}};
  for (const Case& c : cases) {
    int w = c.w, h = c.h;
    delegate.ConstrainWindowSize(w, h);
    EXPECT_EQ(w, c.expectedW) << c.w << " x " << c.h;
    EXPECT_EQ(h, c.expectedH) << c.w << " x " << c.h;
  }
}

TEST_F(EditorDelegate, HostResizeRescalesThePanelAndTheEditorCanAskBackForTheOldSize) {
  open();
  ui->SetScaleConstraints(0.25f, 2.f);
  host.calls.clear();
  // A resize from the host keeps the logical 400 x 300 size and changes the draw scale instead:
  // 600 / 400 = 1.5. It resizes the platform but sends no resize request back to the host.
  delegate.OnHostResize(600, 450);
  EXPECT_EQ(ui->Width(), 400) << "the logical size stays";
  EXPECT_FLOAT_EQ(ui->GetDrawScale(), 1.5f);
  ASSERT_FALSE(platform->PlatformResizes().empty());
  EXPECT_EQ(platform->PlatformResizes().back(), std::make_pair(600, 450));
  EXPECT_TRUE(host.calls.empty()) << "the host resized; nobody asks it again";
  // The editor going back to its first size must reach the host.
  ui->Resize(400, 300, 1.f);
  EXPECT_EQ(host.calls, Calls{"resize 400x300"});
}

TEST_F(EditorDelegate, KeysFromTheHostReachNothingWithoutAWindowSystemThatTakesThem) {
  qm::EditorKey key;
  key.utf8[0] = 'a';
  // OnKeyDown returns false while the editor is closed, and still false once the offscreen
  // platform is open.
  EXPECT_FALSE(delegate.OnKeyDown(key)) << "closed";
  open();
  EXPECT_FALSE(delegate.OnKeyDown(key)) << "the offscreen platform takes no keys";
}

} // namespace
