// A left/right pair: what the sections and the flanger hand on per sample.
// The ensemble and the flanger's delay write theirs in place through a
// pointer; the chains return one.
#pragma once

struct Stereo {
  double left = 0.0;
  double right = 0.0;

  Stereo& operator+=(const Stereo& other) {
    left += other.left;
    right += other.right;
    return *this;
  }
};
