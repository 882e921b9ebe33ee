#include "render/score.h"

#include <algorithm>

namespace render {

void Score::sort() {
  std::stable_sort(events.begin(), events.end(),
                   [](const Event& a, const Event& b) { return a.seconds < b.seconds; });
}

int Score::parameterSlot(const std::string& title) {
  const auto found = std::find(parameterTitles.begin(), parameterTitles.end(), title);
  if (found != parameterTitles.end()) return static_cast<int>(found - parameterTitles.begin());
  parameterTitles.push_back(title);
  return static_cast<int>(parameterTitles.size()) - 1;
}

// The plug-in multiplies by 127 and truncates; aiming at the middle of each
// step survives the float velocity of note events.
double velocityFromMidi(int velocity) {
  if (velocity >= 127) return 1.0;
  if (velocity <= 0) return 0.0;
  return (velocity + 0.5) / 127.0;
}

double controllerFromMidi(int value) {
  return velocityFromMidi(value);
}

// The plug-in computes trunc((v * 2 - 1) * 8192) + 8192; half a step away
// from the centre keeps the truncation on the intended value.
double pitchBendFromMidi(int value14) {
  const int k = std::clamp(value14, 0, 16383) - 8192;
  if (k == 0) return 0.5;
  const double x = (k > 0 ? k + 0.5 : k - 0.5) / 8192.0;
  return std::clamp((1.0 + x) / 2.0, 0.0, 1.0);
}

} // namespace render
