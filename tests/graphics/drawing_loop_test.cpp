// The render step: what is dirty, how the rectangles are grown, aligned and
// merged, and what each control may paint.
#include <gtest/gtest.h>

#include "graphics_fixture.h"

namespace {

using namespace graphics_test;

// A background the size of the window is attached first, so it lies under everything. Control a
// starts at a fractional x of 10.5, b overlaps a, and c stands apart. After the first full frame,
// the records and draw counts are cleared, so each test sees only what it makes dirty.
class DrawingLoop : public EditorTest {
protected:
  void SetUp() override {
    open([this](Graphics& g) {
      background = g.AttachControl(std::make_unique<ProbeControl>(g.GetBounds()));
      background->color = IColor(255, 0, 0, 80);
      a = g.AttachControl(std::make_unique<ProbeControl>(IRECT(10.5f, 10, 50, 50)));
      b = g.AttachControl(std::make_unique<ProbeControl>(IRECT(45, 20, 90, 60)));
      c = g.AttachControl(std::make_unique<ProbeControl>(IRECT(200, 200, 240, 240)));
      b->color = IColor(255, 40, 200, 40);
    });
    platform->Tick(); // the first frame draws everything
    platform->ClearRecords();
    for (ProbeControl* p : {background, a, b, c}) p->draws = 0;
  }

  ProbeControl* background = nullptr;
  ProbeControl* a = nullptr;
  ProbeControl* b = nullptr;
  ProbeControl* c = nullptr;
};

TEST_F(DrawingLoop, NothingDirtyDrawsNothing) {
  platform->Tick();
  EXPECT_EQ(platform->FramesDrawn(), 0);
  EXPECT_TRUE(platform->DrawnClips().empty());
}

// IsDirty grows each dirty rectangle by 0.75 on every side, so a's (10.5, 10, 50, 50) becomes
// (9.75, 9.25, 50.75, 50.75). Draw then widens each rectangle out to whole units, giving a (9, 9,
// 51, 51) and b (44, 19, 91, 61). These two overlap and merge into one, while c stays on its own.
TEST_F(DrawingLoop, DirtyRectanglesAreGrownAlignedAndMerged) {
  IRECTList rects;
  a->SetDirty(false);
  b->SetDirty(false);
  c->SetDirty(false);
  ASSERT_TRUE(ui->IsDirty(rects));
  ASSERT_EQ(rects.Size(), 3);
  EXPECT_EQ(rects.Get(0), IRECT(9.75f, 9.25f, 50.75f, 50.75f));

  ui->SetAllControlsClean();
  ui->Draw(rects);
  ASSERT_EQ(rects.Size(), 2);
  EXPECT_EQ(rects.Get(0), IRECT(9, 9, 91, 61)); // a and b overlap: one area
  EXPECT_EQ(rects.Get(1), IRECT(199, 199, 241, 241));
}

// Each control drawn in a's area is clipped to where its own grown rectangle meets that area. So b
// gets only (44, 19, 51, 51), and c, which lies outside, is not drawn.
TEST_F(DrawingLoop, EachControlIsClippedToItsOwnGrownRectangle) {
  a->SetDirty(false);
  platform->Tick();
  // The area of a: the background, a, and the part of b inside a's area.
  const std::vector<IRECT> expected = {IRECT(9, 9, 51, 51), IRECT(9, 9, 51, 51),
                                       IRECT(44, 19, 51, 51)};
  EXPECT_EQ(platform->DrawnClips(), expected);
  EXPECT_EQ(background->draws, 1) << "the background is always drawn";
  EXPECT_EQ(c->draws, 0);
}

TEST_F(DrawingLoop, AHiddenControlLeavesTheBackgroundBehind) {
  EXPECT_EQ(platform->PixelAt(30, 30), 0xFFC82828u);
  a->Hide(true);
  platform->Tick();
  EXPECT_EQ(platform->PixelAt(30, 30), 0xFF000050u);
  EXPECT_EQ(a->draws, 0);
  background->Hide(true);
  platform->Tick();
  EXPECT_EQ(background->draws, 2) << "the background draws even when hidden";
}

// At a scale of 0.5, the edges are aligned to device pixels rather than units. 199.25 × 0.5 =
// 99.625 rounds down to 99, which is 198 in units, and 240.75 × 0.5 = 120.375 rounds up to 121,
// which is 242.
TEST_F(DrawingLoop, AtAFractionalScaleRectanglesAlignToDevicePixels) {
  ui->SetScaleConstraints(0.25f, 2.f);
  ui->Resize(400, 300, 0.5f);
  platform->Tick();
  platform->ClearRecords();
  c->SetDirty(false);
  platform->Tick();
  // (199.25, 199.25, 240.75, 240.75) at 0.5 pixels per unit
  ASSERT_FALSE(platform->DrawnClips().empty());
  EXPECT_EQ(platform->DrawnClips()[0], IRECT(198, 198, 242, 242));
}

// Strict drawing redraws one box around both dirty areas, a's and c's, giving (9, 9, 241, 241). b
// lies inside that box and is drawn once with it.
TEST_F(DrawingLoop, StrictDrawingRedrawsTheBoundingBoxOnce) {
  ui->SetStrictDrawing(true);
  a->SetDirty(false);
  c->SetDirty(false);
  platform->Tick();
  ASSERT_FALSE(platform->DrawnClips().empty());
  EXPECT_EQ(platform->DrawnClips()[0], IRECT(9, 9, 241, 241));
  EXPECT_EQ(b->draws, 1);
}

} // namespace
