// What the panel art printed where: every label, switch-position name, scale
// number and section title on the background, and the frame of every strip,
// in panel units. The art tool writes it beside its build outputs; the tests
// read it and hold it against the control table.
//
// One record per line, fields separated by tabs:
//   frame     image  frames  width  height  disc|rect  left top right bottom
//   label     control  text  left top right bottom
//   position  control  index  text  left top right bottom
//   scale     control  text  left top right bottom
//   title     text  left top right bottom
// Controls are numbered from 1 as in the control table.
#pragma once

#include "panel_art/canvas.h"
#include "panel_art/geometry.h"

#include <string>
#include <string_view>
#include <vector>

namespace panel_art {

struct Printed {
  enum class Kind { Label, Position, Scale, Title };
  Kind kind;
  int control = 0; // 0 for titles
  int index = 0;   // position names: the value they stand for
  std::string text;
  Box box;
};

struct FrameRecord {
  std::string image;
  int frames = 0;
  FrameSize size;
  Solid solid;
};

struct Manifest {
  std::vector<FrameRecord> frames;
  std::vector<Printed> printed;

  std::string write() const;
  // Empty error on success; otherwise the line and what is wrong with it.
  static Manifest read(std::string_view text, std::string& error);
};

} // namespace panel_art
