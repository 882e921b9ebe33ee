/*
 * Draws the application icon on a transparent 256-unit square. It paints a rounded face with a
 * vertical gradient, then three orange bars that get shorter from left to right, then one frame of
 * the knob strip drawn at 2x and shrunk into the lower right corner. The knob's frame count comes
 * from the editor's image list; if the knob is not listed, the icon is drawn without it.
 */
#include "panel_art/icon.h"

#include <cstring>

#include "editor/control_table.h"
#include "panel_art/geometry.h"
#include "panel_art/strips.h"

namespace panel_art {

namespace {
constexpr const char* kKnob = "halknob.png";
// The strip is drawn at twice the size and then scaled down, so the knob keeps its detail at icon
// size.
constexpr int kKnobScale = 2;
// The knob turned two thirds of the way, as a knob set to play.
constexpr double kKnobTurn = 2.0 / 3.0;
constexpr double kCorner = 44.0;
constexpr double kInset = 8.0;
constexpr double kBarWidth = 14.0;
constexpr double kBarGap = 10.0;
constexpr double kBarHeight = 68.0;
constexpr double kBarOrange[3] = {0.93, 0.47, 0.09};
} // namespace

Surface drawIcon(const Fonts& fonts) {
  Surface icon = makeSurface(kIconSize, kIconSize, 1);
  Context cr = makeContext(icon.get(), 1);
  const double size = kIconSize;

  // The panel's face.
  roundedRect(cr.get(), kInset, kInset, size - 2 * kInset, size - 2 * kInset, kCorner);
  // The gradient runs over the full icon height, not just the inset face, so the face starts
  // slightly lighter than 0.20 at its top.
  cairo_pattern_t* face = cairo_pattern_create_linear(0, 0, 0, size);
  cairo_pattern_add_color_stop_rgb(face, 0.0, 0.20, 0.20, 0.22);
  cairo_pattern_add_color_stop_rgb(face, 1.0, 0.09, 0.09, 0.10);
  cairo_set_source(cr.get(), face);
  cairo_fill(cr.get());
  cairo_pattern_destroy(face);

  // The logo's three bars, top left.
  cairo_set_source_rgb(cr.get(), kBarOrange[0], kBarOrange[1], kBarOrange[2]);
  for (int bar = 0; bar < 3; ++bar) {
    // Bars 14 wide with 10 between them sit at x 34, 58 and 82. All start at y 34, with heights of
    // 68, 54 and 40.
    const double x = 34.0 + bar * (kBarWidth + kBarGap);
    roundedRect(cr.get(), x, 34.0, kBarWidth, kBarHeight - bar * 14.0, 4.0);
    cairo_fill(cr.get());
  }

  // A knob frame from the panel's own strip, large in the lower right.
  int frames = 0;
  for (const editor::ImageResource& image : editor::imageResources())
    if (std::strcmp(image.name, kKnob) == 0) frames = image.frames;
  if (frames > 0) {
    Surface strip = drawStrip(kKnob, frames, kKnobScale, fonts);
    const FrameSize frame = frameSize(kKnob);
    // Truncates. With 64 frames: 2/3 * 63 = 42.
    const int index = static_cast<int>(kKnobTurn * (frames - 1));
    const double knob = size * 0.62;
    // The knob fills 62 % of the icon, 158.72 units. An 80-wide frame at 2x is 160 pixels, giving
    // a scale of about 0.992.
    const double scale = knob / (frame.width * kKnobScale);
    cairo_save(cr.get());
    cairo_translate(cr.get(), size - knob - 24.0, size - knob - 24.0);
    cairo_scale(cr.get(), scale, scale);
    // This clip is in strip pixels because it follows the scale, and it keeps exactly one frame.
    cairo_rectangle(cr.get(), 0, 0, frame.width * kKnobScale, frame.height * kKnobScale);
    cairo_clip(cr.get());
    cairo_set_source_surface(cr.get(), strip.get(), 0,
                             -static_cast<double>(index) * frame.height * kKnobScale);
    cairo_paint(cr.get());
    cairo_restore(cr.get());
  }
  // Flush so the pixel data is complete before the caller reads or writes it.
  cairo_surface_flush(icon.get());
  return icon;
}

} // namespace panel_art
