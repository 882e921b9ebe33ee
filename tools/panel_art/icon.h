// The application icon of the standalone player: one of the panel's knobs
// on the panel's dark face with the logo's three bars, so the desktop's menu
// shows the same instrument the window does.
#pragma once

#include "panel_art/canvas.h"

namespace panel_art {

inline constexpr int kIconSize = 256;

// A square ARGB icon of kIconSize pixels.
Surface drawIcon(const Fonts& fonts);

} // namespace panel_art
