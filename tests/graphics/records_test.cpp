// The value records: the hit rule, pixel alignment and the merge of the
// dirty list.
#include <gtest/gtest.h>

#include "graphics/IGraphicsStructs.h"

namespace {

using qm::gfx::IRECT;
using qm::gfx::IRECTList;

TEST(IRECT, EdgesAndEmptyRectanglesFollowTheHitRule) {
  struct Case {
    IRECT r;
    float x, y;
    bool inside;
  };
  const Case cases[] = {
      {{10, 20, 30, 40}, 10, 20, true}, // left and top edges are inside
      {{10, 20, 30, 40}, 29.9f, 39.9f, true},
      {{10, 20, 30, 40}, 30, 25, false}, // right edge is outside
      {{10, 20, 30, 40}, 15, 40, false}, // bottom edge is outside
      {{10, 20, 30, 40}, 9.9f, 25, false},
      {{0, 0, 0, 0}, 0, 0, false}, // the all-zero rectangle holds nothing
      {{0, 0, 5, 5}, 0, 0, true},  // but one with a zero corner does
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.r.Contains(c.x, c.y), c.inside) << c.x << "," << c.y;
  }
}

TEST(IRECT, PixelAlignmentCoversEveryTouchedPixel) {
  struct Case {
    IRECT r;
    float scale;
    IRECT aligned;
  };
  const Case cases[] = {
      {{10.2f, 20.7f, 30.1f, 40.5f}, 1.f, {10, 20, 31, 41}},
      {{10.2f, 20.7f, 30.1f, 40.5f}, 2.f, {10.f, 20.5f, 30.5f, 40.5f}},
      {{-0.75f, -0.75f, 10.75f, 10.75f}, 1.f, {-1, -1, 11, 11}},
      {{3, 3, 7, 7}, 0.5f, {2, 2, 8, 8}},
  };
  for (const Case& c : cases) EXPECT_EQ(c.r.GetPixelAligned(c.scale), c.aligned);
}

TEST(IRECT, IntersectionWithoutAreaIsEmpty) {
  EXPECT_EQ(IRECT(0, 0, 10, 10).Intersect(IRECT(5, 5, 20, 20)), IRECT(5, 5, 10, 10));
  EXPECT_TRUE(IRECT(0, 0, 10, 10).Intersect(IRECT(10, 0, 20, 10)).Empty()); // touching
  EXPECT_TRUE(IRECT(0, 0, 10, 10).Intersect(IRECT(30, 30, 40, 40)).Empty());
  EXPECT_EQ(IRECT().Union(IRECT(1, 2, 3, 4)), IRECT(1, 2, 3, 4));
}

TEST(IRECTList, OverlappingRectanglesMergeUntilNoneOverlap) {
  IRECTList list;
  list.Add({0, 0, 10, 10});
  list.Add({50, 50, 60, 60}); // apart from everything
  list.Add({20, 0, 30, 10});  // apart from the first ...
  list.Add({8, 2, 22, 4});    // ... until this one bridges both
  list.Add({10, 10, 20, 20}); // touches the first corner only
  list.Optimize();
  ASSERT_EQ(list.Size(), 3);
  EXPECT_EQ(list.Get(0), IRECT(0, 0, 30, 10));
  EXPECT_EQ(list.Get(1), IRECT(50, 50, 60, 60));
  EXPECT_EQ(list.Get(2), IRECT(10, 10, 20, 20));
  EXPECT_EQ(list.Bounds(), IRECT(0, 0, 60, 60));
}

} // namespace
