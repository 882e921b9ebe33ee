// The images and the font the editor loads, as the build put them into the
// bundle: present at 1x and 2x, decodable, with whole frames, and drawn the
// way the controls pick their frames.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "editor/control_table.h"
#include "panel_art/canvas.h"
#include "panel_art/geometry.h"
#include "platform/files.h"

namespace {

using panel_art::Surface;

std::string resource(const std::string& name) {
  return std::string(HALVORA_RESOURCES_DIR) + "/" + name;
}

// "knob.png" at scale 3 is "knob@3x.png".
std::string atScale(const std::string& name, int scale) {
  const size_t dot = name.rfind('.');
  return name.substr(0, dot) + "@" + std::to_string(scale) + "x" + name.substr(dot);
}

Surface load(const std::string& name, std::string& error) {
  const std::string path = resource(name);
  if (name.ends_with(".jpg")) return panel_art::readJpeg(path, error);
  return panel_art::readPng(path, error);
}

struct Pixel {
  double r, g, b, a;
  double luma() const { return 0.3 * r + 0.59 * g + 0.11 * b; }
};

// The pixel at (x, y) of a surface, un-premultiplied, channels 0..255.
Pixel pixelAt(cairo_surface_t* s, int x, int y) {
  const unsigned char* data = cairo_image_surface_get_data(s);
  const int stride = cairo_image_surface_get_stride(s);
  const uint32_t px = reinterpret_cast<const uint32_t*>(data + size_t(y) * stride)[x];
  const bool alpha = cairo_image_surface_get_format(s) == CAIRO_FORMAT_ARGB32;
  const double a = alpha ? (px >> 24) & 0xff : 255;
  const double k = a > 0 ? 255.0 / a : 0;
  return {((px >> 16) & 0xff) * k, ((px >> 8) & 0xff) * k, (px & 0xff) * k, a};
}

// Every scale the editor picks from, so no window size magnifies art.
TEST(BundleImages, EveryImageExistsAtEveryScaleWithWholeFrames) {
  for (const editor::ImageResource& image : editor::imageResources()) {
    SCOPED_TRACE(image.name);
    std::string error;
    Surface one = load(image.name, error);
    ASSERT_TRUE(one) << error;
    const int w = cairo_image_surface_get_width(one.get());
    const int h = cairo_image_surface_get_height(one.get());
    EXPECT_GT(w, 0);
    EXPECT_EQ(h % image.frames, 0) << h << " rows in " << image.frames << " frames";
    for (int scale = 2; scale <= editor::kLargestArtScale; ++scale) {
      Surface larger = load(atScale(image.name, scale), error);
      ASSERT_TRUE(larger) << error;
      EXPECT_EQ(cairo_image_surface_get_width(larger.get()), scale * w) << scale;
      EXPECT_EQ(cairo_image_surface_get_height(larger.get()), scale * h) << scale;
    }
    if (std::string(image.name) != editor::kBackgroundImage) {
      const panel_art::FrameSize frame = panel_art::frameSize(image.name);
      EXPECT_EQ(w, frame.width);
      EXPECT_EQ(h / image.frames, frame.height);
    }
  }
}

TEST(BundleImages, BackgroundCoversThePanel) {
  std::string error;
  Surface back = load(editor::kBackgroundImage, error);
  ASSERT_TRUE(back) << error;
  EXPECT_EQ(cairo_image_surface_get_width(back.get()), editor::kPanelWidth);
  EXPECT_EQ(cairo_image_surface_get_height(back.get()), editor::kPanelHeight);
}

TEST(BundleImages, FontIsDebiansRegularRoboto) {
  std::string font, debian;
  ASSERT_TRUE(platform::readFile(resource(editor::kFontFile), font));
  ASSERT_TRUE(platform::readFile(HALVORA_ROBOTO_REGULAR, debian));
  ASSERT_GT(font.size(), 4u);
  EXPECT_EQ(font.substr(0, 4), std::string("\x00\x01\x00\x00", 4)); // TrueType outlines
  EXPECT_TRUE(font == debian);
}

// Angle, clockwise from straight up, of what points in a knob frame: the
// centroid of the opaque pixels in a ring around the centre that are light
// (or dark).
double pointingAngle(cairo_surface_t* strip, int frame, bool light, double inner, double outer) {
  const int size = panel_art::kKnobSize;
  const double c = size / 2.0;
  double sx = 0, sy = 0;
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      const double dx = x + 0.5 - c, dy = y + 0.5 - c;
      const double r = std::hypot(dx, dy);
      if (r < inner || r > outer) continue;
      const Pixel p = pixelAt(strip, x, frame * size + y);
      const bool mark = light ? p.luma() > 170 : p.luma() < 80;
      if (!mark || p.a < 250) continue;
      sx += dx;
      sy += dy;
    }
  }
  return std::atan2(sx, -sy) * 180.0 / 3.14159265358979323846;
}

TEST(BundleImages, KnobIndicatorsTurnThrough300DegreesInEvenSteps) {
  for (const char* name : {"halknob.png", "halknob_white.png"}) {
    SCOPED_TRACE(name);
    std::string error;
    Surface strip = load(name, error);
    ASSERT_TRUE(strip) << error;
    const bool white = std::string(name).find("white") != std::string::npos;
    for (int frame : {0, 8, 16, 32, 48, 56, 64}) {
      const double expected = -150.0 + 300.0 * frame / 64;
      // The indicator line: light on a dark knob, dark on a white one.
      EXPECT_NEAR(pointingAngle(strip.get(), frame, !white, 12, 22), expected, 4.0)
          << "frame " << frame;
    }
  }
}

TEST(BundleImages, RotarySwitchesPointAtEachPositionInTurn) {
  for (const char* name :
       {"hal3switch_white.png", "hal4switch.png", "hal4switch_white.png", "hal5switch_white.png"}) {
    SCOPED_TRACE(name);
    std::string error;
    Surface strip = load(name, error);
    ASSERT_TRUE(strip) << error;
    const int frames = editor::framesOf(name);
    const bool white = std::string(name).find("white") != std::string::npos;
    for (int f = 0; f < frames; ++f) {
      // A white pointer stands out past the dark base; a dark one shows its
      // light line.
      const double angle = white ? pointingAngle(strip.get(), f, true, 24, 33)
                                 : pointingAngle(strip.get(), f, true, 12, 28);
      EXPECT_NEAR(angle, panel_art::switchAngle(f, frames), 6.0) << "frame " << f;
    }
  }
}

// The brightest third of each frame of the segment switch is the lit one.
TEST(BundleImages, RangeSwitchLightsOneSegmentPerFrameLeftToRight) {
  std::string error;
  Surface strip = load("halswitch3_h.png", error);
  ASSERT_TRUE(strip) << error;
  const int w = cairo_image_surface_get_width(strip.get());
  const int h = cairo_image_surface_get_height(strip.get()) / 3;
  for (int f = 0; f < 3; ++f) {
    double light[3] = {};
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) light[3 * x / w] += pixelAt(strip.get(), x, f * h + y).luma();
    const int lit = static_cast<int>(std::max_element(light, light + 3) - light);
    EXPECT_EQ(lit, f);
  }
}

// Frame 1 of a toggle is the lever down (the first value), frame 2 up.
TEST(BundleImages, ToggleLeverIsDownForTheFirstValueAndUpForTheSecond) {
  std::string error;
  Surface strip = load("halswitch2.png", error);
  ASSERT_TRUE(strip) << error;
  const int w = cairo_image_surface_get_width(strip.get());
  const int h = cairo_image_surface_get_height(strip.get()) / 2;
  for (int f = 0; f < 2; ++f) {
    double top = 0, bottom = 0;
    for (int y = 0; y < h / 4; ++y) {
      for (int x = 0; x < w; ++x) {
        top += pixelAt(strip.get(), x, f * h + y).luma();
        bottom += pixelAt(strip.get(), x, f * h + h - 1 - y).luma();
      }
    }
    if (f == 0)
      EXPECT_GT(bottom, top);
    else
      EXPECT_GT(top, bottom);
  }
}

// Every two-state image shows two different frames, and a push button's on
// image differs from its off image.
TEST(BundleImages, ButtonsShowPressAndStateApart) {
  const char* pairs[][2] = {{"button_off.png", "button_on.png"},
                            {"button_dark_off.png", "button_dark_on.png"},
                            {"button_orange_off.png", "button_orange_on.png"},
                            {"button_white_off.png", "button_white_on.png"}};
  auto differs = [](cairo_surface_t* a, int fa, cairo_surface_t* b, int fb) {
    const int w = cairo_image_surface_get_width(a);
    const int h = cairo_image_surface_get_height(a) / 2;
    double diff = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const Pixel p = pixelAt(a, x, fa * h + y), q = pixelAt(b, x, fb * h + y);
        diff += std::abs(p.luma() - q.luma()) + std::abs(p.r - q.r);
      }
    return diff / (w * h) > 1.0;
  };
  for (const auto& pair : pairs) {
    SCOPED_TRACE(pair[0]);
    std::string error;
    Surface off = load(pair[0], error);
    Surface on = load(pair[1], error);
    ASSERT_TRUE(off && on) << error;
    EXPECT_TRUE(differs(off.get(), 0, off.get(), 1)) << "released and pressed look alike";
    EXPECT_TRUE(differs(on.get(), 0, on.get(), 1)) << "released and pressed look alike";
    EXPECT_TRUE(differs(off.get(), 0, on.get(), 0)) << "off and on look alike";
  }
  for (const char* name : {"prev.png", "next.png", "learn.png", "unlearn.png", "halpoly.png"}) {
    std::string error;
    Surface strip = load(name, error);
    ASSERT_TRUE(strip) << error;
    EXPECT_TRUE(differs(strip.get(), 0, strip.get(), 1)) << name;
  }
}

} // namespace
