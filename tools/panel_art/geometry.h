// The sizes the panel art gives each strip's frame, in panel units, and the
// geometry the strips and the printed scales share. The frames sit on the
// layout's grid: knobs 80 wide at a pitch of 128 across and 144 down, push
// buttons 48 wide at a pitch of 64, so labels fit between them.
#pragma once

#include <string_view>

namespace panel_art {

struct FrameSize {
  int width = 0;
  int height = 0;
};

// What a frame paints opaquely, relative to the frame's top-left corner: a
// disc for round controls, else a rectangle. Labels may run into a frame's
// transparent corners but never into this.
struct Solid {
  bool disc = false;
  double left = 0, top = 0, right = 0, bottom = 0; // rectangle, or the disc's bounds
};

// Zero size for names the editor does not load.
FrameSize frameSize(std::string_view image);
Solid solidPart(std::string_view image);

inline constexpr int kKnobSize = 80;
inline constexpr double kKnobCenter = kKnobSize / 2.0;
// A knob turns its indicator through 300 degrees, -150 at the minimum to +150
// at the maximum, measured clockwise from straight up.
inline constexpr double kKnobSweep = 300.0;
inline constexpr double kKnobStart = -150.0;
// Rotary switches step 45 degrees per position, centred on straight up.
inline constexpr double kSwitchStep = 45.0;

// Radii shared by the strips and the printed scales.
inline constexpr double kKnobSkirtRadius = 30.0;
inline constexpr double kScaleInner = 33.5;
inline constexpr double kScaleOuter = 38.0;
inline constexpr double kScaleMajorOuter = 40.0;
inline constexpr double kScaleNumberRadius = 49.0;
inline constexpr double kSwitchNameRadius = 52.0;

// Degrees clockwise from straight up of frame `frame` (0-based) of a strip
// of `frames` frames drawn as a knob.
double knobAngle(int frame, int frames);
double switchAngle(int position, int positions);

} // namespace panel_art
