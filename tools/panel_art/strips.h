// The control strips: knobs, rotary switches, toggles, segment switches,
// push buttons, program buttons, the polyphony display and the LED, each a
// vertical strip of frames drawn from vectors at 1x or 2x.
#pragma once

#include "panel_art/canvas.h"

#include <string>

namespace panel_art {

// The strip of a named image at the scale; null for names the editor does not
// load.
Surface drawStrip(const std::string& image, int frames, int scale, const Fonts& fonts);

// Parts the background shares with the strips, drawn in logical units.
// A flat dark button with a word on it, as the option button and the MIDI
// learn switch are.
// Returns the box of the word.
Box drawFlatButton(cairo_t* cr, const Fonts& fonts, Box box, const char* text, bool lit,
                   bool pressed);
// A recessed dark glass window for displays.
void drawGlass(cairo_t* cr, Box box, double radius);
// The socket of an LED with its dome unlit, centred on (x, y).
void drawLedSocket(cairo_t* cr, double x, double y);

} // namespace panel_art
