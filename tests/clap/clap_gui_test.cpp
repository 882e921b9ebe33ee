// The editor of the built Halvora.clap in our CLAP host under a private
// Xvfb: embedded in the host's window, driven by the host's timers and
// descriptor support; a knob drag reaches the host as a gesture with its
// values, opening and closing leaves nothing registered, and a host that
// cannot drive the editor is refused cleanly.
#include "clap/clap_fixture.h"
#include "core/parameter_table.h"
#include "support/x11_user.h"

namespace {

using namespace clap_test;
using x11_test::User;
namespace clap = qm::clap;

constexpr uint32_t kDefaultWidth = 988;
constexpr uint32_t kDefaultHeight = 696;
// The Total Volume knob's centre at the default size.
constexpr int kVolumeX = 916;
constexpr int kVolumeY = 628;

class ClapGui : public ClapBundle {
protected:
  void TearDown() override {
    if (parent_) XDestroyWindow(user.display(), parent_);
    if (user.display()) XSync(user.display(), False);
  }

  // The host's window the editor embeds into.
  ::Window parent() {
    if (!parent_) {
      Display* display = user.display();
      parent_ = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1200, 900, 0, 0, 0);
      XMapWindow(display, parent_);
      XSync(display, False);
    }
    return parent_;
  }

  static const clap::PluginGui* gui(claphost::Instance& which) {
    return which.extension<clap::PluginGui>(clap::kExtGui);
  }

  // create, set_parent, show: as hosts open an embedded editor.
  bool openEditor(claphost::Instance& which) {
    const clap::PluginGui* g = gui(which);
    if (!g || !g->isApiSupported(which.plugin(), clap::kWindowApiX11, false)) return false;
    if (!g->create(which.plugin(), clap::kWindowApiX11, false)) return false;
    clap::Window window{};
    window.api = clap::kWindowApiX11;
    window.x11 = parent();
    if (!g->setParent(which.plugin(), &window)) return false;
    return g->show(which.plugin());
  }

  ::Window editorWindow() {
    const auto children = user.children(parent());
    return children.size() == 1 ? children.front() : 0;
  }

  User user;

private:
  ::Window parent_ = 0;
};

TEST_F(ClapGui, OpensInTheHostsWindowAtItsSizeAndScale) {
  HALVORA_NEED_DISPLAY(user);
  ASSERT_TRUE(instance);
  const clap::PluginGui* g = gui(*instance);
  ASSERT_TRUE(g);
  const char* api = nullptr;
  bool floating = true;
  ASSERT_TRUE(g->getPreferredApi(instance->plugin(), &api, &floating));
  EXPECT_STREQ(api, clap::kWindowApiX11);
  EXPECT_FALSE(floating);
  EXPECT_FALSE(g->isApiSupported(instance->plugin(), clap::kWindowApiX11, true));
  EXPECT_FALSE(g->isApiSupported(instance->plugin(), "wayland", false));

  const int idleTimers = instance->timerCount();
  ASSERT_TRUE(openEditor(*instance));
  uint32_t width = 0, height = 0;
  ASSERT_TRUE(g->getSize(instance->plugin(), &width, &height));
  EXPECT_EQ(width, kDefaultWidth);
  EXPECT_EQ(height, kDefaultHeight);
  EXPECT_GT(instance->timerCount(), idleTimers);
  EXPECT_GE(instance->fdCount(), 1) << "the X connection is the host's to watch";
  ASSERT_TRUE(instance->runMainLoopUntil(
      [&] { return editorWindow() && user.distinctColors(editorWindow()) > 1000; }, 5000))
      << "the panel is drawn";
  EXPECT_EQ(user.geometry(editorWindow()).width, static_cast<int>(kDefaultWidth));

  // Resizable at the panel's aspect.
  clap::GuiResizeHints hints{};
  ASSERT_TRUE(g->getResizeHints(instance->plugin(), &hints));
  EXPECT_TRUE(hints.preserveAspectRatio);
  EXPECT_EQ(hints.aspectRatioWidth * kDefaultHeight, hints.aspectRatioHeight * kDefaultWidth);
  EXPECT_TRUE(g->canResize(instance->plugin()));
  uint32_t w = 1600, h = 700;
  ASSERT_TRUE(g->adjustSize(instance->plugin(), &w, &h));
  EXPECT_NEAR(static_cast<double>(w) / h, static_cast<double>(kDefaultWidth) / kDefaultHeight,
              0.01);
  ASSERT_TRUE(g->setSize(instance->plugin(), w, h));
  instance->runMainLoop(100);
  EXPECT_EQ(user.geometry(editorWindow()).width, static_cast<int>(w));
  g->destroy(instance->plugin());

  // The host's scale, set before opening, sizes the window.
  ASSERT_TRUE(g->setScale(instance->plugin(), 1.5));
  ASSERT_TRUE(g->getSize(instance->plugin(), &width, &height));
  EXPECT_EQ(width, 1482u);
  EXPECT_EQ(height, 1044u);
  EXPECT_FALSE(g->setScale(instance->plugin(), 0.0));
  expectThreadRuleKept(*instance);
}

// A knob dragged with the mouse reaches the host as gesture begin, values,
// gesture end: in the next block while the host processes, through flush
// (which the plug-in asks for) while it does not.
TEST_F(ClapGui, AKnobDragArrivesAsAGestureWithItsValues) {
  HALVORA_NEED_DISPLAY(user);
  const auto volume = static_cast<clap::Id>(findParameter("Total Volume"));
  for (const bool processing : {true, false}) {
    SCOPED_TRACE(processing ? "while processing" : "while inactive");
    auto which = open(kRate, processing);
    ASSERT_TRUE(which);
    const double before = *which->paramValue(volume);
    ASSERT_TRUE(openEditor(*which));
    ASSERT_TRUE(which->runMainLoopUntil(
        [&] { return editorWindow() && user.distinctColors(editorWindow()) > 1000; }, 5000));
    const int flushRequests = which->records().flushRequests;
    user.moveIn(editorWindow(), kVolumeX, kVolumeY);
    which->runMainLoop(30);
    user.press();
    which->runMainLoop(30);
    for (int i = 0; i < 4; ++i) {
      user.moveIn(editorWindow(), kVolumeX, kVolumeY - 10 * (i + 1));
      which->runMainLoop(30);
    }
    user.release();
    which->runMainLoop(60);
    if (processing) {
      ASSERT_TRUE(which->process(64));
    } else {
      EXPECT_GT(which->records().flushRequests, flushRequests) << "the plug-in asks for a flush";
      which->flush();
    }
    std::vector<claphost::OutEvent> events;
    for (const auto& e : which->outEvents())
      if (e.paramId == volume) events.push_back(e);
    ASSERT_GE(events.size(), 3u);
    EXPECT_EQ(events.front().type, clap::kEventParamGestureBegin);
    EXPECT_EQ(events.back().type, clap::kEventParamGestureEnd);
    for (size_t i = 1; i + 1 < events.size(); ++i) {
      EXPECT_EQ(events[i].type, clap::kEventParamValue);
      EXPECT_GE(events[i].value, before);
    }
    const double after = *which->paramValue(volume);
    EXPECT_GT(after, before);
    EXPECT_DOUBLE_EQ(events[events.size() - 2].value, after) << "the last value is the knob's";
    EXPECT_GT(which->records().dirtyMarks, 0) << "the project has changed";
    gui(*which)->destroy(which->plugin());
    expectThreadRuleKept(*which);
  }
}

// Ten times opened and closed, the editor leaves no timer or descriptor
// registered with the host, and the instance still plays.
TEST_F(ClapGui, OpeningAndClosingLeavesNothingRegistered) {
  HALVORA_NEED_DISPLAY(user);
  ASSERT_TRUE(instance);
  const int timers = instance->timerCount();
  const int fds = instance->fdCount();
  for (int cycle = 0; cycle < 10; ++cycle) {
    SCOPED_TRACE(cycle);
    ASSERT_TRUE(openEditor(*instance));
    instance->runMainLoop(cycle % 3 == 0 ? 60 : 5);
    EXPECT_GT(instance->timerCount() + instance->fdCount(), timers + fds);
    gui(*instance)->destroy(instance->plugin());
    EXPECT_EQ(instance->timerCount(), timers);
    EXPECT_EQ(instance->fdCount(), fds);
    XSync(user.display(), False);
    EXPECT_TRUE(user.children(parent()).empty()) << "the editor's window is gone";
  }
  instance->noteOn(0, 60, 1.0);
  ASSERT_TRUE(instance->process(512));
  expectThreadRuleKept(*instance);
}

// A host that cannot drive the editor (no timers, no descriptors), or that
// calls in the wrong order, is refused with a reason and keeps nothing.
TEST_F(ClapGui, AHostThatCannotDriveTheEditorIsRefused) {
  HALVORA_NEED_DISPLAY(user);
  struct Case {
    const char* what;
    bool timers;
    bool fds;
  };
  const Case cases[] = {{"no timer support", false, true},
                        {"no file descriptor support", true, false},
                        {"neither", false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    claphost::HostOptions options;
    options.timerSupport = c.timers;
    options.fdSupport = c.fds;
    auto which = open(kRate, true, options);
    ASSERT_TRUE(which);
    const clap::PluginGui* g = gui(*which);
    ASSERT_TRUE(g);
    EXPECT_FALSE(g->create(which->plugin(), clap::kWindowApiX11, false));
    EXPECT_NE(which->logText().find("cannot open"), std::string::npos) << which->logText();
    clap::Window window{};
    window.api = clap::kWindowApiX11;
    window.x11 = parent();
    EXPECT_FALSE(g->setParent(which->plugin(), &window));
    g->destroy(which->plugin());
    EXPECT_EQ(which->fdCount(), 0);
    EXPECT_TRUE(user.children(parent()).empty());
    ASSERT_TRUE(which->process(64)) << "the sound goes on";
  }

  ASSERT_TRUE(instance);
  const clap::PluginGui* g = gui(*instance);
  clap::Window window{};
  window.api = clap::kWindowApiX11;
  window.x11 = parent();
  g->destroy(instance->plugin()); // nothing to destroy
  EXPECT_FALSE(g->setParent(instance->plugin(), &window)) << "set_parent before create";
  EXPECT_FALSE(g->create(instance->plugin(), "cocoa", false));
  ASSERT_TRUE(g->create(instance->plugin(), clap::kWindowApiX11, false));
  EXPECT_FALSE(g->create(instance->plugin(), clap::kWindowApiX11, false)) << "created twice";
  clap::Window other{};
  other.api = "win32";
  EXPECT_FALSE(g->setParent(instance->plugin(), &other));
  EXPECT_FALSE(g->setParent(instance->plugin(), nullptr));
  ASSERT_TRUE(g->setParent(instance->plugin(), &window));
  EXPECT_FALSE(g->setParent(instance->plugin(), &window)) << "a second parent";
  EXPECT_EQ(user.children(parent()).size(), 1u);
  g->destroy(instance->plugin());
  g->destroy(instance->plugin());
  EXPECT_TRUE(user.children(parent()).empty());
  expectThreadRuleKept(*instance);
}

} // namespace
