/*
 * Draws the editor's control strips from vectors: drawStrip picks a drawing routine by the prefix
 * of the image name and gives each frame its own band of one tall surface, translating down by the
 * frame index and clipping to the frame, so every routine draws in frame-local units from (0, 0).
 * Knobs and pointer knobs take a Material and an angle from knobAngle or switchAngle. Toggles,
 * segment switches and buttons take their state from the frame index. The routines share shadow
 * and gradient helpers. drawGlass, drawLedSocket and drawFlatButton sit outside the anonymous
 * namespace, so other files can call them too.
 */
#include "panel_art/strips.h"

#include "panel_art/geometry.h"

#include <algorithm>
#include <cmath>
#include <string_view>

namespace panel_art {
namespace {

constexpr double kPi = 3.14159265358979323846;

double radians(double degrees) {
  return degrees * kPi / 180.0;
}

// Light falls from straight above; gradients and shadows are fixed while the
// controls turn beneath them.
struct Material {
  Color top;    // lit side
  Color bottom; // shaded side
  Color mark;   // indicator line
};

// drawStrip picks kIvory when the image name contains "white" and kBlack otherwise.
constexpr Material kBlack = {rgb(0x46474b), rgb(0x151618), rgb(0xf3efe6)};
constexpr Material kIvory = {rgb(0xf7f3ea), rgb(0xc4bdae), rgb(0x1e1e20)};

// Only sets the source; the caller then builds a path and fills it. The pattern can be destroyed
// at once because cairo_set_source keeps its own reference. Both x coordinates are 0, so colour
// changes only with y.
void verticalGradient(cairo_t* cr, double y0, double y1, Color top, Color bottom) {
  cairo_pattern_t* p = cairo_pattern_create_linear(0, y0, 0, y1);
  cairo_pattern_add_color_stop_rgba(p, 0, top.r, top.g, top.b, top.a);
  cairo_pattern_add_color_stop_rgba(p, 1, bottom.r, bottom.g, bottom.b, bottom.a);
  cairo_set_source(cr, p);
  cairo_pattern_destroy(p);
}

// A soft shadow: a disc fading out between inner and outer radius.
void discShadow(cairo_t* cr, double x, double y, double inner, double outer, double alpha) {
  // Under cairo's default pad extend, the disc inside the inner radius stays at full alpha.
  cairo_pattern_t* p = cairo_pattern_create_radial(x, y, inner, x, y, outer);
  cairo_pattern_add_color_stop_rgba(p, 0, 0, 0, 0, alpha);
  cairo_pattern_add_color_stop_rgba(p, 1, 0, 0, 0, 0);
  cairo_set_source(cr, p);
  cairo_arc(cr, x, y, outer, 0, 2 * kPi);
  cairo_fill(cr);
  cairo_pattern_destroy(p);
}

// A soft shadow under a rounded rectangle, built from a few widening layers.
void boxShadow(cairo_t* cr, Box b, double radius, double spread, double alpha) {
  // Draws from the widest layer to the narrowest, each at alpha/6, so a point inside b is covered
  // by all six layers and the outer ring by one. With alpha 0.7 each layer is about 0.117, and the
  // core ends near 1 - 0.883^6, about 0.52, not 0.7. With spread 4.5 the layers grow by 4.5 down
  // to 0.75. The corner radius grows with them, so the layers stay concentric.
  const int layers = 6;
  for (int i = layers; i >= 1; --i) {
    const double grow = spread * i / layers;
    cairo_set_source_rgba(cr, 0, 0, 0, alpha / layers);
    roundedRect(cr, b.left - grow, b.top - grow, b.width() + 2 * grow, b.height() + 2 * grow,
                radius + grow);
    cairo_fill(cr);
  }
}

// Direction of an angle in degrees clockwise from straight up.
double dirX(double degrees) {
  // With y growing downward, 0° gives (0, -1), straight up, and 90° gives (1, 0), so angles turn
  // clockwise on screen.
  return std::sin(radians(degrees));
}
double dirY(double degrees) {
  return -std::cos(radians(degrees));
}

// ---------------------------------------------------------------- knobs

void drawKnob(cairo_t* cr, double angle, const Material& m) {
  const double c = kKnobCenter;
  // The shadow sits 3.5 below the centre, matching light from above.
  discShadow(cr, c, c + 3.5, 22, 37, 0.75);

  // Skirt, with fine knurls that turn with the knob.
  verticalGradient(cr, c - kKnobSkirtRadius, c + kKnobSkirtRadius, m.top, m.bottom);
  cairo_arc(cr, c, c, kKnobSkirtRadius, 0, 2 * kPi);
  // fill_preserve keeps the circle so that the same path can be stroked as a dark outline.
  cairo_fill_preserve(cr);
  cairo_set_source_rgba(cr, 0, 0, 0, 0.55);
  cairo_set_line_width(cr, 1.0);
  cairo_stroke(cr);
  cairo_set_line_width(cr, 0.7);
  // 48 knurls every 7.5° cover the full 360°. They are offset by angle so that they turn with the
  // knob. All of them build one path and are stroked once.
  for (int i = 0; i < 48; ++i) {
    const double a = angle + i * 7.5;
    cairo_move_to(cr, c + 26.5 * dirX(a), c + 26.5 * dirY(a));
    cairo_line_to(cr, c + 29.5 * dirX(a), c + 29.5 * dirY(a));
  }
  cairo_set_source_rgba(cr, 0, 0, 0, 0.22);
  cairo_stroke(cr);

  // Cap: a shallow dome lit from above.
  const double cap = 24.0;
  // The highlight circle sits 9 above the centre and the outer circle reaches 4 past the cap, so
  // the dome is brightest near its top.
  cairo_pattern_t* dome = cairo_pattern_create_radial(c, c - 9, 2, c, c, cap + 4);
  // Lightens the top colour by 8% and holds each channel at 1; a channel at 0.95 would become
  // 1.026 and is clamped.
  const Color lit = {std::min(1.0, m.top.r * 1.08), std::min(1.0, m.top.g * 1.08),
                     std::min(1.0, m.top.b * 1.08), 1};
  cairo_pattern_add_color_stop_rgba(dome, 0, lit.r, lit.g, lit.b, 1);
  cairo_pattern_add_color_stop_rgba(dome, 1, m.bottom.r, m.bottom.g, m.bottom.b, 1);
  cairo_set_source(cr, dome);
  cairo_arc(cr, c, c, cap, 0, 2 * kPi);
  cairo_fill(cr);
  cairo_pattern_destroy(dome);
  // Rim: light on top, dark below.
  cairo_set_line_width(cr, 1.2);
  // cairo measures arcs from +x and clockwise on screen, so 200°–340° is the upper rim and
  // 20°–160° the lower. The fill and stroke before each arc clear the path, so no connecting line
  // is drawn.
  cairo_arc(cr, c, c, cap, radians(200), radians(340));
  cairo_set_source_rgba(cr, 1, 1, 1, 0.22);
  cairo_stroke(cr);
  cairo_arc(cr, c, c, cap, radians(20), radians(160));
  cairo_set_source_rgba(cr, 0, 0, 0, 0.35);
  cairo_stroke(cr);

  // Indicator from near the centre across the skirt.
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  // The indicator is drawn last so it lies over the cap. It runs from radius 9 to 28.5, across the
  // cap edge at 24. Line cap and width stay set on cr until drawStrip's restore at the end of the
  // frame.
  cairo_set_line_width(cr, 3.4);
  setColor(cr, m.mark);
  cairo_move_to(cr, c + 9 * dirX(angle), c + 9 * dirY(angle));
  cairo_line_to(cr, c + 28.5 * dirX(angle), c + 28.5 * dirY(angle));
  cairo_stroke(cr);
}

// A pointer knob ("chicken head") for the rotary switches.
void drawPointerKnob(cairo_t* cr, double angle, const Material& m) {
  const double c = kKnobCenter;
  discShadow(cr, c, c + 3.5, 18, 34, 0.7);

  // Round base.
  verticalGradient(cr, c - 22, c + 22, m.bottom, rgb(0x0c0c0d));
  cairo_arc(cr, c, c, 22, 0, 2 * kPi);
  cairo_fill(cr);

  // The pointer, laid out pointing up and turned into place.
  cairo_save(cr);
  cairo_translate(cr, c, c);
  cairo_rotate(cr, radians(angle));
  cairo_new_path(cr);
  cairo_arc(cr, 0, -30, 5.5, kPi, 2 * kPi);
  cairo_line_to(cr, 13, 5);
  cairo_arc(cr, 0, 5, 13, 0, kPi);
  cairo_close_path(cr);
  cairo_restore(cr);
  // The path is copied in the restored, unrotated coordinates, so it can be appended again under
  // other transforms.
  cairo_path_t* pointer = cairo_copy_path(cr);
  // Shadow of the raised pointer on the base.
  cairo_save(cr);
  // Appending the copy after this translate moves the same outline 2.5 down for the shadow.
  cairo_translate(cr, 0, 2.5);
  cairo_new_path(cr);
  cairo_append_path(cr, pointer);
  cairo_set_source_rgba(cr, 0, 0, 0, 0.45);
  cairo_fill(cr);
  cairo_restore(cr);
  cairo_new_path(cr);
  cairo_append_path(cr, pointer);
  // The gradient is set in frame coordinates, so the lighting stays fixed while the pointer turns.
  verticalGradient(cr, c - 34, c + 20, m.top, m.bottom);
  cairo_fill_preserve(cr);
  cairo_set_line_width(cr, 1.0);
  cairo_set_source_rgba(cr, 0, 0, 0, 0.45);
  cairo_stroke(cr);
  // cairo_copy_path allocates the copy, and it has to be freed here.
  cairo_path_destroy(pointer);

  // Engraved line along the pointer.
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_width(cr, 3.0);
  setColor(cr, m.mark);
  cairo_move_to(cr, c + 6 * dirX(angle), c + 6 * dirY(angle));
  cairo_line_to(cr, c + 30 * dirX(angle), c + 30 * dirY(angle));
  cairo_stroke(cr);
}

// ---------------------------------------------------------------- toggle

// A bat-handle toggle; up is the second value.
void drawToggle(cairo_t* cr, bool up) {
  // Lever pivot; the plate spans x 5–27 and y 14–50 around it.
  const double cx = 16, cy = 32;
  // Plate and nut.
  boxShadow(cr, {5, 14, 27, 50}, 4, 3, 0.5);
  verticalGradient(cr, 14, 50, rgb(0x3b3c40), rgb(0x1c1d1f));
  roundedRect(cr, 5, 14, 22, 36, 4);
  cairo_fill(cr);
  cairo_pattern_t* nut = cairo_pattern_create_radial(cx - 2, cy - 3, 1, cx, cy, 9);
  cairo_pattern_add_color_stop_rgb(nut, 0, 0.92, 0.92, 0.93);
  cairo_pattern_add_color_stop_rgb(nut, 1, 0.36, 0.37, 0.39);
  cairo_set_source(cr, nut);
  cairo_arc(cr, cx, cy, 8.5, 0, 2 * kPi);
  cairo_fill(cr);
  cairo_pattern_destroy(nut);
  cairo_set_source_rgb(cr, 0.08, 0.08, 0.09);
  cairo_arc(cr, cx, cy, 4.0, 0, 2 * kPi);
  cairo_fill(cr);

  // Lever, tapering towards its ball end.
  const double dir = up ? -1 : 1;
  const double end = cy + dir * 23;
  // Pass 0 fills the same outline shifted 2.5 right and down as the shadow, and pass 1 fills it in
  // chrome. The shaft narrows from a half-width of 3.5 at the pivot to 2.3 at the ball.
  for (int pass = 0; pass < 2; ++pass) {
    const double dx = pass == 0 ? 2.5 : 0, dy = pass == 0 ? 2.5 : 0;
    cairo_new_path(cr);
    cairo_move_to(cr, cx - 3.5 + dx, cy + dy);
    cairo_line_to(cr, cx - 2.3 + dx, end + dy);
    cairo_line_to(cr, cx + 2.3 + dx, end + dy);
    cairo_line_to(cr, cx + 3.5 + dx, cy + dy);
    cairo_close_path(cr);
    cairo_arc(cr, cx + dx, end + dy, 5, 0, 2 * kPi);
    if (pass == 0) {
      cairo_set_source_rgba(cr, 0, 0, 0, 0.45);
    } else {
      cairo_pattern_t* chrome = cairo_pattern_create_linear(cx - 5, 0, cx + 5, 0);
      cairo_pattern_add_color_stop_rgb(chrome, 0, 0.55, 0.56, 0.58);
      cairo_pattern_add_color_stop_rgb(chrome, 0.35, 0.97, 0.97, 0.98);
      cairo_pattern_add_color_stop_rgb(chrome, 1, 0.42, 0.43, 0.45);
      cairo_set_source(cr, chrome);
      // Destroying the pattern before the fill is fine because the source holds a reference.
      cairo_pattern_destroy(chrome);
    }
    // Winding fill keeps the overlap of ball and shaft filled as one shape.
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
    cairo_fill(cr);
  }
}

// ---------------------------------------------------------------- segments

constexpr Color kAmber = rgb(0xf5a742);

void drawSegments(cairo_t* cr, int lit, int count, double width, double height) {
  cairo_set_source_rgb(cr, 0.04, 0.045, 0.05);
  // The 0.5 inset keeps the 1-unit outline stroke inside the frame.
  roundedRect(cr, 0.5, 0.5, width - 1, height - 1, 6);
  cairo_fill_preserve(cr);
  cairo_set_source_rgba(cr, 1, 1, 1, 0.09);
  cairo_set_line_width(cr, 1);
  cairo_stroke(cr);
  const double pad = 3, gap = 2;
  // Segment width: for a 96-wide frame with count 3 this gives (96 - 6 - 4) / 3 ≈ 28.67.
  const double w = (width - 2 * pad - (count - 1) * gap) / count;
  for (int i = 0; i < count; ++i) {
    const double x = pad + i * (w + gap);
    const Box b{x, pad, x + w, height - pad};
    // drawStrip passes the frame index as lit, so frame f lights segment f.
    if (i == lit) {
      verticalGradient(cr, b.top, b.bottom, rgb(0xffc46e), rgb(0xe48a22));
    } else {
      verticalGradient(cr, b.top, b.bottom, rgb(0x3a3b3f), rgb(0x242528));
    }
    roundedRect(cr, b.left, b.top, b.width(), b.height(), 3.5);
    cairo_fill(cr);
    // Top edge catches the light.
    cairo_set_source_rgba(cr, 1, 1, 1, i == lit ? 0.45 : 0.12);
    cairo_set_line_width(cr, 1);
    cairo_move_to(cr, b.left + 3, b.top + 0.8);
    cairo_line_to(cr, b.right - 3, b.top + 0.8);
    cairo_stroke(cr);
    if (i == lit) {
      // A lamp behind the lit segment.
      cairo_pattern_t* glow =
          cairo_pattern_create_radial(b.centerX(), b.centerY(), 1, b.centerX(), b.centerY(), w);
      cairo_pattern_add_color_stop_rgba(glow, 0, 1, 0.95, 0.8, 0.45);
      cairo_pattern_add_color_stop_rgba(glow, 1, 1, 0.8, 0.5, 0);
      cairo_set_source(cr, glow);
      roundedRect(cr, b.left, b.top, b.width(), b.height(), 3.5);
      cairo_fill(cr);
      cairo_pattern_destroy(glow);
    }
  }
}

// ---------------------------------------------------------------- push buttons

struct ButtonLook {
  Color top, bottom;
  Color litTop, litBottom; // cap when on (same as off unless the cap itself lights)
};

ButtonLook buttonLook(std::string_view image) {
  // The tests run in order, so a name with both "orange" and "white" gets the orange look. Only
  // orange has separate lit colours, and names with no match get grey.
  if (image.find("orange") != std::string_view::npos)
    return {rgb(0xd9823a), rgb(0xa9561b), rgb(0xffb156), rgb(0xf07a1c)};
  if (image.find("white") != std::string_view::npos)
    return {rgb(0xf3efe5), rgb(0xc9c2b3), rgb(0xf3efe5), rgb(0xc9c2b3)};
  if (image.find("dark") != std::string_view::npos)
    return {rgb(0x3c3d41), rgb(0x202124), rgb(0x3c3d41), rgb(0x202124)};
  return {rgb(0x7b7d81), rgb(0x515357), rgb(0x7b7d81), rgb(0x515357)};
}

void drawLed(cairo_t* cr, double x, double y, double w, double h, bool lit) {
  if (lit) {
    // The halo has radius w, so on a 14-wide LED it spreads 14 from the centre, beyond the LED
    // itself.
    cairo_pattern_t* glow =
        cairo_pattern_create_radial(x + w / 2, y + h / 2, 1, x + w / 2, y + h / 2, w);
    cairo_pattern_add_color_stop_rgba(glow, 0, 1, 0.45, 0.2, 0.55);
    cairo_pattern_add_color_stop_rgba(glow, 1, 1, 0.3, 0.1, 0);
    cairo_set_source(cr, glow);
    cairo_arc(cr, x + w / 2, y + h / 2, w, 0, 2 * kPi);
    cairo_fill(cr);
    cairo_pattern_destroy(glow);
    verticalGradient(cr, y, y + h, rgb(0xffd2a0), rgb(0xff4a1a));
  } else {
    verticalGradient(cr, y, y + h, rgb(0x4a1c12), rgb(0x2a0d08));
  }
  // A corner radius of h/2 gives the LED rounded pill ends.
  roundedRect(cr, x, y, w, h, h / 2);
  cairo_fill_preserve(cr);
  cairo_set_source_rgba(cr, 0, 0, 0, 0.5);
  cairo_set_line_width(cr, 0.8);
  cairo_stroke(cr);
}

void drawPushButton(cairo_t* cr, std::string_view image, bool on, bool pressed) {
  const ButtonLook look = buttonLook(image);
  // Only orange caps light; other buttons show their state only on the LED.
  const bool capLights = on && image.find("orange") != std::string_view::npos;
  const double drop = pressed ? 2 : 0;
  // When pressed, the top drops 2 and the bottom 1, so the cap also gets 1 shorter.
  const Box cap{5, 6 + drop, 43, 58 + drop * 0.5};
  // The shadow box stays at y 8–60 whether pressed or not; only its spread shrinks from 4.5 to
  // 2.5, so a pressed cap looks closer to the panel.
  boxShadow(cr, {cap.left, cap.top + 2 - drop, cap.right, cap.bottom + 2 - drop * 0.5}, 5,
            pressed ? 2.5 : 4.5, 0.7);
  if (capLights) {
    cairo_pattern_t* glow = cairo_pattern_create_radial(24, 32, 4, 24, 32, 34);
    cairo_pattern_add_color_stop_rgba(glow, 0, 1, 0.6, 0.2, 0.35);
    cairo_pattern_add_color_stop_rgba(glow, 1, 1, 0.5, 0.1, 0);
    cairo_set_source(cr, glow);
    // cairo_paint covers the whole frame; drawStrip's clip keeps it inside the frame.
    cairo_paint(cr);
    cairo_pattern_destroy(glow);
  }
  Color top = capLights ? look.litTop : look.top;
  Color bottom = capLights ? look.litBottom : look.bottom;
  if (pressed) {
    // Pressed caps are darkened by 12% and made opaque.
    top = {top.r * 0.88, top.g * 0.88, top.b * 0.88, 1};
    bottom = {bottom.r * 0.88, bottom.g * 0.88, bottom.b * 0.88, 1};
  }
  verticalGradient(cr, cap.top, cap.bottom, top, bottom);
  roundedRect(cr, cap.left, cap.top, cap.width(), cap.height(), 5);
  cairo_fill_preserve(cr);
  cairo_set_source_rgba(cr, 0, 0, 0, 0.6);
  cairo_set_line_width(cr, 1);
  cairo_stroke(cr);
  // Bevel: light along the top, a darker lip along the bottom.
  cairo_set_source_rgba(cr, 1, 1, 1, 0.3);
  cairo_move_to(cr, cap.left + 4, cap.top + 1.2);
  cairo_line_to(cr, cap.right - 4, cap.top + 1.2);
  cairo_stroke(cr);
  cairo_set_source_rgba(cr, 0, 0, 0, 0.25);
  cairo_rectangle(cr, cap.left + 1, cap.bottom - 6, cap.width() - 2, 5);
  cairo_fill(cr);
  // At x 17 and 14 wide, the LED is centred on 24, the middle of the cap from 5 to 43.
  drawLed(cr, 17, cap.top + 7, 14, 5, on);
}

// ---------------------------------------------------------------- small buttons

void drawDarkCap(cairo_t* cr, Box b, bool pressed) {
  // The shadow is offset 2 down and tightens when pressed.
  boxShadow(cr, {b.left, b.top + 2, b.right, b.bottom + 2}, 5, pressed ? 2 : 3.5, 0.7);
  verticalGradient(cr, b.top, b.bottom, pressed ? rgb(0x2f3033) : rgb(0x3e3f43),
                   pressed ? rgb(0x1a1b1d) : rgb(0x222326));
  roundedRect(cr, b.left, b.top, b.width(), b.height(), 5);
  cairo_fill_preserve(cr);
  cairo_set_source_rgba(cr, 0, 0, 0, 0.7);
  cairo_set_line_width(cr, 1);
  cairo_stroke(cr);
  cairo_set_source_rgba(cr, 1, 1, 1, pressed ? 0.08 : 0.16);
  cairo_move_to(cr, b.left + 4, b.top + 1.2);
  cairo_line_to(cr, b.right - 4, b.top + 1.2);
  cairo_stroke(cr);
}

void drawArrowButton(cairo_t* cr, bool next, bool pressed) {
  const double drop = pressed ? 1.5 : 0;
  drawDarkCap(cr, {2, 2 + drop, 42, 36 + drop}, pressed);
  // s mirrors the triangle: its tip is at cx + 6 for next and cx - 6 for prev.
  const double cx = 22, cy = 19 + drop, s = next ? 1 : -1;
  cairo_move_to(cr, cx - 5 * s, cy - 7);
  cairo_line_to(cr, cx + 6 * s, cy);
  cairo_line_to(cr, cx - 5 * s, cy + 7);
  cairo_close_path(cr);
  setColor(cr, pressed ? kAmber : rgb(0xdcd8cf));
  cairo_fill(cr);
}

void drawPolyDisplay(cairo_t* cr, const Fonts& fonts, const char* text) {
  drawGlass(cr, {1, 1, 79, 39}, 4);
  TextStyle style{Face::Medium, 24, 1.0, kAmber};
  // Placing the baseline half a cap height below y 20 centres the capitals in the 1–39 window; x
  // 40 is the window's centre.
  drawText(cr, fonts, style, text, 40, 20 + capHeight(style) / 2, Align::Center);
}

void drawLitLed(cairo_t* cr) {
  // The lit dome below has the socket's 4.6 radius, so it fully covers the socket's unlit dome.
  drawLedSocket(cr, 8, 8);
  cairo_pattern_t* glow = cairo_pattern_create_radial(8, 8, 2, 8, 8, 8);
  cairo_pattern_add_color_stop_rgba(glow, 0, 1, 0.55, 0.25, 0.6);
  cairo_pattern_add_color_stop_rgba(glow, 1, 1, 0.3, 0.1, 0);
  cairo_set_source(cr, glow);
  cairo_arc(cr, 8, 8, 8, 0, 2 * kPi);
  cairo_fill(cr);
  cairo_pattern_destroy(glow);
  cairo_pattern_t* dome = cairo_pattern_create_radial(7, 6.5, 0.5, 8, 8, 5);
  cairo_pattern_add_color_stop_rgb(dome, 0, 1, 0.92, 0.8);
  cairo_pattern_add_color_stop_rgb(dome, 0.45, 1, 0.45, 0.18);
  cairo_pattern_add_color_stop_rgb(dome, 1, 0.78, 0.16, 0.05);
  cairo_set_source(cr, dome);
  cairo_arc(cr, 8, 8, 4.6, 0, 2 * kPi);
  cairo_fill(cr);
  cairo_pattern_destroy(dome);
}

} // namespace

void drawGlass(cairo_t* cr, Box b, double radius) {
  // Bezel, glass and an inner shadow along the top.
  cairo_set_source_rgba(cr, 1, 1, 1, 0.07);
  // The bezel is the glass box grown by 1 on every side, in faint white.
  roundedRect(cr, b.left - 1, b.top - 1, b.width() + 2, b.height() + 2, radius + 1);
  cairo_fill(cr);
  verticalGradient(cr, b.top, b.bottom, rgb(0x050606), rgb(0x0d0f10));
  roundedRect(cr, b.left, b.top, b.width(), b.height(), radius);
  cairo_fill(cr);
  // The inner shadow fades from 60% black to clear over the top 6 units.
  verticalGradient(cr, b.top, b.top + 6, rgb(0x000000, 0.6), rgb(0x000000, 0));
  roundedRect(cr, b.left, b.top, b.width(), 6, radius);
  cairo_fill(cr);
}

void drawLedSocket(cairo_t* cr, double x, double y) {
  cairo_set_source_rgb(cr, 0.04, 0.04, 0.045);
  cairo_arc(cr, x, y, 6.6, 0, 2 * kPi);
  cairo_fill(cr);
  cairo_set_source_rgba(cr, 1, 1, 1, 0.1);
  cairo_set_line_width(cr, 0.8);
  // Only the upper arc of the socket rim catches light.
  cairo_arc(cr, x, y, 6.6, radians(200), radians(340));
  cairo_stroke(cr);
  cairo_pattern_t* dome = cairo_pattern_create_radial(x - 1, y - 1.5, 0.5, x, y, 5);
  cairo_pattern_add_color_stop_rgb(dome, 0, 0.42, 0.16, 0.1);
  cairo_pattern_add_color_stop_rgb(dome, 1, 0.17, 0.05, 0.03);
  cairo_set_source(cr, dome);
  cairo_arc(cr, x, y, 4.6, 0, 2 * kPi);
  cairo_fill(cr);
  cairo_pattern_destroy(dome);
}

Box drawFlatButton(cairo_t* cr, const Fonts& fonts, Box box, const char* text, bool lit,
                   bool pressed) {
  const double drop = pressed ? 1.5 : 0;
  // The cap is inset 2 on three sides and 4 at the bottom, which leaves room for its shadow.
  const Box cap{box.left + 2, box.top + 2 + drop, box.right - 2, box.bottom - 4 + drop};
  drawDarkCap(cr, cap, pressed);
  // The 5-tall LED is centred vertically by the -2.5 and sits 9 in from the cap's left edge.
  drawLed(cr, cap.left + 9, cap.centerY() - 2.5, 6, 5, lit);
  TextStyle style{Face::CondensedBold, 15, 1.2, lit ? kAmber : rgb(0xdcd8cf)};
  // The word is centred 6 right of the cap's centre so that it clears the LED. The returned box is
  // whatever drawText reports.
  return drawText(cr, fonts, style, text, cap.centerX() + 6, cap.centerY() + capHeight(style) / 2,
                  Align::Center);
}

Surface drawStrip(const std::string& image, int frames, int scale, const Fonts& fonts) {
  const FrameSize size = frameSize(image);
  // frameSize gives width 0 for names it doesn't know; those, and a frame count below 1, yield a
  // null surface.
  if (size.width == 0 || frames < 1) return nullptr;
  Surface surface = makeSurface(size.width, size.height * frames, scale);
  Context cr = makeContext(surface.get(), scale);
  const std::string_view name = image;
  for (int f = 0; f < frames; ++f) {
    cairo_save(cr.get());
    // Frame f starts at y = f × frame height; the clip keeps shadows and glows out of the
    // neighbouring frames.
    cairo_translate(cr.get(), 0, f * size.height);
    cairo_rectangle(cr.get(), 0, 0, size.width, size.height);
    cairo_clip(cr.get());
    // Prefix order matters only where prefixes overlap; "unlearn" does not start with "learn", so
    // each branch is reached by its own names.
    if (name.starts_with("halknob")) {
      drawKnob(cr.get(), knobAngle(f, frames),
               name.find("white") != std::string_view::npos ? kIvory : kBlack);
    } else if (name.starts_with("hal3switch") || name.starts_with("hal4switch") ||
               name.starts_with("hal5switch")) {
      drawPointerKnob(cr.get(), switchAngle(f, frames),
                      name.find("white") != std::string_view::npos ? kIvory : kBlack);
    } else if (name.starts_with("halswitch2")) {
      drawToggle(cr.get(), f == 1);
    } else if (name.starts_with("halswitch3_h")) {
      drawSegments(cr.get(), f, 3, size.width, size.height);
    } else if (name.starts_with("button_")) {
      // The name decides whether the LED is on ("_on"), and frame 1 is the pressed state.
      drawPushButton(cr.get(), name, name.find("_on") != std::string_view::npos, f == 1);
    } else if (name.starts_with("prev") || name.starts_with("next")) {
      drawArrowButton(cr.get(), name.starts_with("next"), f == 1);
    } else if (name.starts_with("learn") || name.starts_with("unlearn")) {
      drawFlatButton(cr.get(), fonts, {0, 0, double(size.width), double(size.height)},
                     name.starts_with("learn") ? "LEARN" : "UNLEARN", f == 1, f == 1);
    } else if (name.starts_with("halpoly")) {
      drawPolyDisplay(cr.get(), fonts, f == 0 ? "8" : "64");
    } else if (name.starts_with("led")) {
      // Every frame of an "led" strip is the same lit LED.
      drawLitLed(cr.get());
    }
    // Restoring undoes the translate, the clip and any line or fill settings the routine left
    // behind.
    cairo_restore(cr.get());
  }
  return surface;
}

} // namespace panel_art
