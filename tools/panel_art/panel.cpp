/*
 * Paints the instrument panel background with cairo and, when a manifest is given, records the box
 * of every text or picture it prints so tests can check them against the control table.
 * renderPanel makes the surface and context; drawPanel then runs the base, header, plates,
 * controls and LED naming in that order, each painting over the last. Printer bundles the context,
 * fonts and optional manifest, so anything drawn through print or printAround is also recorded,
 * while direct drawText calls, as in the header, leave no record. Control numbers in the manifest
 * are control-table indices plus one. nameLeds must run last because it copies labels that
 * drawControls has already recorded.
 */
#include "panel_art/panel.h"

#include "core/parameter_table.h"
#include "editor/control_table.h"
#include "panel_art/geometry.h"
#include "panel_art/strips.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace panel_art {
namespace {

using editor::ControlKind;
using editor::ControlRow;

constexpr double kPi = 3.14159265358979323846;
// Panel size in panel units; every coordinate in this file uses these units, and renderPanel
// passes them to makeSurface along with the scale.
constexpr int W = editor::kPanelWidth;
constexpr int H = editor::kPanelHeight;

// ---------------------------------------------------------------- palette

constexpr Color kPanelTop = rgb(0x232427);
constexpr Color kPanelBottom = rgb(0x18191b);
constexpr Color kLabel = rgb(0xebe7dd);
constexpr Color kName = rgb(0xd4d0c6);
constexpr Color kScaleText = rgb(0x9a978f);
constexpr Color kTick = rgb(0x8e8b84);
constexpr Color kDim = rgb(0x8f8b82);

// Section accents colour the plate titles, their rules, the subtitle rules and the three header
// bars.
constexpr Color kSyntheAccent = rgb(0xeae3d0);
constexpr Color kBrassAccent = rgb(0xd8a452);
constexpr Color kStringsAccent = rgb(0x84c0ae);
constexpr Color kFlangerAccent = rgb(0xa3b3e3);
constexpr Color kNeutralAccent = rgb(0xc9c5bc);

// scaleTexts builds its negative end numbers from this sign rather than from an ASCII hyphen.
const char* const kMinus = "\xe2\x88\x92"; // U+2212

// ---------------------------------------------------------------- text styles

constexpr TextStyle kLabelStyle{Face::CondensedBold, 18.5, 1.1, kLabel};
// TextStyle fields are face, size, tracking and colour; fit shrinks size and tracking together.
constexpr TextStyle kPushLabelStyle{Face::CondensedBold, 16, 0.8, kLabel};
constexpr TextStyle kNameStyle{Face::CondensedBold, 14, 0.4, kName};
// At the default size (half the panel) the numerals stand 9 pixels high.
constexpr TextStyle kScaleStyle{Face::CondensedRegular, 18, 0.2, kScaleText};
constexpr TextStyle kTitleStyle{Face::Medium, 20, 5.5, kNeutralAccent};
constexpr TextStyle kSubTitleStyle{Face::CondensedBold, 15, 3.0, kNeutralAccent};

// Label widths leave room between neighbours: knobs stand 128 apart, push
// buttons 64; 10 units apart, a gap of 5 pixels at the default size.
constexpr double kKnobLabelWidth = 118;
// These are upper bounds: fit shrinks a label until it fits, and labelRoom may narrow a knob label
// further to keep it inside its plate.
constexpr double kPushLabelWidth = 54;

// Replaces the alpha rather than multiplying it, so withAlpha(accent, 0.32) is 32% opaque however
// opaque the accent was.
Color withAlpha(Color c, double a) {
  return {c.r, c.g, c.b, a};
}

// ---------------------------------------------------------------- printing

// Draws text and records it in the manifest.
class Printer {
public:
  // The manifest may be null, in which case text is still drawn but record keeps nothing. The
  // fonts are held by reference, so they must outlive the Printer.
  Printer(cairo_t* cr, const Fonts& fonts, Manifest* manifest)
      : cr_(cr), fonts_(fonts), manifest_(manifest) {}

  cairo_t* cr() const { return cr_; }
  const Fonts& fonts() const { return fonts_; }

  // The style shrunk until the text fits the width.
  TextStyle fit(TextStyle style, std::string_view text, double maxWidth) const {
    // Each step takes 0.5 off the size and 10% off the tracking, stopping at size 11 even if the
    // text is still too wide. From kLabelStyle (18.5, 1.1), the floor is reached after 15 steps
    // with tracking about 0.23.
    while (style.size > 11 && textWidth(cr_, fonts_, style, text) > maxWidth) {
      style.size -= 0.5;
      style.tracking *= 0.9;
    }
    return style;
  }

  // Returns the box drawText reports, so callers can place rules or shared records against the
  // printed text.
  Box print(Printed::Kind kind, int control, int index, std::string_view text, double x,
            double baseline, Align align, const TextStyle& style) {
    const Box box = drawText(cr_, fonts_, style, text, x, baseline, align);
    record(kind, control, index, text, box);
    return box;
  }

  // Centred on a point rather than on a baseline.
  Box printAround(Printed::Kind kind, int control, int index, std::string_view text, double x,
                  double y, const TextStyle& style) {
    // The baseline goes half a cap height below y so capitals centre on the point: a cap height of
    // 12 puts the baseline at y + 6.
    return print(kind, control, index, text, x, y + capHeight(style) / 2, Align::Center, style);
  }

  // Used directly for things not drawn through print: wave pictures, the rotated VCA tag, the
  // OPTIONS button text and the shared PROGRAM heading. The text is copied, so callers may pass
  // temporaries.
  void record(Printed::Kind kind, int control, int index, std::string_view text, Box box) {
    if (manifest_) manifest_->printed.push_back({kind, control, index, std::string(text), box});
  }

private:
  cairo_t* cr_;
  const Fonts& fonts_;
  Manifest* manifest_;
};

// ---------------------------------------------------------------- plates

struct Point {
  double x, y;
};

// An axis-aligned polygon with rounded corners.
void roundedPolygon(cairo_t* cr, const std::vector<Point>& pts, double r) {
  // For each corner p1, p0 and p2 are its neighbours with wrap-around. Every corner is cut back by
  // r along both edges, so each edge must be longer than 2r and consecutive points must differ,
  // since a zero-length edge divides by zero.
  const size_t n = pts.size();
  cairo_new_path(cr);
  for (size_t i = 0; i < n; ++i) {
    const Point p0 = pts[(i + n - 1) % n], p1 = pts[i], p2 = pts[(i + 1) % n];
    const double l1 = std::hypot(p1.x - p0.x, p1.y - p0.y);
    const double l2 = std::hypot(p2.x - p1.x, p2.y - p1.y);
    const Point d1{(p1.x - p0.x) / l1, (p1.y - p0.y) / l1};
    const Point d2{(p2.x - p1.x) / l2, (p2.y - p1.y) / l2};
    // a lies r back along the incoming edge and b lies r along the outgoing one; the curve from a
    // to b replaces the sharp corner.
    const Point a{p1.x - d1.x * r, p1.y - d1.y * r};
    const Point b{p1.x + d2.x * r, p1.y + d2.y * r};
    // Only the first corner starts the path; each later line_to draws the straight edge between
    // two rounded corners, and close_path adds the last edge back to the first a.
    if (i == 0)
      cairo_move_to(cr, a.x, a.y);
    else
      cairo_line_to(cr, a.x, a.y);
    const double k = 0.45; // close to a circular arc
    // Control points sit (1 − k)·r = 0.55r from each tangent point toward the corner.
    cairo_curve_to(cr, a.x + d1.x * r * (1 - k), a.y + d1.y * r * (1 - k), b.x - d2.x * r * (1 - k),
                   b.y - d2.y * r * (1 - k), b.x, b.y);
  }
  cairo_close_path(cr);
}

// Points run clockwise on screen from the top-left corner; drawPlates relies on outline[0] being a
// plate's top-left.
std::vector<Point> rectPoints(double l, double t, double r, double b) {
  return {{l, t}, {r, t}, {r, b}, {l, b}};
}

// A section's plate: a slightly lighter, softly edged area of the panel.
void drawPlate(cairo_t* cr, const std::vector<Point>& outline, double lift) {
  roundedPolygon(cr, outline, 10);
  cairo_set_source_rgba(cr, 1, 1, 1, lift);
  // The path is kept so the same outline is stroked as a faint light edge.
  cairo_fill_preserve(cr);
  cairo_set_line_width(cr, 1.2);
  cairo_set_source_rgba(cr, 1, 1, 1, 0.075);
  cairo_stroke(cr);
  // A dark line just outside, so the plate seems to sit on the panel.
  cairo_save(cr);
  // Cairo fixes a path in device space as it is built, so this outline keeps its 1.5-unit drop
  // after restore, and the dark stroke falls just below the plate's lower edge.
  cairo_translate(cr, 0, 1.5);
  roundedPolygon(cr, outline, 10);
  cairo_restore(cr);
  cairo_set_source_rgba(cr, 0, 0, 0, 0.28);
  cairo_set_line_width(cr, 1.0);
  cairo_stroke(cr);
}

// A section title at the plate's top left, followed by a rule to its right.
void drawTitle(Printer& p, const char* text, double x, double baseline, double ruleEnd,
               Color accent) {
  TextStyle style = kTitleStyle;
  style.color = accent;
  const Box box = p.print(Printed::Kind::Title, 0, 0, text, x, baseline, Align::Left, style);
  cairo_t* cr = p.cr();
  // The rule runs at half cap height above the baseline, level with the middle of the capitals,
  // from 14 units past the title's right edge to ruleEnd.
  const double y = baseline - capHeight(style) / 2;
  cairo_set_line_width(cr, 1.2);
  setColor(cr, withAlpha(accent, 0.32));
  cairo_move_to(cr, box.right + 14, y);
  cairo_line_to(cr, ruleEnd, y);
  cairo_stroke(cr);
}

// A group heading centred over a span, with rules out to both ends.
void drawSubTitle(Printer& p, const char* text, double x0, double x1, double baseline,
                  Color accent) {
  TextStyle style = kSubTitleStyle;
  style.color = withAlpha(accent, 0.92);
  const Box box =
      p.print(Printed::Kind::Title, 0, 0, text, (x0 + x1) / 2, baseline, Align::Center, style);
  cairo_t* cr = p.cr();
  // Over a single column the heading stands alone.
  if (box.width() + 40 > x1 - x0) return;
  const double y = baseline - capHeight(style) / 2;
  cairo_set_line_width(cr, 1.1);
  setColor(cr, withAlpha(accent, 0.3));
  cairo_move_to(cr, x0, y);
  cairo_line_to(cr, box.left - 10, y);
  cairo_move_to(cr, box.right + 10, y);
  cairo_line_to(cr, x1, y);
  cairo_stroke(cr);
  // Small end ticks, as on engraved panels.
  cairo_move_to(cr, x0, y);
  cairo_line_to(cr, x0, y + 5);
  cairo_move_to(cr, x1, y);
  cairo_line_to(cr, x1, y + 5);
  cairo_stroke(cr);
}

// ---------------------------------------------------------------- texts

struct LabelText {
  const char* line1;
  // A null line2 means a one-line label.
  const char* line2 = nullptr;
};

// Several parameters share one text; their place on the panel tells them apart. Parameters with no
// case return a null line1, which printLabel treats as nothing to print.
LabelText paramLabel(int param) {
  switch (param) {
  case kTridentMode:
    return {"TRIDENT"};
  case kKeyAssign:
    return {"KEY ASSIGN"};
  case kTotalTune:
    return {"TUNE"};
  case kRangeSynthe:
    return {"SYNTHE"};
  case kRangeBrass:
    return {"BRASS"};
  case kRangeStrings:
    return {"STRINGS"};
  case kSplitKey:
    return {"SPLIT"};
  case kVCO1Octave:
  case kVCO2Octave:
    return {"OCTAVE"};
  case kVCO1Wave:
    return {"WAVE"};
  case kVCO1PW:
    return {"PW / PWM"};
  case kVCO1PWMSpeed:
    return {"PWM SPEED"};
  case kVCO2Detune:
    return {"DETUNE"};
  case kVCFCutoff:
  case kBrassCutoff:
    return {"CUTOFF"};
  case kVCFResonance:
  case kBrassResonance:
    return {"RESONANCE"};
  case kVCFKBFTrack:
    return {"KBD TRACK"};
  case kVCFEGIntensity:
  case kBrassEGIntensity:
    return {"EG INTENSITY"};
  case kVCFAttack:
  case kVCAAttack:
  case kBrassAttack:
  case kStringsAttack:
    return {"ATTACK"};
  case kVCFDecay:
  case kVCADecay:
  case kBrassDecay:
    return {"DECAY"};
  case kVCFSustain:
  case kVCASustain:
  case kBrassSustain:
    return {"SUSTAIN"};
  case kVCFRelease:
  case kVCARelease:
  case kBrassRelease:
  case kStringsRelease:
    return {"RELEASE"};
  case kVCAAttenuator:
    return {"ATTENUATOR"};
  case kVCAAutoDamp:
    return {"AUTO DAMP"};
  case kBrassSilentNotes:
    return {"SILENT NOTES"};
  case kBrass16:
  case kStrings16:
    return {"16'"};
  case kBrass8:
  case kStrings8:
    return {"8'"};
  case kStrings4:
    return {"4'"};
  case kBrassMultiTrigger:
    return {"MULTI", "TRIGGER"};
  case kBrassTriggerSelect:
    return {"TRIGGER", "SELECT"};
  case kStringsEQHigh:
    return {"EQ HIGH"};
  case kStringsEQLow:
    return {"EQ LOW"};
  case kStringsBowingLevel:
    return {"BOWING LEVEL"};
  case kStringsBowingTone:
    return {"BOWING TONE"};
  case kStringsVibratoDelay:
    return {"VIB DELAY"};
  case kStringsVibratoSpeed:
    return {"VIB SPEED"};
  case kStringsVibratoIntensity:
    return {"VIB INTENSITY"};
  case kStringsKBDBalance:
    return {"KBD BALANCE"};
  case kStringsBowing:
    return {"BOWING"};
  case kStringsVibrato:
    return {"VIBRATO"};
  case kStringsEnsemble:
    return {"ENSEMBLE"};
  case kVibIntensity:
  case kWheelVibIntensity:
  case kFlangerIntensity:
    return {"INTENSITY"};
  case kVibDelay:
    return {"DELAY"};
  case kWheelVibSpeed:
  case kFlangerSpeed:
    return {"SPEED"};
  case kWheelMode:
    return {"MODE"};
  case kPitchBend:
    return {"BEND RANGE"};
  case kFlangerFeedback:
    return {"FEEDBACK"};
  case kFlangerManual:
    return {"MANUAL"};
  case kFlangerSynthe:
    return {"SYNTHE"};
  case kFlangerBrass:
  case kDetuneBrass:
    return {"BRASS"};
  case kFlangerStrings:
  case kDetuneStrings:
    return {"STRINGS"};
  case kTotalVolume:
    return {"TOTAL VOLUME"};
  case kVolumeSynthe:
  case kVolumeBrass:
  case kVolumeStrings:
    return {"VOLUME"};
  case kOutputSynthe:
  case kOutputBrass:
  case kOutputStrings:
    return {"OUTPUT"};
  case kPanSynthe:
  case kPanBrass:
  case kPanStrings:
    return {"PAN"};
  case kVelocitySynthe:
  case kVelocityBrass:
  case kVelocityStrings:
    return {"VELOCITY"};
  case kVelocitySyntheVCF:
  case kVelocityBrassVCF:
    return {"VCF VELOCITY"};
  case kStereoFlanger:
    return {"FLANGER"};
  case kStereoEnsemble:
    return {"ENSEMBLE"};
  default:
    return {nullptr};
  }
}

struct ScaleTexts {
  std::string min, max;
};

// The named cases come first. Every other parameter is numbered by its stored unit: Hertz gives 0
// to 25, and anything else 0 to 10.
ScaleTexts scaleTexts(int param) {
  const std::string minus = kMinus;
  switch (param) {
  case kTotalTune:
  case kVCO2Detune:
  case kDetuneBrass:
  case kDetuneStrings:
    return {minus, "+"};
  case kVCAAttenuator:
    return {minus + "10", "+10"};
  case kStringsEQHigh:
  case kStringsEQLow:
  case kPitchBend:
    return {minus + "12", "+12"};
  case kVCFEGIntensity: // octaves
    return {minus + "8", "+8"};
  case kBrassEGIntensity:
    return {"0", "8"};
  case kPanSynthe:
  case kPanBrass:
  case kPanStrings:
    return {"L", "R"};
  default:
    break;
  }
  // Speeds in Hz.
  if (storedValueUnit(parameterTable()[param]) == ParamUnit::Hertz) return {"0", "25"};
  return {"0", "10"};
}

// Only ASCII a–z are changed; every other byte, including each byte of a multi-byte UTF-8
// sequence, passes through untouched.
std::string upper(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

// What each position of a switch is called on the panel, in value order.
std::vector<std::string> positionNames(int param) {
  // The vector index is the value a position stands for. These two switches use fixed names; the
  // wave names are recorded in the manifest, while pictures are drawn in their place.
  if (param == kVCFKBFTrack) return {"0", "\xc2\xbc", "\xc2\xbd", "1", "1\xc2\xbd"};
  if (param == kVCO1Wave) return {"Sawtooth", "Pulse", "Pulse Width Mod"}; // drawn as waves
  std::vector<std::string> names;
  // Null entries in the table's texts are skipped, so the number of names equals the number of
  // non-null texts.
  for (const char* t : parameterTable()[param].texts)
    if (t) names.push_back(upper(t));
  return names;
}

// ---------------------------------------------------------------- furniture

struct Center {
  double x, y;
};

Center knobCenter(const ControlRow& row) {
  // row.x and row.y are the top-left of the control's frame; the knob centre is offset by the same
  // amount on both axes.
  return {row.x + kKnobCenter, row.y + kKnobCenter};
}

// Angles are in degrees clockwise from straight up in y-down screen coordinates: dirX(90) = 1
// points right, and dirY(0) = −1 points up.
double dirX(double degrees) {
  return std::sin(degrees * kPi / 180);
}
double dirY(double degrees) {
  return -std::cos(degrees * kPi / 180);
}

// Draws a radial line at the angle from the inner radius to the outer radius.
void tick(cairo_t* cr, Center c, double angle, double inner, double outer, double width) {
  cairo_set_line_width(cr, width);
  cairo_move_to(cr, c.x + inner * dirX(angle), c.y + inner * dirY(angle));
  cairo_line_to(cr, c.x + outer * dirX(angle), c.y + outer * dirY(angle));
  cairo_stroke(cr);
}

// A small waveform picture centred on (x, y): 0 sawtooth, 1 pulse, 2 PWM.
Box drawWave(cairo_t* cr, int wave, double x, double y) {
  // w and h are the picture's half-width and half-height; the returned box adds 1 on each side,
  // giving 20 by 12.
  const double w = 9, h = 5;
  cairo_save(cr);
  cairo_translate(cr, x, y);
  cairo_set_line_width(cr, 1.6);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_MITER);
  setColor(cr, kName);
  cairo_new_path(cr);
  // Two sawtooth teeth, each rising from bottom to top and then falling straight down.
  if (wave == 0) {
    cairo_move_to(cr, -w, h);
    cairo_line_to(cr, 0, -h);
    cairo_line_to(cr, 0, h);
    cairo_line_to(cr, w, -h);
    cairo_line_to(cr, w, h);
  } else {
    // A pulse; the PWM picture shows its edge in two places.
    cairo_move_to(cr, -w, h);
    cairo_line_to(cr, -w, -h);
    cairo_line_to(cr, -w / 3, -h);
    cairo_line_to(cr, -w / 3, h);
    cairo_line_to(cr, w / 3, h);
    cairo_line_to(cr, w / 3, -h);
    cairo_line_to(cr, w, -h);
    cairo_line_to(cr, w, h);
  }
  cairo_stroke(cr);
  // The PWM picture adds dashed verticals 3.5 units from each falling edge, one at −w/3 and one at
  // w. The dash setting is undone by the restore below, so later strokes are solid again.
  if (wave == 2) {
    const double dashes[] = {1.6, 1.6};
    cairo_set_dash(cr, dashes, 2, 0);
    cairo_set_line_width(cr, 1.2);
    cairo_move_to(cr, -w / 3 + 3.5, -h);
    cairo_line_to(cr, -w / 3 + 3.5, h);
    cairo_move_to(cr, w - 3.5, -h);
    cairo_line_to(cr, w - 3.5, h);
    cairo_stroke(cr);
  }
  cairo_restore(cr);
  return {x - w - 1, y - h - 1, x + w + 1, y + h + 1};
}

// A soft dark recess under every round control, so knobs seem set into the
// panel.
void drawCollar(cairo_t* cr, Center c, double radius) {
  // The shadow fades from 45% black at radius − 4 to clear at radius + 3. Gradients default to
  // padding, so the disc inside radius − 4 stays at 45%.
  cairo_pattern_t* p = cairo_pattern_create_radial(c.x, c.y, radius - 4, c.x, c.y, radius + 3);
  cairo_pattern_add_color_stop_rgba(p, 0, 0, 0, 0, 0.45);
  cairo_pattern_add_color_stop_rgba(p, 1, 0, 0, 0, 0);
  cairo_set_source(cr, p);
  cairo_arc(cr, c.x, c.y, radius + 3, 0, 2 * kPi);
  cairo_fill(cr);
  cairo_pattern_destroy(p);
}

void printLabel(Printer& p, int number, LabelText text, double cx, double baseline,
                const TextStyle& base, double maxWidth) {
  if (!text.line1) return;
  // Each line is fitted on its own, and then the smaller style is used for both so the two lines
  // match. The first line sits 1.05 × size above the baseline, which is 19.4 units at size 18.5.
  // Each line becomes its own Label record for the control.
  if (text.line2) {
    const TextStyle s1 = p.fit(base, text.line1, maxWidth);
    const TextStyle s2 = p.fit(base, text.line2, maxWidth);
    const TextStyle s = s1.size < s2.size ? s1 : s2;
    p.print(Printed::Kind::Label, number, 0, text.line1, cx, baseline - s.size * 1.05,
            Align::Center, s);
    p.print(Printed::Kind::Label, number, 0, text.line2, cx, baseline, Align::Center, s);
  } else {
    p.print(Printed::Kind::Label, number, 0, text.line1, cx, baseline, Align::Center,
            p.fit(base, text.line1, maxWidth));
  }
}

// The width a label centred at (cx, cy) may take: a knob's share of the row,
// and no further than its plate's edges.
double labelRoom(double cx, double cy, double wanted);

// Labels stand this far above the top of a knob's frame, on one line per row.
constexpr double kKnobLabelRise = 20;

void printContinuousKnob(Printer& p, int number, const ControlRow& row) {
  cairo_t* cr = p.cr();
  const Center c = knobCenter(row);
  // The collar goes first so the ticks and numbers are drawn over it.
  drawCollar(cr, c, kKnobSkirtRadius + 1);
  setColor(cr, kTick);
  // Eleven ticks span the sweep; i = 0, 5 and 10 are the major ticks at the two ends and the
  // middle, drawn longer and thicker.
  for (int i = 0; i <= 10; ++i) {
    const bool major = i % 5 == 0;
    tick(cr, c, kKnobStart + kKnobSweep * i / 10, kScaleInner,
         major ? kScaleMajorOuter : kScaleOuter, major ? 1.7 : 1.1);
  }
  // The ends of the travel are numbered; the major tick at the top marks
  // the middle.
  const ScaleTexts texts = scaleTexts(row.param);
  const std::string* ends[2] = {&texts.min, &texts.max};
  const double angles[2] = {kKnobStart, kKnobStart + kKnobSweep};
  for (int i = 0; i < 2; ++i) {
    const double r = kScaleNumberRadius;
    // The end numbers sit 1 unit above their point on the number circle, at the first and last
    // tick angles.
    p.printAround(Printed::Kind::Scale, number, 0, *ends[i], c.x + r * dirX(angles[i]),
                  c.y + r * dirY(angles[i]) - 1, kScaleStyle);
  }
  printLabel(p, number, paramLabel(row.param), c.x, row.y - kKnobLabelRise, kLabelStyle,
             labelRoom(c.x, c.y, kKnobLabelWidth));
}

void printRotarySwitch(Printer& p, int number, const ControlRow& row) {
  cairo_t* cr = p.cr();
  const Center c = knobCenter(row);
  // Switches get a fixed collar radius of 23 instead of the knob skirt radius.
  drawCollar(cr, c, 23);
  const std::vector<std::string> names = positionNames(row.param);
  const int n = static_cast<int>(names.size());
  for (int i = 0; i < n; ++i) {
    const double a = switchAngle(i, n);
    setColor(cr, kTick);
    // Round caps apply only to the detent ticks; the cap is reset to butt, cairo's default, for
    // everything drawn later.
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    tick(cr, c, a, kScaleInner, kScaleMajorOuter, 2.0);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
    // Names beside the switch keep their near edge, not their centre, on
    // the circle.
    const double half =
        row.param == kVCO1Wave ? 10 : textWidth(cr, p.fonts(), kNameStyle, names[i]) / 2;
    // Near the vertical axis |dirX| is 0 and a name centres on the base radius. At the sides it
    // moves out by half its width less 4: a 40-wide name at 90° moves 16 out, so its near edge
    // sits 4 inside the base radius. Wave pictures use a fixed half-width of 10.
    const double r = kSwitchNameRadius + half * std::abs(dirX(a)) - 4 * std::abs(dirX(a));
    const double x = c.x + r * dirX(a);
    const double y = c.y + r * dirY(a);
    if (row.param == kVCO1Wave) {
      p.record(Printed::Kind::Position, number, i, names[i], drawWave(cr, i, x, y));
    } else {
      p.printAround(Printed::Kind::Position, number, i, names[i], x, y, kNameStyle);
    }
  }
  printLabel(p, number, paramLabel(row.param), c.x, row.y - kKnobLabelRise, kLabelStyle,
             labelRoom(c.x, c.y, kKnobLabelWidth));
}

void printToggle(Printer& p, int number, const ControlRow& row) {
  const FrameSize size = frameSize(row.image);
  const std::vector<std::string> names = positionNames(row.param);
  // Lever up is the second value; the names stand right of the lever's ends.
  const double x = row.x + size.width + 4;
  const double cap = capHeight(kNameStyle);
  p.print(Printed::Kind::Position, number, 1, names[1], x, row.y + 12 + cap / 2, Align::Left,
          kNameStyle);
  p.print(Printed::Kind::Position, number, 0, names[0], x, row.y + size.height - 12 + cap / 2,
          Align::Left, kNameStyle);
  // KEY ASSIGN is split onto two right-aligned lines left of the lever, replacing the label
  // centred above. The return skips that generic label.
  if (row.param == kKeyAssign) {
    // Left of the lever: above it stand the range switches' names.
    const double cy = row.y + size.height / 2.0;
    p.print(Printed::Kind::Label, number, 0, "KEY", row.x - 6, cy - 3, Align::Right, kLabelStyle);
    p.print(Printed::Kind::Label, number, 0, "ASSIGN", row.x - 6, cy + 16, Align::Right,
            kLabelStyle);
    return;
  }
  // Toggle labels use the full knob width and do not consult labelRoom.
  printLabel(p, number, paramLabel(row.param), row.x + size.width / 2.0, row.y - 10, kLabelStyle,
             kKnobLabelWidth);
}

void printPush(Printer& p, int number, const ControlRow& row, double baseline) {
  const FrameSize size = frameSize(row.image);
  // The baseline comes from the caller; drawControls passes 10 units above the frame.
  printLabel(p, number, paramLabel(row.param), row.x + size.width / 2.0, baseline, kPushLabelStyle,
             kPushLabelWidth);
}

// ---------------------------------------------------------------- the panel

void drawBase(cairo_t* cr, int scale) {
  // The vertical gradient spans the full panel height in panel units.
  cairo_pattern_t* p = cairo_pattern_create_linear(0, 0, 0, H);
  cairo_pattern_add_color_stop_rgb(p, 0, kPanelTop.r, kPanelTop.g, kPanelTop.b);
  cairo_pattern_add_color_stop_rgb(p, 1, kPanelBottom.r, kPanelBottom.g, kPanelBottom.b);
  cairo_set_source(cr, p);
  cairo_paint(cr);
  cairo_pattern_destroy(p);

  // A fine brushed grain, the same on every build.
  cairo_surface_t* target = cairo_get_target(cr);
  // The grain writes pixels straight into the target image: flush first so cairo's pending drawing
  // is in memory, and mark_dirty afterwards so cairo sees the change. Each pixel is read as 32
  // bits with red, green and blue in bits 16–23, 8–15 and 0–7.
  cairo_surface_flush(target);
  unsigned char* data = cairo_image_surface_get_data(target);
  const int width = cairo_image_surface_get_width(target);
  const int height = cairo_image_surface_get_height(target);
  const int stride = cairo_image_surface_get_stride(target);
  // A fixed seed and xorshift steps make the grain identical on every run.
  uint32_t seed = 0x9e3779b9u;
  auto next = [&seed] {
    seed ^= seed << 13;
    seed ^= seed >> 17;
    seed ^= seed << 5;
    return seed;
  };
  std::vector<float> streak(width, 0.0f);
  for (int x = 0; x < width; ++x) streak[x] = ((next() >> 8) % 1000) / 1000.0f - 0.5f;
  // Streaks run across, blurred along the row so they read as brushing.
  for (int y = 0; y < height; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(data + size_t(y) * stride);
    float run = 0;
    // Each row gets a shade in ±0.8. run is a moving average of grain (92% old, 8% new), which
    // smooths noise along the row into streaks, while grain × 1.4 adds up to ±0.7 of fine speckle.
    const float rowShade = (((next() >> 8) % 1000) / 1000.0f - 0.5f) * 1.6f;
    for (int x = 0; x < width; ++x) {
      const float grain = ((next() >> 8) % 1000) / 1000.0f - 0.5f;
      run = run * 0.92f + grain * 0.08f;
      // At scales other than 1 the streak term is cut to 80%.
      const float delta = rowShade + run * 9.0f * (scale == 1 ? 1.0f : 0.8f) + grain * 1.4f;
      uint32_t px = row[x];
      int channel[3] = {int((px >> 16) & 0xff), int((px >> 8) & 0xff), int(px & 0xff)};
      // The same delta shifts all three channels, so the grain lightens or darkens without
      // tinting; results are rounded and clamped to 0–255, and alpha is forced opaque.
      for (int& v : channel) v = std::clamp(int(std::lround(v + delta)), 0, 255);
      row[x] = 0xff000000u | uint32_t(channel[0]) << 16 | uint32_t(channel[1]) << 8 |
               uint32_t(channel[2]);
    }
  }
  cairo_surface_mark_dirty(target);

  // Bevel of the whole panel.
  cairo_set_line_width(cr, 2);
  cairo_set_source_rgba(cr, 1, 1, 1, 0.07);
  // The 2-wide stroke centred 1 unit in covers the outermost two units of every edge.
  cairo_rectangle(cr, 1, 1, W - 2, H - 2);
  cairo_stroke(cr);
}

void drawScrew(cairo_t* cr, double x, double y) {
  // The highlight's centre is offset up and left of the head. A darker disc shifted (0.8, 1.5) is
  // painted first as the screw's shadow, and a diagonal stroke forms the slot.
  cairo_pattern_t* head = cairo_pattern_create_radial(x - 2, y - 3, 1, x, y, 9);
  cairo_pattern_add_color_stop_rgb(head, 0, 0.62, 0.62, 0.63);
  cairo_pattern_add_color_stop_rgb(head, 1, 0.2, 0.2, 0.21);
  cairo_set_source_rgba(cr, 0, 0, 0, 0.5);
  cairo_arc(cr, x + 0.8, y + 1.5, 8.5, 0, 2 * kPi);
  cairo_fill(cr);
  cairo_set_source(cr, head);
  cairo_arc(cr, x, y, 8, 0, 2 * kPi);
  cairo_fill(cr);
  cairo_pattern_destroy(head);
  cairo_set_source_rgba(cr, 0, 0, 0, 0.6);
  cairo_set_line_width(cr, 1.6);
  cairo_move_to(cr, x - 5, y - 2);
  cairo_line_to(cr, x + 5, y + 2);
  cairo_stroke(cr);
}

void drawHeader(Printer& p) {
  // The header text goes through drawText, not print, so it is not recorded in the manifest.
  cairo_t* cr = p.cr();
  // Three bars, one per section, as the instrument's mark.
  const Color bars[3] = {kSyntheAccent, kBrassAccent, kStringsAccent};
  for (int i = 0; i < 3; ++i) {
    setColor(cr, withAlpha(bars[i], 0.9));
    // Bars start at x 76, 86 and 96 and at y 58, 66 and 74, with heights 50, 42 and 34, so all
    // three end at y 108, the brand word's baseline.
    roundedRect(cr, 76 + i * 10, 58 + i * 8, 5, 50 - i * 8, 2.5);
    cairo_fill(cr);
  }
  TextStyle brand{Face::Light, 62, 17, rgb(0xf1ede3)};
  const Box word = drawText(cr, p.fonts(), brand, "HALVORA", 124, 108, Align::Left);
  TextStyle sub{Face::CondensedRegular, 15, 6.5, kDim};
  // The subtitle aligns 3 units right of the brand word's measured left edge.
  drawText(cr, p.fonts(), sub, "POLYPHONIC ENSEMBLE SYNTHESIZER", word.left + 3, 140, Align::Left);
  TextStyle maker{Face::Medium, 15, 7, kDim};
  drawText(cr, p.fonts(), maker, "QUILLMERE", 1896, 140, Align::Right);
  // Rule under the header.
  cairo_set_line_width(cr, 1);
  cairo_set_source_rgba(cr, 0, 0, 0, 0.45);
  // The 1-wide dark rule sits on a half unit so it covers a single row at scale 1; the faint light
  // line under it makes the rule look cut in.
  cairo_move_to(cr, 40, 159.5);
  cairo_line_to(cr, W - 40, 159.5);
  cairo_stroke(cr);
  cairo_set_source_rgba(cr, 1, 1, 1, 0.06);
  cairo_move_to(cr, 40, 161);
  cairo_line_to(cr, W - 40, 161);
  cairo_stroke(cr);
  drawScrew(cr, 34, 34);
  drawScrew(cr, W - 34, 34);
  drawScrew(cr, 34, H - 34);
  drawScrew(cr, W - 34, H - 34);
}

struct Plate {
  std::vector<Point> outline;
  const char* title; // null: a plate without a title
  Color accent;
  // White fill alpha; the untitled console plate uses 0 and is darkened separately in drawPlates.
  double lift;
};

// Upper band: keyboard, flanger, Synthe; the strip at 608 below it with
// vibrato, sends, Synthe's output, the program console, stereo and detune.
// Lower band: performance controls, Brass, Strings, mix.
const std::vector<Plate>& plates() {
  // Built once on first call. Order matters: drawPlates paints in this order, and labelRoom uses
  // the first plate whose bounding box holds a point.
  static const std::vector<Plate> list = {
      {rectPoints(64, 172, 368, 516), "KEYBOARD", kNeutralAccent, 0.03},
      {rectPoints(64, 528, 368, 736), "VIBRATO", kNeutralAccent, 0.03},
      {rectPoints(376, 172, 616, 736), "FLANGER", kFlangerAccent, 0.03},
      {{{628, 172}, {1902, 172}, {1902, 516}, {820, 516}, {820, 736}, {628, 736}},
       "SYNTHE",
       kSyntheAccent,
       0.034},
      {rectPoints(832, 588, 1480, 758), nullptr, kNeutralAccent, 0.0},
      {rectPoints(1490, 528, 1902, 736), nullptr, kNeutralAccent, 0.03},
      {rectPoints(64, 766, 368, 1342), "PERFORMANCE", kNeutralAccent, 0.03},
      {rectPoints(376, 766, 866, 1342), "BRASS", kBrassAccent, 0.03},
      {rectPoints(878, 766, 1504, 1342), "STRINGS", kStringsAccent, 0.03},
      {rectPoints(1516, 766, 1902, 1342), "MIX", kNeutralAccent, 0.03},
  };
  return list;
}

double labelRoom(double cx, double cy, double wanted) {
  // Uses each plate's bounding box, not its outline. A knob at cx 700 on a plate whose left edge
  // is 628 gets 2 × (700 − 628 − 6) = 132, so the wanted 118 stands; at cx 680 it gets 92. A point
  // outside every plate gets the wanted width.
  for (const Plate& plate : plates()) {
    double left = 1e9, right = -1e9, top = 1e9, bottom = -1e9;
    for (const Point& pt : plate.outline) {
      left = std::min(left, pt.x);
      right = std::max(right, pt.x);
      top = std::min(top, pt.y);
      bottom = std::max(bottom, pt.y);
    }
    if (cx < left || cx > right || cy < top || cy > bottom) continue;
    return std::min(wanted, 2 * std::min(cx - left - 6, right - 6 - cx));
  }
  return wanted;
}

// drawPlates picks a title baseline by the plate's top: tops 172, 528 and 766 give 198, 556 and
// 792.
constexpr double kUpperTitle = 198;
constexpr double kUpperSubTitle = 230;
constexpr double kLowerTitle = 792;
constexpr double kLowerSubTitle = 828;
constexpr double kStripSubTitle = 556;

void drawPlates(Printer& p) {
  cairo_t* cr = p.cr();
  for (const Plate& plate : plates()) {
    drawPlate(cr, plate.outline, plate.lift);
    if (!plate.title) continue;
    const double top = plate.outline[0].y;
    // The rightmost outline x, where the title rule stops 16 units short.
    const double right =
        std::max_element(plate.outline.begin(), plate.outline.end(), [](Point a, Point b) {
          return a.x < b.x;
        })->x;
    // The untitled console plate, with top 588, never reaches this line.
    const double baseline = top < 300 ? kUpperTitle : top < 600 ? kStripSubTitle : kLowerTitle;
    drawTitle(p, plate.title, plate.outline[0].x + 16, baseline, right - 16, plate.accent);
  }

  // The program console: a darker inset.
  roundedPolygon(cr, rectPoints(832, 588, 1480, 758), 10);
  cairo_set_source_rgba(cr, 0, 0, 0, 0.22);
  cairo_fill(cr);

  // Synthe's inner groups: the VCF's rows interlock with the VCA's, whose
  // envelope sits under the filter's.
  const double top = 214, bottom = 508, split = 372;
  const std::vector<Point> vco = rectPoints(634, top, 1002, bottom);
  const std::vector<Point> vcf = {{1010, top},       {1758, top},    {1758, split - 4},
                                  {1252, split - 4}, {1252, bottom}, {1010, bottom}};
  const std::vector<Point> vca = {{1766, top},    {1894, top},       {1894, bottom},
                                  {1260, bottom}, {1260, split + 4}, {1766, split + 4}};
  for (const auto* outline : {&vco, &vcf, &vca}) {
    roundedPolygon(cr, *outline, 8);
    cairo_set_source_rgba(cr, 1, 1, 1, 0.018);
    cairo_fill_preserve(cr);
    cairo_set_source_rgba(cr, 1, 1, 1, 0.06);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
  }
  drawSubTitle(p, "VCO 1", 648, 840, kUpperSubTitle, kSyntheAccent);
  drawSubTitle(p, "VCO 2", 904, 988, kUpperSubTitle, kSyntheAccent);
  drawSubTitle(p, "VCF", 1024, 1744, kUpperSubTitle, kSyntheAccent);
  drawSubTitle(p, "VCA", 1780, 1880, kUpperSubTitle, kSyntheAccent);
  // The VCA envelope's own tag, upright at the left end of its row.
  TextStyle tag = kSubTitleStyle;
  tag.color = withAlpha(kSyntheAccent, 0.85);
  tag.size = 13;
  tag.tracking = 2.5;
  cairo_save(cr);
  // Rotating by −90° makes the text read bottom to top, with its capitals extending left from the
  // rotated baseline. The baseline is placed at 1266 + cap height, so the glyphs fill x 1266 to
  // that line, centred on the lower row.
  cairo_translate(cr, 1266 + capHeight(tag), (split + bottom) / 2);
  cairo_rotate(cr, -kPi / 2);
  const Box upright = drawText(cr, p.fonts(), tag, "VCA", 0, 0, Align::Center);
  cairo_restore(cr);
  // drawText's box is in rotated coordinates, so the upright box is rebuilt by hand, using the
  // text width as its vertical extent.
  p.record(Printed::Kind::Title, 0, 0, "VCA",
           {1266, (split + bottom) / 2 - upright.width() / 2, 1266 + capHeight(tag),
            (split + bottom) / 2 + upright.width() / 2});

  drawSubTitle(p, "SEND", 392, 600, kStripSubTitle, kFlangerAccent);
  drawSubTitle(p, "STEREO", 1500, 1620, kStripSubTitle, kNeutralAccent);
  drawSubTitle(p, "DETUNE", 1664, 1872, kStripSubTitle, kNeutralAccent);
  drawSubTitle(p, "MOD WHEEL", 96, 352, kLowerSubTitle, kNeutralAccent);
  drawSubTitle(p, "SYNTHE", 1536, 1616, kLowerSubTitle, kSyntheAccent);
  drawSubTitle(p, "BRASS", 1664, 1744, kLowerSubTitle, kBrassAccent);
  drawSubTitle(p, "STRINGS", 1792, 1872, kLowerSubTitle, kStringsAccent);
  drawSubTitle(p, "POLYPHONY", 96, 352, 1172, kNeutralAccent);
  drawSubTitle(p, "FEET", 584, 696, 1172, kBrassAccent);
  drawSubTitle(p, "FEET", 1096, 1272, 1172, kStringsAccent);
  drawSubTitle(p, "EFFECTS", 1312, 1488, 1172, kStringsAccent);

  // The total volume stands apart from the Strings column above it.
  roundedPolygon(cr, rectPoints(1772, 1164, 1892, 1332), 8);
  cairo_set_source_rgba(cr, 1, 1, 1, 0.03);
  cairo_fill_preserve(cr);
  cairo_set_source_rgba(cr, 1, 1, 1, 0.08);
  cairo_stroke(cr);
}

// Labels of the controls that name something other than a parameter.
constexpr TextStyle kConsoleStyle{Face::CondensedBold, 15, 3.0, kLabel};

// Range-switch labels start right of the tune knob's scale.
constexpr double kRangeLabelLeft = 200;

void printRangeSwitch(Printer& p, int number, const ControlRow& row, bool first) {
  const FrameSize size = frameSize(row.image);
  const double cy = row.y + size.height / 2.0;
  // One size for the three labels, the one the longest fits at.
  TextStyle style = kLabelStyle;
  // Every call scans the whole table for the smallest fitted size and tracking among all range
  // switches, so the three labels match. The room runs from x 200 to 8 units left of this switch.
  for (const ControlRow& other : editor::controlTable()) {
    if (other.kind != ControlKind::RangeSwitch) continue;
    const TextStyle fitted =
        p.fit(kLabelStyle, paramLabel(other.param).line1, row.x - 8 - kRangeLabelLeft);
    style.size = std::min(style.size, fitted.size);
    style.tracking = std::min(style.tracking, fitted.tracking);
  }
  p.print(Printed::Kind::Label, number, 0, paramLabel(row.param).line1, row.x - 8,
          cy + capHeight(style) / 2, Align::Right, style);
  // Only the first range switch, which drawControls flags once, prints the position names; this
  // needs at least three names.
  if (!first) return;
  // The positions, once over the column of three: the outer two flush with
  // the switch's ends, the middle one raised between them.
  const std::vector<std::string> names = positionNames(row.param);
  const double mid = row.x + size.width / 2.0;
  p.print(Printed::Kind::Position, number, 0, names[0], row.x, row.y - 7, Align::Left, kNameStyle);
  p.print(Printed::Kind::Position, number, 2, names[2], row.x + size.width, row.y - 7, Align::Right,
          kNameStyle);
  p.print(Printed::Kind::Position, number, 1, names[1], mid, row.y - 23, Align::Center, kNameStyle);
  cairo_t* cr = p.cr();
  setColor(cr, kTick);
  cairo_set_line_width(cr, 1.2);
  // A short tick from 19 to 4 units above the frame points from the raised middle name down to the
  // switch.
  cairo_move_to(cr, mid, row.y - 19);
  cairo_line_to(cr, mid, row.y - 4);
  cairo_stroke(cr);
}

void drawControls(Printer& p) {
  cairo_t* cr = p.cr();
  // Row i becomes control number i + 1, matching the manifest's numbering.
  const auto table = editor::controlTable();
  bool firstRange = true;
  for (size_t i = 0; i < table.size(); ++i) {
    const ControlRow& row = table[i];
    const int number = static_cast<int>(i) + 1;
    // Rows without an image get a zero FrameSize.
    const FrameSize size = row.image ? frameSize(row.image) : FrameSize{};
    switch (row.kind) {
    case ControlKind::Knob:
      // A gearing of exactly 1.0 marks a stepped knob, drawn as a rotary switch with named
      // positions; any other gearing gets a continuous scale.
      if (row.gearing == 1.0)
        printRotarySwitch(p, number, row);
      else
        printContinuousKnob(p, number, row);
      break;
    case ControlKind::Switch:
      printToggle(p, number, row);
      break;
    case ControlKind::PushButton:
      printPush(p, number, row, row.y - 10);
      break;
    case ControlKind::RangeSwitch:
      printRangeSwitch(p, number, row, firstRange);
      firstRange = false;
      break;
    case ControlKind::KeyControl: {
      const editor::Rect& a = row.area;
      // The glass extends 4 units beyond the area horizontally and 3 vertically; the label is
      // right-aligned 12 units left of it and centred on its height.
      drawGlass(cr, {a.left - 4.0, a.top - 3.0, a.right + 4.0, a.bottom + 3.0}, 4);
      p.print(Printed::Kind::Label, number, 0, paramLabel(row.param).line1, a.left - 12,
              (a.top + a.bottom) / 2.0 + capHeight(kLabelStyle) / 2, Align::Right, kLabelStyle);
      break;
    }
    case ControlKind::PresetMenu: {
      const editor::Rect& n = row.area;
      const editor::Rect& m = row.secondArea;
      drawGlass(cr, {n.left - 4.0, n.top - 8.0, n.right + 4.0, n.bottom + 8.0}, 5);
      // Both glass panels take their height from the first area, so they line up; the second spans
      // the second area horizontally.
      drawGlass(cr, {m.left - 6.0, n.top - 8.0, m.right + 8.0, n.bottom + 8.0}, 5);
      break;
    }
    case ControlKind::ProgramButton:
      break;
    case ControlKind::OptionMenu: {
      const editor::Rect& a = row.area;
      // The button draws its own text and returns its box, which is then recorded as the label.
      const Box text = drawFlatButton(
          cr, p.fonts(), {double(a.left), double(a.top), double(a.right), double(a.bottom)},
          "OPTIONS", false, false);
      p.record(Printed::Kind::Label, number, 0, "OPTIONS", text);
      break;
    }
    case ControlKind::MidiLearn:
      p.print(Printed::Kind::Label, number, 0, "MIDI", row.x + size.width / 2.0, 736, Align::Center,
              kConsoleStyle);
      break;
    case ControlKind::VoiceDisplay: {
      // The glass covers 288 units across (9 × 32) and 34 units down, from 5 above the row to 29
      // below its top.
      const double cells = 9 * 32;
      drawGlass(cr, {row.x - 5.0, row.y - 5.0, row.x + cells + 5, row.y + 29.0}, 5);
      TextStyle style = kConsoleStyle;
      style.color = kDim;
      style.size = 13;
      p.print(Printed::Kind::Label, number, 0, "VOICE SCHEDULE", row.x - 16, row.y + 17,
              Align::Right, style);
      break;
    }
    case ControlKind::Indicator:
      // Only indicators whose image is this LED get a socket; any other indicator is labelled
      // VOICES at a fixed baseline.
      if (std::string_view(row.image) == "led.png") {
        drawLedSocket(cr, row.x + size.width / 2.0, row.y + size.height / 2.0);
      } else {
        p.print(Printed::Kind::Label, number, 0, "VOICES", row.x + size.width / 2.0, 1206,
                Align::Center, kLabelStyle);
      }
      break;
    case ControlKind::TextLabel:
    case ControlKind::Compare: // the button writes its own name
      break;
    }
  }

  // The program strip's own heading names the display and its two buttons.
  const Box program =
      p.print(Printed::Kind::Label, 1, 0, "PROGRAM", 866, 612, Align::Left, kConsoleStyle);
  for (int number : {2, 3}) p.record(Printed::Kind::Label, number, 0, "PROGRAM", program);
}

// Each detune LED is named by the label of the knob it shows the state of.
void nameLeds(Manifest* manifest) {
  // With no manifest there are no labels to copy, so nothing is done.
  if (!manifest) return;
  const auto table = editor::controlTable();
  std::vector<Printed> added;
  for (size_t i = 0; i < table.size(); ++i) {
    const ControlRow& row = table[i];
    // The trident-mode indicator is skipped. Any other indicator takes copies of every Label
    // record of each knob whose parameter it indicates; an indicator with no such knob gets none.
    if (row.kind != ControlKind::Indicator || row.indicates == kTridentMode) continue;
    for (size_t k = 0; k < table.size(); ++k) {
      if (table[k].kind != ControlKind::Knob || table[k].param != row.indicates) continue;
      for (const Printed& printed : manifest->printed) {
        if (printed.kind != Printed::Kind::Label || printed.control != int(k) + 1) continue;
        Printed copy = printed;
        copy.control = static_cast<int>(i) + 1;
        added.push_back(copy);
      }
    }
  }
  // Copies are gathered aside and appended once, because pushing into manifest->printed while
  // looping over it could invalidate the loop's iterators.
  manifest->printed.insert(manifest->printed.end(), added.begin(), added.end());
}

} // namespace

void drawPanel(cairo_t* cr, int scale, const Fonts& fonts, Manifest* manifest) {
  Printer p(cr, fonts, manifest);
  // The base must come first: its grain rewrites every pixel of the target, which would wipe
  // anything painted before it.
  drawBase(cr, scale);
  drawHeader(p);
  drawPlates(p);
  drawControls(p);
  nameLeds(manifest);
}

Surface renderPanel(int scale, const Fonts& fonts, Manifest* manifest) {
  // The panel is built at W × H with the given scale; drawPanel draws into it and the surface is
  // handed back to the caller.
  Surface surface = makeSurface(W, H, scale, true);
  Context cr = makeContext(surface.get(), scale);
  drawPanel(cr.get(), scale, fonts, manifest);
  return surface;
}

} // namespace panel_art
