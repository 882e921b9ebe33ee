// A stand-in for the panel's layout until the instrument's controls arrive:
// the background picture and the version label, sized by the GUI scale as
// the full panel will be.
#pragma once

namespace qm::gfx {
class Graphics;
}

void layoutPlaceholderPanel(qm::gfx::Graphics& graphics, float guiScale);
