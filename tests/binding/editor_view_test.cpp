// The editor view of the built bundle in a host window of our own, under a
// private X server: its size, its picture, host resizes, the size requests
// it makes, closing and reopening, and hosts that call in odd orders.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>

#include "binding/bundle_fixture.h"
#include "host/editor_window.h"
#include "host/instance.h"
#include "host/module.h"
#include "host/run_loop.h"
#include "pluginterfaces/gui/iplugviewcontentscalesupport.h"
// Last: Xlib's macros.
#include "support/x11_user.h"

namespace {

using namespace Steinberg;
using vst3host::EditorWindow;
using vst3host::RunLoop;
using x11_test::User;

// The panel at the default scale (0.5 of 1976 x 1392).
constexpr int kDefaultWidth = 988, kDefaultHeight = 696;

class EditorView : public ::testing::Test {
protected:
  void SetUp() override {
    HALVORA_NEED_DISPLAY(user);
    auto loaded = vst3host::Instance::load(HALVORA_BUNDLE_PATH);
    ASSERT_TRUE(loaded) << loaded.message();
    instance = std::move(*loaded);
    loop = vst3host::makeHostObject<RunLoop>();
  }

  std::unique_ptr<EditorWindow> open(EditorWindow::Options options = {}) {
    auto window = EditorWindow::open(instance->controller(), loop, options);
    EXPECT_TRUE(window) << window.message();
    if (!window) return nullptr;
    return std::move(*window);
  }
  // The editor's own window inside the host's.
  Window editorWindow(const EditorWindow& w) {
    const auto children = user.children(w.hostWindow());
    return children.size() == 1 ? children[0] : 0;
  }

  bundle_test::ScratchSettings settings;
  User user;
  std::unique_ptr<vst3host::Instance> instance;
  IPtr<RunLoop> loop;
};

TEST_F(EditorView, OpensAtTheDelegatesSizeAndDrawsThePanel) {
  auto w = open();
  ASSERT_TRUE(w);
  ViewRect size;
  ASSERT_EQ(w->view()->getSize(&size), kResultOk);
  EXPECT_EQ(size.getWidth(), kDefaultWidth);
  EXPECT_EQ(size.getHeight(), kDefaultHeight);
  const Window editor = editorWindow(*w);
  ASSERT_NE(editor, 0u);
  const User::Geometry g = user.geometry(editor);
  EXPECT_EQ(g.width, kDefaultWidth);
  EXPECT_EQ(g.height, kDefaultHeight);
  // A few frames: the panel's photograph is anything but one colour.
  loop->run(200);
  EXPECT_GT(user.distinctColors(editor), 1000);
}

TEST_F(EditorView, AKnobDraggedInTheWindowReachesTheHostAsOneGesture) {
  auto w = open();
  ASSERT_TRUE(w);
  loop->run(100);
  auto volume = instance->findParameter("Total Volume");
  ASSERT_TRUE(volume) << volume.message();
  const double before = instance->normalized(volume->id);
  instance->componentHandler().clear();
  // The knob's centre: (1832, 1256) on the panel, at the default half scale.
  const Window editor = editorWindow(*w);
  user.moveIn(editor, 916, 628);
  loop->run(30);
  user.press();
  loop->run(30);
  // The cursor is held where the drag began: each step moves up from there.
  for (int i = 0; i < 4; ++i) {
    user.moveIn(editor, 916, 618);
    loop->run(30);
  }
  user.release();
  loop->run(60);
  EXPECT_GT(instance->normalized(volume->id), before);
  const auto calls = instance->componentHandler().calls();
  ASSERT_GE(calls.size(), 3u);
  EXPECT_EQ(calls.front().kind, vst3host::HandlerCall::Kind::beginEdit);
  EXPECT_EQ(calls.front().id, volume->id);
  EXPECT_EQ(calls.back().kind, vst3host::HandlerCall::Kind::endEdit);
  int edits = 0;
  for (const auto& call : calls) {
    if (call.kind == vst3host::HandlerCall::Kind::performEdit && call.id == volume->id) ++edits;
  }
  EXPECT_GE(edits, 2);
}

TEST_F(EditorView, FollowsTheHostsResizeKeepingTheAspect) {
  auto w = open();
  ASSERT_TRUE(w);
  loop->run(50);
  auto used = w->resize(1482, 1200);
  ASSERT_TRUE(used) << used.message();
  // The panel's aspect wins: 1482 wide is 0.75 of the panel.
  EXPECT_EQ(used->getWidth(), 1482);
  EXPECT_EQ(used->getHeight(), 1044);
  loop->run(100);
  const User::Geometry g = user.geometry(editorWindow(*w));
  EXPECT_EQ(g.width, 1482);
  EXPECT_EQ(g.height, 1044);
  ViewRect size;
  w->view()->getSize(&size);
  EXPECT_EQ(size.getWidth(), 1482);
  EXPECT_EQ(size.getHeight(), 1044);
}

TEST_F(EditorView, SizeConstraintKeepsAspectAndLimits) {
  auto w = open();
  ASSERT_TRUE(w);
  EXPECT_EQ(w->view()->canResize(), kResultTrue);
  struct Case {
    int width, height, expectedWidth, expectedHeight;
  } cases[] = {
      {100, 100, 494, 348},     // below the minimum
      {5000, 5000, 1976, 1392}, // above the maximum
      {988, 2000, 988, 696},    // too tall for its width
      {1976, 1392, 1976, 1392}, // the whole panel at full size
  };
  for (const Case& c : cases) {
    ViewRect rect(10, 20, 10 + c.width, 20 + c.height);
    ASSERT_EQ(w->view()->checkSizeConstraint(&rect), kResultTrue);
    EXPECT_EQ(rect.left, 10);
    EXPECT_EQ(rect.top, 20);
    EXPECT_EQ(rect.getWidth(), c.expectedWidth) << c.width << " x " << c.height;
    EXPECT_EQ(rect.getHeight(), c.expectedHeight) << c.width << " x " << c.height;
  }
}

// What checkSizeConstraint answers is exactly the size the editor keeps
// when the host then sets it: the host's frame and the window agree.
TEST_F(EditorView, SizeConstraintAndOnSizeAgreeToThePixel) {
  auto w = open();
  ASSERT_TRUE(w);
  loop->run(50);
  const std::pair<int, int> asked[] = {{1397, 984}, {1396, 984},  {1000, 700}, {1234, 999},
                                       {700, 500},  {1975, 1391}, {988, 696},  {1483, 1045},
                                       {495, 349},  {1111, 2000}, {3000, 800}};
  for (const auto& [width, height] : asked) {
    ViewRect rect(0, 0, width, height);
    ASSERT_EQ(w->view()->checkSizeConstraint(&rect), kResultTrue);
    const ViewRect constrained = rect;
    // Asked again, the answer stands.
    ASSERT_EQ(w->view()->checkSizeConstraint(&rect), kResultTrue);
    EXPECT_EQ(rect.getWidth(), constrained.getWidth()) << width << " x " << height;
    EXPECT_EQ(rect.getHeight(), constrained.getHeight()) << width << " x " << height;
    auto used = w->resize(constrained.getWidth(), constrained.getHeight());
    ASSERT_TRUE(used) << used.message();
    loop->run(30);
    ViewRect size;
    w->view()->getSize(&size);
    EXPECT_EQ(size.getWidth(), constrained.getWidth()) << width << " x " << height;
    EXPECT_EQ(size.getHeight(), constrained.getHeight()) << width << " x " << height;
    const User::Geometry g = user.geometry(editorWindow(*w));
    EXPECT_EQ(g.width, constrained.getWidth()) << width << " x " << height;
    EXPECT_EQ(g.height, constrained.getHeight()) << width << " x " << height;
  }
}

TEST_F(EditorView, ASizeChangeOfTheEditorReachesTheFrameOutsideTheHostsCall) {
  auto w = open();
  ASSERT_TRUE(w);
  loop->run(50);
  FUnknownPtr<IPlugViewContentScaleSupport> scaling(w->view());
  ASSERT_TRUE(scaling);
  ASSERT_EQ(scaling->setContentScaleFactor(2.f), kResultOk);
  // Not from inside the host's call ...
  EXPECT_TRUE(w->frame()->requests().empty());
  // ... but at the next tick of the loop.
  ASSERT_TRUE(loop->runUntil([&] { return !w->frame()->requests().empty(); }, 2000));
  const ViewRect asked = w->frame()->requests().back();
  EXPECT_EQ(asked.getWidth(), 2 * kDefaultWidth);
  EXPECT_EQ(asked.getHeight(), 2 * kDefaultHeight);
  loop->run(50);
  EXPECT_EQ(user.geometry(editorWindow(*w)).width, 2 * kDefaultWidth);
  EXPECT_EQ(w->hostWindowSize().getWidth(), 2 * kDefaultWidth);
}

TEST_F(EditorView, ClosesAndReopensTenTimesLeavingNothingBehind) {
  const size_t timers = loop->timerCount(), handlers = loop->eventHandlerCount();
  for (int i = 0; i < 10; ++i) {
    auto w = open();
    ASSERT_TRUE(w);
    // The X connection, the frame timer and the binding's idle tick.
    EXPECT_GE(loop->eventHandlerCount(), handlers + 1);
    EXPECT_GE(loop->timerCount(), timers + 2);
    loop->run(40);
    ASSERT_TRUE(w->close());
    EXPECT_EQ(loop->timerCount(), timers) << "cycle " << i;
    EXPECT_EQ(loop->eventHandlerCount(), handlers) << "cycle " << i;
    EXPECT_TRUE(user.children(w->hostWindow()).empty()) << "cycle " << i;
  }
}

TEST_F(EditorView, AttachFailsCleanlyWhenTheHostOffersNoRunLoop) {
  IPtr<IPlugView> view = owned(instance->controller()->createView("editor"));
  ASSERT_TRUE(view);
  Display* d = user.display();
  const Window parent = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 200, 200, 0, 0, 0);
  XMapWindow(d, parent);
  XSync(d, False);
  auto frame = vst3host::makeHostObject<vst3host::PlugFrame>(d, parent, loop, false);
  view->setFrame(frame.get());
  EXPECT_NE(view->attached(reinterpret_cast<void*>(parent), kPlatformTypeX11EmbedWindowID),
            kResultOk);
  EXPECT_TRUE(user.children(parent).empty());
  EXPECT_EQ(loop->timerCount(), 0u);
  EXPECT_EQ(loop->eventHandlerCount(), 0u);
  // Nothing is open, so there is nothing to remove.
  EXPECT_NE(view->removed(), kResultOk);
  view->setFrame(nullptr);
  XDestroyWindow(d, parent);
}

TEST_F(EditorView, OnlyTheEditorViewOnX11IsOffered) {
  EXPECT_EQ(instance->controller()->createView("other"), nullptr);
  IPtr<IPlugView> view = owned(instance->controller()->createView("editor"));
  ASSERT_TRUE(view);
  EXPECT_EQ(view->isPlatformTypeSupported(kPlatformTypeX11EmbedWindowID), kResultTrue);
  EXPECT_EQ(view->isPlatformTypeSupported(kPlatformTypeHWND), kResultFalse);
  EXPECT_EQ(view->isPlatformTypeSupported(kPlatformTypeNSView), kResultFalse);
  EXPECT_NE(view->attached(reinterpret_cast<void*>(1), kPlatformTypeHWND), kResultOk);
}

TEST_F(EditorView, OddCallOrdersEndInADefinedState) {
  IPtr<IPlugView> view = owned(instance->controller()->createView("editor"));
  ASSERT_TRUE(view);
  // removed without attached, a size before anything.
  EXPECT_NE(view->removed(), kResultOk);
  ViewRect early(0, 0, 741, 522);
  EXPECT_EQ(view->onSize(&early), kResultOk);
  EXPECT_EQ(view->onFocus(true), kResultOk);

  Display* d = user.display();
  const Window parent = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 741, 522, 0, 0, 0);
  XMapWindow(d, parent);
  XSync(d, False);
  auto frame = vst3host::makeHostObject<vst3host::PlugFrame>(d, parent, loop, true);
  view->setFrame(frame.get());
  ASSERT_EQ(view->attached(reinterpret_cast<void*>(parent), kPlatformTypeX11EmbedWindowID),
            kResultOk);
  // The size given before attaching is the one it opens at.
  loop->run(50);
  ViewRect size;
  view->getSize(&size);
  EXPECT_EQ(size.getWidth(), 741);
  EXPECT_EQ(size.getHeight(), 522);
  // A second attach is refused and leaves the first window alone.
  EXPECT_NE(view->attached(reinterpret_cast<void*>(parent), kPlatformTypeX11EmbedWindowID),
            kResultOk);
  EXPECT_EQ(user.children(parent).size(), 1u);
  // The frame goes while the editor is open: it keeps running, and a
  // size change has nobody to ask.
  view->setFrame(nullptr);
  FUnknownPtr<IPlugViewContentScaleSupport> scaling(view);
  ASSERT_TRUE(scaling);
  scaling->setContentScaleFactor(1.5f);
  loop->run(60);
  EXPECT_TRUE(frame->requests().empty());
  // Keys the host forwards with nothing to take them are handed back.
  EXPECT_EQ(view->onKeyDown('a', 0, 0), kResultFalse);
  EXPECT_EQ(view->removed(), kResultOk);
  EXPECT_TRUE(user.children(parent).empty());
  EXPECT_EQ(loop->timerCount(), 0u);
  EXPECT_EQ(loop->eventHandlerCount(), 0u);
  EXPECT_NE(view->removed(), kResultOk);
  view = nullptr;
  XDestroyWindow(d, parent);
}

TEST_F(EditorView, AViewOutlivingTerminateClosesItsEditor) {
  // The module stays loaded, as a host keeps it while it holds a view.
  auto module = vst3host::Module::load(HALVORA_BUNDLE_PATH);
  ASSERT_TRUE(module) << module.message();
  auto made = vst3host::Instance::create(*module);
  ASSERT_TRUE(made) << made.message();
  instance = std::move(*made);
  auto w = open();
  ASSERT_TRUE(w);
  loop->run(30);
  // The host tears the instance down first; the view is released after.
  instance.reset();
  EXPECT_EQ(loop->timerCount(), 0u);
  EXPECT_EQ(loop->eventHandlerCount(), 0u);
  w.reset();
}

} // namespace
