// The whole chain from a parameter value to pixels: a small panel (a
// background picture, a knob strip, a switch strip, a text label in Roboto
// and the corner handle) is drawn through the offscreen platform and
// compared with a stored picture, allowing for anti-aliasing differences.
//
// The stored picture is tests/graphics/data/scene.png. After a deliberate
// change to the drawing, look at the new picture and store it with
//
//   HALVORA_UPDATE_REFERENCE=1 build/release/tests/graphics/test_graphics
//       --gtest_filter='Scene.*'     (one command line)
//
// which writes scene.png into the source folder instead of comparing.
#include <cairo.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "graphics_fixture.h"
#include "support/picture_difference.h"

namespace {

using namespace graphics_test;

// Each of the 65 frames is a 40-pixel square stacked downward, so the strip is 40 wide and 2600
// tall, and LoadBitmap below is told the same frame count.
constexpr int kKnobFrames = 65;
constexpr float kKnobSize = 40;

// A dark disc with a light pointer turning from -135 to +135 degrees.
void writeKnobStrip(const std::string& path) {
  const int size = static_cast<int>(kKnobSize);
  cairo_surface_t* surface =
      cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, size * kKnobFrames);
  cairo_t* cr = cairo_create(surface);
  for (int k = 0; k < kKnobFrames; ++k) {
    // Frame k is centred in its own band: for k = 3, the centre is at (20, 140).
    const double cx = size / 2.0, cy = k * size + size / 2.0;
    // The disc's radius is 18, which leaves a 2-pixel margin inside each 40-pixel frame.
    cairo_arc(cr, cx, cy, size / 2.0 - 2, 0, 2 * M_PI);
    cairo_set_source_rgb(cr, 0.15, 0.15, 0.18);
    cairo_fill(cr);
    // In cairo, angle 0 points along +x and y grows downward, so subtracting 90 degrees makes the
    // middle frame point straight up. For k = 32: -135 + 270·32/64 = 0, and 0 - 90 gives -90
    // degrees, which is up. Frame 0 points 135 degrees to the left of up, and frame 64 points 135
    // degrees to the right.
    const double angle = (-135.0 + 270.0 * k / (kKnobFrames - 1) - 90.0) * M_PI / 180.0;
    cairo_move_to(cr, cx, cy);
    cairo_line_to(cr, cx + std::cos(angle) * (size / 2.0 - 5),
                  cy + std::sin(angle) * (size / 2.0 - 5));
    cairo_set_source_rgb(cr, 0.95, 0.9, 0.7);
    cairo_set_line_width(cr, 3);
    cairo_stroke(cr);
  }
  cairo_destroy(cr);
  cairo_surface_write_to_png(surface, path.c_str());
  cairo_surface_destroy(surface);
}

// A vertical blue-grey gradient with a lighter panel line.
void writeBackground(const std::string& path, int w, int h) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  cairo_t* cr = cairo_create(surface);
  cairo_pattern_t* gradient = cairo_pattern_create_linear(0, 0, 0, h);
  cairo_pattern_add_color_stop_rgb(gradient, 0, 0.30, 0.34, 0.40);
  cairo_pattern_add_color_stop_rgb(gradient, 1, 0.10, 0.11, 0.14);
  cairo_set_source(cr, gradient);
  cairo_paint(cr);
  cairo_pattern_destroy(gradient);
  cairo_set_source_rgb(cr, 0.6, 0.6, 0.65);
  // The lighter line spans the full width, from y = 30 to y = 32, just under the label's rectangle
  // (5..28).
  cairo_rectangle(cr, 0, 30, w, 2);
  cairo_fill(cr);
  cairo_destroy(cr);
  cairo_surface_write_to_png(surface, path.c_str());
  cairo_surface_destroy(surface);
}

// Returns the first of these install locations that exists, or an empty string if none does. SetUp
// refuses to go on with an empty result.
std::string robotoPath() {
  for (const char* path : {"/usr/share/fonts/truetype/roboto/unhinted/RobotoTTF/Roboto-Regular.ttf",
                           "/usr/share/fonts/truetype/roboto/unhinted/Roboto-Regular.ttf",
                           "/usr/share/fonts/truetype/roboto/hinted/Roboto-Regular.ttf"}) {
    if (std::filesystem::exists(path)) return path;
  }
  return {};
}

class Scene : public EditorTest {
protected:
  // One size serves the background picture, the Graphics the factory creates, and the width and
  // height checks against scene.png, so all three must agree.
  static constexpr int kW = 200, kH = 150;

  void SetUp() override {
    const std::string font = robotoPath();
    ASSERT_FALSE(font.empty()) << "fonts-roboto-unhinted is not installed (./run setup)";
    // With default options, std::filesystem::copy_file throws if the target already exists.
    std::filesystem::copy_file(font, resources / "Roboto-Regular.ttf");
    writeBackground(resources / "back.png", kW, kH);
    writeKnobStrip(resources / "knob.png");
    writeStrip(resources / "switch.png", 20, 30, 2);

    // Every Graphics the delegate asks for is kW by kH, so the canvas has the same size as the
    // stored picture.
    delegate.SetGraphicsFactory(
        [](GraphicsEditorDelegate& d) { return std::make_unique<Graphics>(d, kW, kH); });
    // A failed ASSERT inside this lambda returns only from the lambda. The failure is still
    // recorded for the test.
    open([this](Graphics& g) {
      ASSERT_TRUE(g.LoadFont("Roboto-Regular.ttf", "Roboto-Regular.ttf"));
      g.AttachBackground("back.png");
      // The knob is kept so that the redraw test can compute the area it is allowed to repaint.
      knob = g.AttachControl(
          std::make_unique<IBKnobControl>(20, 50, g.LoadBitmap("knob.png", kKnobFrames), kCutoff));
      second = g.AttachControl(
          std::make_unique<IBKnobControl>(80, 50, g.LoadBitmap("knob.png", kKnobFrames), kLevel));
      g.AttachControl(
          std::make_unique<IBSwitchControl>(140, 55, g.LoadBitmap("switch.png", 2), kOnOff));
      const IText style(18.f, IColor(255, 240, 240, 230), "Roboto-Regular.ttf", EAlign::Near);
      g.AttachControl(
          std::make_unique<ITextControl>(IRECT(10, 5, 190, 28), "Halvora 1.1.3", style));
      g.AttachCornerResizer(std::make_unique<ICornerResizerControl>(g.GetBounds(), 20.f),
                            EUIResizerMode::Scale);
    });
  }

  // The controls were handed to AttachControl as unique_ptr, so these pointers do not own them.
  IBKnobControl* knob = nullptr;
  IBKnobControl* second = nullptr;
};

TEST_F(Scene, MatchesTheStoredPicture) {
  // One Tick draws the pending frame before the canvas is read.
  ASSERT_TRUE(platform->Tick());
  const std::string reference = std::string(HALVORA_GRAPHICS_DATA) + "/scene.png";
  // Any value of the variable, even an empty one, switches to writing the reference, because only
  // the variable's presence is checked.
  if (std::getenv("HALVORA_UPDATE_REFERENCE")) {
    ASSERT_TRUE(platform->WritePNG(reference));
    GTEST_SKIP() << "wrote " << reference;
  }
  cairo_surface_t* stored = cairo_image_surface_create_from_png(reference.c_str());
  // A missing or unreadable file leaves the surface in an error status, and this assert then names
  // the path.
  ASSERT_EQ(cairo_surface_status(stored), CAIRO_STATUS_SUCCESS) << reference;
  ASSERT_EQ(cairo_image_surface_get_width(stored), kW);
  ASSERT_EQ(cairo_image_surface_get_height(stored), kH);
  const test_support::PictureDifference d =
      test_support::comparePictures(platform->Canvas(), stored);
  cairo_surface_destroy(stored);
  // 200 × 150 = 30000 pixels, so at most 150 pixels may differ clearly.
  EXPECT_LE(d.pixels, kW * kH / 200) << "more than 0.5% of the pixels differ clearly";
  EXPECT_LT(d.mean, 1.5);
  // HasFailure covers the expectations above. On a mismatch, the drawn picture is saved so it can
  // be compared by eye.
  if (HasFailure()) {
    const std::string actual = ::testing::TempDir() + "scene-actual.png";
    platform->WritePNG(actual);
    ADD_FAILURE() << "the picture drawn is in " << actual;
  }
}

TEST_F(Scene, AChangedValueRedrawsOnlyItsControlsArea) {
  ASSERT_TRUE(platform->Tick());
  // A same-size image is painted from the canvas, giving a pixel copy to compare against after the
  // change.
  cairo_surface_t* before =
      cairo_surface_create_similar_image(platform->Canvas(), CAIRO_FORMAT_ARGB32, kW, kH);
  cairo_t* cr = cairo_create(before);
  cairo_set_source_surface(cr, platform->Canvas(), 0, 0);
  cairo_paint(cr);
  cairo_destroy(cr);
  // Clearing the records makes DrawnClips list only what the next Tick draws.
  platform->ClearRecords();

  delegate.SendParameterValueFromDelegate(kCutoff, 0.9, true); // automation turns the knob
  ASSERT_TRUE(platform->Tick());

  // A clip lies inside the area exactly when its union with the area is the area itself.
  const IRECT area = knob->GetRECT().GetPadded(Graphics::kDirtyPadding).GetPixelAligned(1.f);
  for (const IRECT& clip : platform->DrawnClips()) {
    EXPECT_EQ(clip.Union(area), area) << "drew outside the knob's area";
  }
  int changedInside = 0;
  // The surface is flushed so that cairo has finished any pending drawing before its raw bytes are
  // read.
  cairo_surface_flush(before);
  const unsigned char* old = cairo_image_surface_get_data(before);
  const int stride = cairo_image_surface_get_stride(before);
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      uint32_t was = 0;
      // ARGB32 takes 4 bytes a pixel, but a row may be longer than 4·kW bytes, so the row offset
      // uses the stride. memcpy reads the word without assuming alignment.
      std::memcpy(&was, old + y * stride + x * 4, 4);
      const bool changed = was != platform->PixelAt(x, y);
      if (area.Contains(static_cast<float>(x), static_cast<float>(y))) {
        changedInside += changed;
      } else {
        // ASSERT stops at the first stray pixel rather than reporting thousands of them.
        ASSERT_FALSE(changed) << "pixel " << x << "," << y << " outside the knob changed";
      }
    }
  }
  // At least 21 changed pixels inside the area show that the pointer was really redrawn, not just
  // that nothing else changed.
  EXPECT_GT(changedInside, 20) << "the pointer moved";
  cairo_surface_destroy(before);
}

} // namespace
