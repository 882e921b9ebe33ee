/*
 * Builds a 1x picture of the editor: it paints the background, then walks the editor's control
 * table in order, drawing the text controls' strings and copying each image control's current
 * frame out of its 1x strip. The frame follows the parameter's real value mapped into 0..1, with
 * any power curve undone, so it matches the frame the editor picks. The caller supplies the strip
 * lookup, which must return a surface for every image name a row can ask for, including the lit
 * images of push buttons. scaled resizes the finished picture with a smoothing filter.
 */
#include "panel_art/composite.h"

#include "core/note_name.h"
#include "core/parameter_table.h"
#include "editor/control_table.h"
#include "panel_art/geometry.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace panel_art {
namespace {

using editor::ControlKind;
using editor::ControlRow;

// Maps a real value into 0..1 by the parameter's range, clamped, then undoes a Double parameter's
// power curve by raising to 1/power. Example: min 0, max 100, power 2, value 25 gives x = 0.25 and
// a result of 0.5.
double normalized(int param, double value) {
  const ParamSpec& p = parameterTable()[param];
  const double x = std::clamp((value - p.min) / (p.max - p.min), 0.0, 1.0);
  if (p.kind == ParamKind::Double && p.power != 1.0) return std::pow(x, 1.0 / p.power);
  return x;
}

// The strip stacks its frames vertically, so shifting the source up by frame * height brings that
// frame to (x, y). Example: height 80, frame 3 places the strip at y - 240. The clip keeps
// neighbouring frames out, and save/restore drops the clip afterwards.
void blitFrame(cairo_t* cr, cairo_surface_t* strip, int frame, int x, int y, int width,
               int height) {
  cairo_save(cr);
  cairo_rectangle(cr, x, y, width, height);
  cairo_clip(cr);
  cairo_set_source_surface(cr, strip, x, y - frame * height);
  cairo_paint(cr);
  cairo_restore(cr);
}

// Text centred vertically in an area, as the editor's text controls draw it.
void areaText(cairo_t* cr, const Fonts& fonts, const editor::Rect& area, const std::string& text,
              double size, double alpha, Align align) {
  const TextStyle style{Face::Regular, size, 0, {1, 1, 1, alpha}};
  const double x = align == Align::Right    ? area.right
                   : align == Align::Center ? (area.left + area.right) / 2.0
                                            : area.left;
  // A baseline half a cap height below the area's middle centres the capital letters vertically in
  // the area.
  drawText(cr, fonts, style, text, x, (area.top + area.bottom) / 2.0 + capHeight(style) / 2, align);
}

} // namespace

EditorState defaultState() {
  EditorState state;
  for (int i = 0; i < kNumParams; ++i) state.values[i] = parameterTable()[i].defaultValue;
  state.programName = "Init";
  return state;
}

int frameFor(int param, double value, int frames) {
  // With fewer than two frames there is nothing to choose between, and frames - 1 would be zero or
  // negative.
  if (frames < 2) return 0;
  // Rounds to the nearest frame. Example: 64 frames at normalized 0.5 gives 63 * 0.5 + 0.5 = 32.
  const int frame = static_cast<int>((frames - 1) * normalized(param, value) + 0.5);
  return std::clamp(frame, 0, frames - 1);
}

Surface composeEditor(cairo_surface_t* back,
                      const std::function<cairo_surface_t*(const std::string&)>& strip,
                      const Fonts& fonts, const EditorState& state) {
  // Opaque, at 1x and the panel's full size. The background is painted first, and every control
  // then lands on top of it.
  Surface surface = makeSurface(editor::kPanelWidth, editor::kPanelHeight, 1, true);
  Context owner = makeContext(surface.get(), 1);
  cairo_t* cr = owner.get();
  cairo_set_source_surface(cr, back, 0, 0);
  cairo_paint(cr);

  const auto& v = state.values;
  const auto table = editor::controlTable();
  // Rows paint in table order, so a later row covers an earlier one wherever they overlap.
  for (const ControlRow& row : table) {
    // Rows without an image are the text controls; they draw text here and never reach the frame
    // copy below.
    if (!row.image) {
      switch (row.kind) {
      case ControlKind::PresetMenu: {
        char number[16];
        // The program number is zero-padded to two digits, so program 7 shows as "07".
        std::snprintf(number, sizeof number, "%02d", state.program);
        areaText(cr, fonts, row.area, number, 32, 160 / 255.0, Align::Center);
        areaText(cr, fonts, row.secondArea, state.programName.substr(0, 32), 32, 160 / 255.0,
                 Align::Center);
        break;
      }
      case ControlKind::KeyControl:
        // The key's value is truncated to an int before it is turned into a note name.
        areaText(cr, fonts, row.area, notes::noteName(static_cast<int>(v[row.param])), 24,
                 192 / 255.0, Align::Center);
        break;
      case ControlKind::TextLabel:
        areaText(cr, fonts, row.area, row.text, 24, 128 / 255.0, Align::Right);
        break;
      default: // the option menu draws nothing; the voice display starts hidden
        break;
      }
      continue;
    }
    const std::string name = row.image;
    // frameSize gives a zero size for a name it does not know, and copying at zero size paints
    // nothing.
    const FrameSize size = frameSize(name);
    const int frames = editor::framesOf(name);
    int frame = 0;
    std::string image = name;
    switch (row.kind) {
    case ControlKind::Knob:
    case ControlKind::Switch:
    case ControlKind::RangeSwitch:
      frame = frameFor(row.param, v[row.param], frames);
      break;
    case ControlKind::PushButton:
      // A lit push button swaps to its on image and keeps frame 0.
      if (editor::pushButtonLit(row, v[row.param])) image = row.onImage;
      break;
    case ControlKind::Indicator:
      if (row.indicates == kTridentMode) {
        // Frame 0 is shown when the mode value is 0.5 or more, frame 1 otherwise.
        frame = v[kTridentMode] >= 0.5 ? 0 : 1; // 8 voices in Trident mode, else 64
      } else if (v[row.indicates] == 0.0) {
        continue; // an LED is hidden while its detune is zero
      }
      break;
    default:
      break;
    }
    blitFrame(cr, strip(image), frame, row.x, row.y, size.width, size.height);
  }
  return surface;
}

Surface scaled(cairo_surface_t* source, double factor) {
  // Each side is rounded to the nearest pixel, so a 1001-wide picture at 0.5 becomes 501 wide.
  // RGB24 has no alpha, so the result is opaque.
  const int width = static_cast<int>(std::lround(cairo_image_surface_get_width(source) * factor));
  const int height = static_cast<int>(std::lround(cairo_image_surface_get_height(source) * factor));
  Surface out(cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height));
  cairo_t* cr = cairo_create(out.get());
  cairo_scale(cr, factor, factor);
  cairo_set_source_surface(cr, source, 0, 0);
  // The filter is set on the pattern that cairo_set_source_surface has just created, which is why
  // it has to follow that call.
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
  cairo_paint(cr);
  cairo_destroy(cr);
  return out;
}

} // namespace panel_art
