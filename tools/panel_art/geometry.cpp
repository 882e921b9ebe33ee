/*
 * Finds each strip image's frame size and opaque part by matching name prefixes against a fixed
 * table, and turns a knob frame or a switch position into an angle in degrees clockwise from
 * straight up.
 */
#include "panel_art/geometry.h"

#include <string>

namespace panel_art {
namespace {

struct Entry {
  std::string_view prefix;
  FrameSize size;
  Solid solid;
};

// 40 - 33 = 7, so a knob's solid disc spans 7..73 inside its 80-unit frame: a radius of 33 about
// the centre.
constexpr double kKnobSolid = kKnobCenter - 33.0;

// Matched by prefix: "halknob" covers both colours, "button_" all eight
// push-button images.
constexpr Entry kEntries[] = {
    {"halknob",
     {kKnobSize, kKnobSize},
     {true, kKnobSolid, kKnobSolid, 80 - kKnobSolid, 80 - kKnobSolid}},
    {"hal3switch", {kKnobSize, kKnobSize}, {true, 4, 4, 76, 76}},
    {"hal4switch", {kKnobSize, kKnobSize}, {true, 4, 4, 76, 76}},
    {"hal5switch", {kKnobSize, kKnobSize}, {true, 4, 4, 76, 76}},
    {"halswitch2", {32, 64}, {false, 2, 0, 30, 64}},
    {"halswitch3_h", {100, 36}, {false, 0, 0, 100, 36}},
    {"button_", {48, 64}, {false, 3, 4, 45, 62}},
    {"prev", {44, 40}, {false, 1, 1, 43, 39}},
    {"next", {44, 40}, {false, 1, 1, 43, 39}},
    {"learn", {96, 40}, {false, 0, 0, 96, 40}},
    {"unlearn", {96, 40}, {false, 0, 0, 96, 40}},
    {"halpoly", {80, 40}, {false, 0, 0, 80, 40}},
    {"led", {16, 16}, {true, 1, 1, 15, 15}},
};

const Entry* find(std::string_view image) {
  // The first entry whose prefix matches wins, so a prefix that extends another must be listed
  // before it.
  for (const Entry& e : kEntries)
    if (image.substr(0, e.prefix.size()) == e.prefix) return &e;
  return nullptr;
}

} // namespace

FrameSize frameSize(std::string_view image) {
  const Entry* e = find(image);
  // An unknown name gets a zero size, which main treats as an image with no drawing.
  return e ? e->size : FrameSize{};
}

Solid solidPart(std::string_view image) {
  const Entry* e = find(image);
  return e ? e->solid : Solid{};
}

double knobAngle(int frame, int frames) {
  if (frames < 2) return 0.0;
  // Example: with 5 frames, frame 2 gives -150 + 300 * 2 / 4 = 0, straight up.
  return kKnobStart + kKnobSweep * frame / (frames - 1);
}

double switchAngle(int position, int positions) {
  // Positions are centred on straight up. With 3 positions they sit at -45, 0 and 45; with 4 they
  // sit at -67.5, -22.5, 22.5 and 67.5.
  return kSwitchStep * (position - (positions - 1) / 2.0);
}

} // namespace panel_art
