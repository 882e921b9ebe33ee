// Resizing and scaling the window: clamps, the order of effects, the corner
// drag and the display's backing factor.
#include <gtest/gtest.h>

#include "graphics_fixture.h"

namespace {

using namespace graphics_test;

// Fixture with draw scale limited to 0.25 to 2, a probe at (10, 10, 50, 50) and a Scale-mode
// corner resizer with a 20-point handle. The first Tick and ClearRecords discard the opening frame
// and records, so each test counts only its own.
class ResizeTest : public EditorTest {
protected:
  void SetUp() override {
    open([this](Graphics& g) {
      g.SetScaleConstraints(0.25f, 2.f);
      probe = g.AttachControl(std::make_unique<ProbeControl>(IRECT(10, 10, 50, 50)));
      resizer = g.AttachCornerResizer(std::make_unique<ICornerResizerControl>(g.GetBounds(), 20.f),
                                      EUIResizerMode::Scale);
    });
    platform->Tick();
    platform->ClearRecords();
    host.calls.clear();
  }

  ProbeControl* probe = nullptr;
  ICornerResizerControl* resizer = nullptr;
};

// Asking for the current 400 by 300 at scale 1 changes nothing: no host call, no view resize, and
// no redraw on the next tick.
TEST_F(ResizeTest, ResizeToTheSameSizeDoesNothing) {
  ui->Resize(400, 300, 1.f);
  EXPECT_TRUE(host.calls.empty());
  EXPECT_TRUE(platform->PlatformResizes().empty());
  platform->Tick();
  EXPECT_EQ(platform->FramesDrawn(), 0);
}

TEST_F(ResizeTest, SizesAndScalesAreClampedNotRefused) {
  struct Case {
    int w, h;
    float scale;
    int storedW, storedH;
    float storedScale;
  };
  // The limits these cases imply are a width of at most 800, a minimum size of 200 by 150, and the
  // 0.25 to 2 draw scale set in SetUp. An out-of-range value is replaced by its limit.
  const Case cases[] = {
      {1000, 300, 1.f, 800, 300, 1.f},   // above the maximum width
      {100, 100, 1.f, 200, 150, 1.f},    // below the minimums
      {400, 300, 3.f, 400, 300, 2.f},    // above the maximum draw scale
      {400, 300, 0.1f, 400, 300, 0.25f}, // below the minimum
  };
  for (const Case& c : cases) {
    ui->Resize(c.w, c.h, c.scale);
    EXPECT_EQ(ui->Width(), c.storedW);
    EXPECT_EQ(ui->Height(), c.storedH);
    EXPECT_EQ(ui->GetDrawScale(), c.storedScale);
  }
}

// At draw scale 0.5 the 500 by 200 area needs a 250 by 100 view, and both the host and the
// platform get that size. The 20-point handle becomes 40 units, spanning 460 to 500 and 160 to
// 200.
TEST_F(ResizeTest, ResizeTellsTheHostResizesTheViewAndRedrawsEverything) {
  ui->Resize(500, 200, 0.5f);
  EXPECT_EQ(host.calls, Calls{"resize 250x100"});
  ASSERT_EQ(platform->PlatformResizes().size(), 1u);
  EXPECT_EQ(platform->PlatformResizes()[0], std::make_pair(250, 100));
  EXPECT_TRUE(probe->IsDirty());
  EXPECT_EQ(resizer->GetRECT(), IRECT(460, 160, 500, 200)) << "20 points at scale 0.5";
  platform->Tick();
  EXPECT_EQ(cairo_image_surface_get_width(platform->Canvas()), 250);

  host.acceptResize = false; // the host refuses: the view stays
  ui->Resize(400, 300, 1.f);
  EXPECT_EQ(platform->PlatformResizes().size(), 1u);
}

// The held knob's gesture is ended before the host hears of the resize.
TEST_F(ResizeTest, ResizeEndsAGestureInProgress) {
  auto* knob = attach(std::make_unique<ProbeControl>(IRECT(100, 100, 150, 150), kCutoff));
  ui->OnMouseDown(110, 110, leftButton());
  ui->Resize(500, 300, 1.f);
  EXPECT_FALSE(ui->ControlIsCaptured(knob));
  EXPECT_EQ(host.calls, (Calls{"begin 0", "end 0", "resize 500x300"}));
}

TEST_F(ResizeTest, DraggingTheCornerScalesTheWindowWithinTheLimits) {
  // The handle covers the last 20 points: grab it at (390, 290).
  ui->OnMouseDown(390, 290, leftButton());
  EXPECT_TRUE(ui->GetResizingInProcess());
  // From (390, 290) to (195, 145) both distances from the origin halve, so the draw scale becomes
  // 0.5.
  ui->OnMouseDrag(195, 145, -195, -145, leftButton()); // half the distance from the origin
  EXPECT_FLOAT_EQ(ui->GetDrawScale(), 0.5f);
  EXPECT_EQ(ui->Width(), 400) << "the logical size stays";
  // At scale 0.5 the pointer 50 points from the origin is 100 units.
  ui->OnMouseDrag(100, 100, -95, -45, leftButton());
  EXPECT_FLOAT_EQ(ui->GetDrawScale(), 0.25f) << "not below the minimum";
  ui->OnMouseUp(100, 100, leftButton());
  EXPECT_FALSE(ui->GetResizingInProcess());
  EXPECT_TRUE(probe->IsDirty());

  // Double-clicking the handle restores draw scale 1 and leaves the logical size unchanged.
  resizer->OnMouseDblClick(0, 0, leftButton());
  EXPECT_EQ(ui->GetDrawScale(), 1.f);
  EXPECT_EQ(ui->Width(), 400);
}

// Reopens with a Size-mode resizer. The same corner drag to (500, 350) changes the logical area to
// 500 by 350 and keeps draw scale 1.
TEST_F(ResizeTest, SizeModeDragResizesTheLogicalArea) {
  delegate.CloseWindow();
  open([](Graphics& g) {
    g.AttachCornerResizer(std::make_unique<ICornerResizerControl>(g.GetBounds(), 20.f),
                          EUIResizerMode::Size);
  });
  ui->OnMouseDown(390, 290, leftButton());
  ui->OnMouseDrag(500, 350, 110, 60, leftButton());
  ui->OnMouseUp(500, 350, leftButton());
  EXPECT_EQ(ui->Width(), 500);
  EXPECT_EQ(ui->Height(), 350);
  EXPECT_EQ(ui->GetDrawScale(), 1.f);
}

// Hovering inside the handle's last 20 points shows the diagonal resize cursor, and elsewhere the
// cursor returns to the arrow.
TEST_F(ResizeTest, TheCornerHandleShowsTheResizeCursorWhileHovered) {
  ui->EnableMouseOver(true);
  ui->OnMouseOver(395, 295, IMouseMod());
  EXPECT_EQ(platform->Cursor(), ECursor::SizeNWSE);
  ui->OnMouseOver(200, 200, IMouseMod());
  EXPECT_EQ(platform->Cursor(), ECursor::Arrow);
}

// Attaching a second resizer returns nullptr and keeps the first one with its Scale mode.
TEST_F(ResizeTest, ASecondCornerResizerIsRefused) {
  EXPECT_EQ(ui->AttachCornerResizer(std::make_unique<ICornerResizerControl>(ui->GetBounds(), 30.f),
                                    EUIResizerMode::Size),
            nullptr);
  EXPECT_EQ(ui->GetCornerResizer(), resizer);
  EXPECT_EQ(ui->GetResizerMode(), EUIResizerMode::Scale);
}

TEST_F(ResizeTest, ScreenScaleRescalesControlsAndTheBackingStore) {
  struct Rescaled : ProbeControl {
    using ProbeControl::ProbeControl;
    int rescales = 0;
    void OnRescale() override { ++rescales; }
  };
  auto* control = attach(std::make_unique<Rescaled>(IRECT(0, 0, 10, 10)));
  // Reset after attaching so that only the rescale caused by SetScreenScale is counted.
  control->rescales = 0;
  // Screen scale 2 calls OnRescale once and doubles the backing store to 800 pixels for 400 units,
  // so pixel (30, 30) reads unit (15, 15), inside the probe.
  ui->SetScreenScale(2.f);
  EXPECT_EQ(control->rescales, 1);
  EXPECT_FLOAT_EQ(ui->GetBackingPixelScale(), 2.f);
  platform->Tick();
  EXPECT_EQ(cairo_image_surface_get_width(platform->Canvas()), 800);
  EXPECT_EQ(platform->PixelAt(30, 30), 0xFFC82828u) << "unit (15, 15) of the probe";
  ui->SetScreenScale(0.f); // ignored
  EXPECT_EQ(ui->GetScreenScale(), 2.f);
}

} // namespace
