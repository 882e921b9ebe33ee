#include "editor/placeholder_layout.h"

#include <cmath>
#include <memory>

#include "graphics/Graphics.h"
#include "graphics/IControls.h"

namespace {
// The panel's design space, in logical units.
constexpr float kPanelWidth = 1976.f;
constexpr float kPanelHeight = 1392.f;
constexpr const char* kFont = "Roboto-Regular.ttf";
} // namespace

void layoutPlaceholderPanel(qm::gfx::Graphics& g, float guiScale) {
  using namespace qm::gfx;
  g.LoadFont(kFont, kFont);
  g.EnableMouseOver(true);
  g.AttachBackground("back.jpg");
  g.SetScaleConstraints(0.25f, 2.f);
  const float s = guiScale > 0.f ? guiScale : 0.5f;
  // The logical size is clamped to the panel, so every scale up to 1 shows
  // all of it at that scale.
  g.Resize(static_cast<int>(std::ceil(kPanelWidth / s)),
           static_cast<int>(std::ceil(kPanelHeight / s)), s, true);
  g.AttachControl(std::make_unique<ITextControl>(IRECT(1768.f, 80.f, 1896.f, 104.f), "v.1.1.3",
                                                 IText(22.f, IColor(255, 220, 220, 220), kFont)));
}
