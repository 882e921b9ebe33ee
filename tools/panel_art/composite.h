// A picture of the whole editor: the background with every control's frame
// for a set of parameter values at its place, and the texts the editor's
// text controls draw, as the editor shows it at 100 %.
#pragma once

#include "core/param_ids.h"
#include "panel_art/canvas.h"

#include <array>
#include <functional>
#include <string>

namespace panel_art {

struct EditorState {
  std::array<double, kNumParams> values{}; // real parameter values
  int program = 0;
  std::string programName;
};

// The parameters' defaults, on program 0 named "Init".
EditorState defaultState();

// The 0-based frame a control of `frames` frames shows for a parameter's real
// value, as the editor picks it.
int frameFor(int param, double value, int frames);

// strip(name) gives the 1x strip of an image. back is the 1x background.
Surface composeEditor(cairo_surface_t* back,
                      const std::function<cairo_surface_t*(const std::string&)>& strip,
                      const Fonts& fonts, const EditorState& state);

// The picture at a fraction of its size, filtered.
Surface scaled(cairo_surface_t* source, double factor);

} // namespace panel_art
