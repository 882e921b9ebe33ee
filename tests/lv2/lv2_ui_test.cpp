// The editor of the built Halvora.lv2 as an LV2 UI in our lilv host's
// window under a private Xvfb: embedded in the parent, driven by idle
// calls, with and without instance access; knobs write their ports between
// touches, host values reach the controls, and opening and closing leaves
// nothing behind.
#include "lv2/lv2_fixture.h"

#include <dirent.h>
#include <lv2/state/state.h>

#include "core/parameter_table.h"
#include "lv2host/ui_window.h"
#include "support/x11_user.h"

namespace {

using namespace lv2_test;
using x11_test::User;

// The panel's size at scale 1; a host scale of 1.5 makes it 988 × 1.5 = 1482 by 696 × 1.5 = 1044,
// the numbers the scale and resize cases expect.
constexpr int kDefaultWidth = 988;
constexpr int kDefaultHeight = 696;
// The Total Volume knob's centre at the default size.
constexpr int kVolumeX = 916;
constexpr int kVolumeY = 628;

// Counts the entries in /proc/self/fd, which include the dot entries and the descriptor opendir
// itself holds; each call adds the same amount, so two counts differ only by descriptors the
// process keeps open.
int openDescriptors() {
  int n = 0;
  if (DIR* dir = opendir("/proc/self/fd")) {
    while (readdir(dir)) ++n;
    closedir(dir);
  }
  return n;
}

class Lv2Ui : public Lv2Bundle {
protected:
  // A failure is recorded together with the host's error text and comes back as null, so callers
  // still assert on the result.
  std::unique_ptr<lv2host::UiWindow> openUi(lv2host::UiOptions options = {}) {
    std::string error;
    auto ui = lv2host::UiWindow::open(*instance, options, error);
    EXPECT_TRUE(ui) << error;
    return ui;
  }

  User user;
};

TEST_F(Lv2Ui, OpensInTheHostsWindowAtItsSizeAndScale) {
  HALVORA_NEED_DISPLAY(user);
  ASSERT_TRUE(instance);
  struct Case {
    const char* what;
    bool instanceAccess;
    float scale;
    int width, height;
  };
  const Case cases[] = {
      {"on the playing instance", true, 0.0f, kDefaultWidth, kDefaultHeight},
      {"on an instrument of its own", false, 0.0f, kDefaultWidth, kDefaultHeight},
      {"at the host's scale factor", true, 1.5f, 1482, 1044},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The options are instance access and scale; the cases show that scale 0 gives the default
    // size.
    auto ui = openUi({c.instanceAccess, c.scale});
    ASSERT_TRUE(ui);
    const Window widget = ui->widget();
    ASSERT_NE(widget, 0u);
    // Embedded means the editor's widget is the host window's one and only child.
    EXPECT_EQ(user.children(ui->hostWindow()), std::vector<Window>{widget});
    // Only the editor's last size request is compared; the window's real geometry is checked below
    // once the panel is drawn.
    ASSERT_FALSE(ui->resizeRequests().empty());
    EXPECT_EQ(ui->resizeRequests().back(), std::make_pair(c.width, c.height));
    // More than 1000 distinct colours counts as a drawn panel rather than a blank window; the idle
    // calls give the editor up to 5000 ms to paint.
    EXPECT_TRUE(ui->idleUntil([&] { return user.distinctColors(widget) > 1000; }, 5000))
        << "the panel is drawn";
    const User::Geometry g = user.geometry(widget);
    EXPECT_EQ(g.width, c.width);
    EXPECT_EQ(g.height, c.height);
  }
}

TEST_F(Lv2Ui, AKnobDragReachesTheHostAsPortWritesBetweenTouches) {
  HALVORA_NEED_DISPLAY(user);
  ASSERT_TRUE(instance);
  const int volume = instance->portIndex("total_volume");
  ASSERT_GE(volume, 0);
  for (const bool instanceAccess : {true, false}) {
    SCOPED_TRACE(instanceAccess ? "on the playing instance" : "on an instrument of its own");
    const float before = instance->control(static_cast<uint32_t>(volume));
    auto ui = openUi({instanceAccess, 0.0f});
    ASSERT_TRUE(ui);
    // Idling first lets the panel draw and settle, and clearing the records afterwards leaves only
    // what the drag itself produces.
    ui->idleFor(100);
    ui->clearRecords();
    user.moveIn(ui->widget(), kVolumeX, kVolumeY);
    ui->idleFor(30);
    user.press();
    ui->idleFor(30);
    for (int i = 0; i < 4; ++i) {
      user.moveIn(ui->widget(), kVolumeX, kVolumeY - 10);
      ui->idleFor(30);
    }
    user.release();
    // The press gives a grab touch and the release an ungrab, so two touches mark the end of the
    // gesture.
    ASSERT_TRUE(ui->idleUntil([&] { return ui->touches().size() >= 2; }, 2000));

    const auto& touches = ui->touches();
    EXPECT_EQ(touches.front().port, static_cast<uint32_t>(volume));
    EXPECT_TRUE(touches.front().grabbed);
    EXPECT_EQ(touches.back().port, static_cast<uint32_t>(volume));
    EXPECT_FALSE(touches.back().grabbed);
    int writes = 0;
    for (const auto& write : ui->writes()) writes += write.port == static_cast<uint32_t>(volume);
    // At least two writes to the volume port show values sent during the drag, between the two
    // touches.
    EXPECT_GE(writes, 2);
    const float after = instance->control(static_cast<uint32_t>(volume));
    // Dragging upward raises the value, so the control the host holds must have grown.
    EXPECT_GT(after, before);
    // The sound follows the port the host now holds.
    instance->run(64);
    const std::vector<uint8_t> saved = state();
    double stored = 0.0;
    int32_t nameLength = 0;
    // The saved state holds a 32-bit name length at byte 17 and then one double per parameter,
    // starting at byte 21 plus that length; Total Volume's entry sits at its parameter index in
    // that run.
    std::memcpy(&nameLength, &saved[17], sizeof nameLength);
    std::memcpy(&stored, &saved[21 + nameLength + sizeof(double) * findParameter("Total Volume")],
                sizeof stored);
    EXPECT_FLOAT_EQ(static_cast<float>(stored), after);
  }
}

TEST_F(Lv2Ui, ValuesTheHostSendsMoveTheControls) {
  HALVORA_NEED_DISPLAY(user);
  ASSERT_TRUE(instance);
  const auto volume = static_cast<uint32_t>(instance->portIndex("total_volume"));
  for (const bool instanceAccess : {true, false}) {
    SCOPED_TRACE(instanceAccess ? "on the playing instance" : "on an instrument of its own");
    auto ui = openUi({instanceAccess, 0.0f});
    ASSERT_TRUE(ui);
    const auto knob = [&] {
      std::vector<uint32_t> pixels;
      // Samples every second pixel over a 51-by-51 square around the knob's centre, which is 26 ×
      // 26 = 676 pixels, so a turn of the knob changes the result.
      for (int y = kVolumeY - 25; y <= kVolumeY + 25; y += 2)
        for (int x = kVolumeX - 25; x <= kVolumeX + 25; x += 2)
          pixels.push_back(user.pixel(ui->widget(), x, y));
      return pixels;
    };
    // The value goes to the editor as a port event and also to the instance's port, so the editor
    // and the plugin agree.
    ui->portEvent(volume, 0.0f);
    instance->setControl(volume, 0.0f);
    instance->run(64);
    // With the knob drawn at 0 first, a change seen after the event for 1 comes from that event.
    ui->idleFor(150);
    const auto low = knob();
    ui->portEvent(volume, 1.0f);
    instance->setControl(volume, 1.0f);
    instance->run(64);
    EXPECT_TRUE(ui->idleUntil([&] { return knob() != low; }, 3000)) << "the knob turned";
    EXPECT_TRUE(ui->writes().empty()) << "a value from the host is not written back";
  }
}

// A state the host restores while the panel is open on the playing
// instance: the panel writes the ports whose values it changed, at its
// next idle call, so the host's controls show the restored sound.
TEST_F(Lv2Ui, ARestoredStateReachesTheHostsPortsThroughThePanel) {
  HALVORA_NEED_DISPLAY(user);
  ASSERT_TRUE(instance);
  auto vst3 = openVst3();
  ASSERT_TRUE(vst3);
  // The VST 3 instance is set to the preset at normalized 30/63, and its state becomes the bytes
  // the LV2 instance restores.
  ASSERT_TRUE(vst3->setNormalized(bundle_test::kPresetParam, 30 / 63.0));
  auto program30 = vst3->getState();
  ASSERT_TRUE(program30);

  auto ui = openUi({true, 0.0f});
  ASSERT_TRUE(ui);
  ui->idleFor(50);
  // Clearing the records after the first idle calls means that only writes caused by the restore
  // are counted.
  ui->clearRecords();
  EXPECT_EQ(restore(*program30), LV2_STATE_SUCCESS);
  EXPECT_TRUE(ui->writes().empty()) << "nothing is written from inside the host's call";
  // The writes come on later idle calls; the test waits up to 2000 ms for them.
  ASSERT_TRUE(ui->idleUntil([&] { return !ui->writes().empty(); }, 2000));
  // Every port now carries the restored value, as the state holds it.
  instance->run(32);
  // After one block the LV2 state equals the VST 3 state byte for byte.
  EXPECT_EQ(state(), *program30);
  const std::vector<uint8_t>& saved = *program30;
  int32_t nameLength = 0;
  std::memcpy(&nameLength, &saved[17], sizeof nameLength);
  // Reads each parameter's double the same way as the drag test, and expects port i to hold
  // parameter i's value.
  for (int i = 0; i < kNumParams; ++i) {
    double value = 0.0;
    std::memcpy(&value, &saved[21 + static_cast<size_t>(nameLength) + sizeof(double) * i],
                sizeof value);
    EXPECT_EQ(instance->control(static_cast<uint32_t>(i)), static_cast<float>(value)) << i;
  }
}

TEST_F(Lv2Ui, FollowsTheHostsResizeKeepingTheAspect) {
  HALVORA_NEED_DISPLAY(user);
  ASSERT_TRUE(instance);
  auto ui = openUi();
  ASSERT_TRUE(ui);
  ui->idleFor(50);
  // The host offers 1482 by 1200; keeping 988:696 at width 1482 gives height 1044, not the offered
  // 1200.
  ASSERT_TRUE(ui->hostResize(1482, 1200));
  ASSERT_TRUE(ui->idleUntil([&] { return user.geometry(ui->widget()).width == 1482; }, 3000));
  EXPECT_EQ(user.geometry(ui->widget()).height, 1044);
}

TEST_F(Lv2Ui, TenOpenCloseCyclesLeaveNoWindowOrConnectionBehind) {
  HALVORA_NEED_DISPLAY(user);
  ASSERT_TRUE(instance);
  int descriptors = -1;
  for (int cycle = 0; cycle < 10; ++cycle) {
    SCOPED_TRACE(cycle);
    // Even cycles use instance access, odd cycles an instrument of its own.
    const bool instanceAccess = cycle % 2 == 0;
    unsigned long parentWindow = 0;
    {
      auto ui = openUi({instanceAccess, 0.0f});
      ASSERT_TRUE(ui);
      parentWindow = ui->hostWindow();
      ui->idleFor(40);
      EXPECT_EQ(user.children(parentWindow).size(), 1u);
    }
    // XSync waits until the server has handled the closing requests, so the popup check sees the
    // editor's windows gone.
    XSync(user.display(), False);
    EXPECT_TRUE(user.popups().empty()) << "no menu or popup stays";
    // The first cycle may leave what a process keeps once (fonts, caches).
    if (cycle == 1) descriptors = openDescriptors();
    if (cycle > 1) {
      EXPECT_EQ(openDescriptors(), descriptors) << "every X connection closed";
    }
  }
  // The instance plays on.
  instance->sendMidi(0, {0x90, 60, 100});
  // One 512-frame block after a note-on must carry energy on channel 0.
  instance->run(512);
  double energy = 0.0;
  for (float s : instance->audio(0)) energy += s * s;
  EXPECT_GT(energy, 0.0);
}

} // namespace
