// The background panel ("back.jpg"): sections on their plates with titles,
// and beside every control of the control table its label, its scale or the
// names of its positions, and the parts of the panel no control draws (the
// option button, display windows, LED sockets).
#pragma once

#include "panel_art/canvas.h"
#include "panel_art/manifest.h"

namespace panel_art {

// Draws the whole panel in panel units on cr (the caller sets the scale);
// records what it prints in manifest when one is given.
void drawPanel(cairo_t* cr, int scale, const Fonts& fonts, Manifest* manifest);

// The panel as an opaque surface at the scale.
Surface renderPanel(int scale, const Fonts& fonts, Manifest* manifest);

} // namespace panel_art
