// Loading image strips: the @2x/@3x search, rescaling when only another
// scale exists, the process-wide cache, and what cannot be loaded.
#include <gtest/gtest.h>

#include "graphics_fixture.h"

namespace {

using namespace graphics_test;

class LoadBitmap : public EditorTest {
protected:
  // Passes targetScale through unchanged. With the default 0, the first two tests run at screen
  // scale 2 and get a scale-2 bitmap. The frame count defaults to the 65 frames those strips are
  // written with.
  IBitmap load(const char* name, int targetScale = 0, int frames = 65) {
    return ui->LoadBitmap(name, frames, false, targetScale);
  }
  // The colour of frame k of a bitmap drawn at (0, 0), two units inside.
  uint32_t drawnFrameColor(const IBitmap& bitmap, int k) {
    // Draws into a 20 by 10 rectangle, the frame size of the 20 by 10 strips below, and passes k +
    // 1. The expected colours come from frameColor(k, ...), so k counts frames from zero here.
    platform->BeginFrame(ui->GetBackingPixelScale());
    ui->DrawBitmap(bitmap, IRECT(0, 0, 20, 10), k + 1);
    platform->EndFrame();
    // Two units inside becomes two pixels times the backing scale. At backing scale 2 the pixel
    // read is (4, 4), still inside the frame drawn at the origin.
    const int s = static_cast<int>(ui->GetBackingPixelScale());
    return platform->PixelAt(2 * s, 2 * s);
  }
};

// Both files describe the same logical strip. W and H stay in units: 20 wide, and 65 frames of 10
// make 650 tall. The decoded @2x pixels are twice as wide, 40.
TEST_F(LoadBitmap, AtScreenScaleTwoThe2xFileIsPreferred) {
  writeStrip(resources / "halknob.png", 20, 10, 65, 1);
  writeStrip(resources / "halknob@2x.png", 20, 10, 65, 2);
  options.screenScale = 2.f;
  open();
  const IBitmap bitmap = load("halknob.png");
  ASSERT_TRUE(bitmap.IsValid());
  EXPECT_EQ(bitmap.GetScale(), 2);
  EXPECT_EQ(bitmap.W(), 20);
  EXPECT_EQ(bitmap.H(), 650);
  EXPECT_EQ(bitmap.FrameHeight(), 10);
  EXPECT_EQ(bitmap.GetAPIBitmap()->GetWidth(), 40);
  // Frame 7 must carry the colour the writer put into the scale-2 file, so the @2x pixels are
  // drawn, not a rescaled 1x copy.
  EXPECT_EQ(drawnFrameColor(bitmap, 7), frameColor(7, 2));
}

// With only the 1x file at screen scale 2, its 20 by 650 pixels are doubled to 40 by 1300 to match
// a scale-2 bitmap.
TEST_F(LoadBitmap, WithoutA2xFileThe1xFileIsRescaled) {
  writeStrip(resources / "halknob.png", 20, 10, 65, 1);
  options.screenScale = 2.f;
  open();
  const IBitmap bitmap = load("halknob.png");
  ASSERT_TRUE(bitmap.IsValid());
  EXPECT_EQ(bitmap.GetScale(), 2);
  EXPECT_EQ(bitmap.GetAPIBitmap()->GetWidth(), 40);
  EXPECT_EQ(bitmap.GetAPIBitmap()->GetHeight(), 1300);
  // Frame 64 is the last of 65, and its colour still comes from the scale-1 file, so rescaling
  // kept the frame order.
  EXPECT_EQ(drawnFrameColor(bitmap, 64), frameColor(64, 1));
  // Both the decoded file and its rescaled copy stay in the cache.
  EXPECT_EQ(Graphics::BitmapCacheSize(), 2);
}

// The nearest larger art is drawn smaller and stays sharp; smaller art is
// magnified only where no larger art exists.
TEST_F(LoadBitmap, ScalesAreSearchedTargetThenUpwardsThenDownwards) {
  // target is the scale asked for, present lists the scales written to disk, and used is the scale
  // whose file should supply the pixels.
  struct Case {
    int target;
    std::vector<int> present;
    int used;
  };
  // Traced: {2, {1, 3}, 3} misses @2x and finds @3x going up before trying 1x. {3, {2, 4}, 4}
  // prefers the larger @4x over @2x. {4, {1, 2, 3}, 3} has nothing above 4 and falls back to @3x.
  const Case cases[] = {
      {1, {1, 2, 3}, 1}, {1, {2, 3}, 2},    {1, {2}, 2},       {2, {1, 2, 3}, 2},
      {2, {1, 3}, 3},    {2, {1}, 1},       {3, {1, 2}, 2},    {3, {1}, 1},
      {3, {2, 4}, 4},    {4, {1, 2, 3}, 3}, {2, {1, 3, 4}, 3},
  };
  open();
  ui->SetLargestImageScale(4);
  int n = 0;
  for (const Case& c : cases) {
    // Each case gets its own name (strip0.png, strip1.png and so on), so a bitmap cached by an
    // earlier case cannot answer a later one.
    const std::string name = "strip" + std::to_string(n++) + ".png";
    for (int scale : c.present) {
      const std::string file =
          scale == 1 ? name
                     : name.substr(0, name.size() - 4) + "@" + std::to_string(scale) + "x.png";
      writeStrip(resources / file, 4, 4, 2, scale);
    }
    const IBitmap bitmap = load(name.c_str(), c.target, 2);
    ASSERT_TRUE(bitmap.IsValid()) << name;
    EXPECT_EQ(bitmap.GetScale(), c.target) << name;
    EXPECT_EQ(bitmap.W(), 4) << name;
    EXPECT_EQ(drawnFrameColor(bitmap, 1) & 0xFF00u, frameColor(1, c.used) & 0xFF00u)
        << name << " should come from the scale-" << c.used << " file";
  }
}

// After the window closes, the decoded bitmap stays in the process-wide cache. Deleting the file
// shows the second load is answered from the cache, and the equal API pointers show it is the same
// decoded bitmap.
TEST_F(LoadBitmap, AReopenedEditorDecodesNothingAgain) {
  writeStrip(resources / "led.png", 10, 10, 1);
  open();
  const IBitmap first = load("led.png", 0, 1);
  delegate.CloseWindow();
  std::remove((resources / "led.png").c_str()); // gone from the disk...
  open();
  const IBitmap second = load("led.png", 0, 1);
  ASSERT_TRUE(second.IsValid()); // ...but still in the cache
  EXPECT_EQ(second.GetAPIBitmap(), first.GetAPIBitmap());
}

// Each failed load returns an invalid bitmap: an unsupported extension, a missing file,
// undecodable bytes, an empty name, and a name that differs only in case from an existing file.
TEST_F(LoadBitmap, UnsupportedMissingOrBrokenFilesGiveAnEmptyBitmap) {
  writeStrip(resources / "knob.png", 10, 10, 1);
  test_support::writeText(resources / "broken.png", "not an image");
  test_support::writeText(resources / "knob.gif", "GIF89a");
  open();
  EXPECT_FALSE(load("knob.gif", 0, 1).IsValid());
  EXPECT_FALSE(load("missing.png", 0, 1).IsValid());
  EXPECT_FALSE(load("broken.png", 0, 1).IsValid());
  EXPECT_FALSE(load("", 0, 1).IsValid());
  EXPECT_FALSE(load("KNOB.PNG", 0, 1).IsValid()) << "names are exact";
  // The extension check accepts mixed case and even "xjpegx" but refuses gif, which matches
  // knob.gif failing above.
  for (const char* ext : {"png", "PNG", "jpg", "Jpeg", "xjpegx"}) {
    EXPECT_TRUE(platform->BitmapExtSupported(ext)) << ext;
  }
  EXPECT_FALSE(platform->BitmapExtSupported("gif"));
}

// The knob is built from a strip loaded at scale 1. Changing the screen scale to 2 makes it hold
// the scale-2 strip of the same name, while its rectangle stays the 20 by 10 units of one frame.
TEST_F(LoadBitmap, BitmapControlsFetchTheirStripAgainWhenTheDisplayChanges) {
  writeStrip(resources / "knob.png", 20, 10, 3, 1);
  writeStrip(resources / "knob@2x.png", 20, 10, 3, 2);
  open();
  auto* knob = attach(std::make_unique<IBKnobControl>(0, 0, load("knob.png", 0, 3), kCutoff));
  EXPECT_EQ(knob->GetBitmap().GetScale(), 1);
  ui->SetScreenScale(2.f);
  EXPECT_EQ(knob->GetBitmap().GetScale(), 2);
  EXPECT_EQ(knob->GetRECT(), IRECT(0, 0, 20, 10)) << "same logical size";
}

// LoadFont fails both when no such file was written to the resources and when the file exists but
// its contents are not a font.
TEST_F(LoadBitmap, FontsAreFoundAmongTheResources) {
  open();
  EXPECT_FALSE(ui->LoadFont("Roboto-Regular.ttf", "Roboto-Regular.ttf"));
  test_support::writeText(resources / "Fake.ttf", "not a font");
  EXPECT_FALSE(ui->LoadFont("Fake", "Fake.ttf"));
}

} // namespace
