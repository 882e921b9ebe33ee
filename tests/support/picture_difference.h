// How far two pictures of the same size are apart, for tests that compare a
// rendering with a stored reference. Pixels differing by more than kLoud in
// any channel count as clearly different: anti-aliasing moves a few edge
// pixels a little, a wrong frame, position or colour moves many a lot.
#pragma once

#include <cairo.h>

#include <algorithm>
#include <cstdlib>

namespace test_support {

struct PictureDifference {
  int pixels = 0;  // pixels differing clearly
  double mean = 0; // mean absolute difference per channel
};

// Both surfaces ARGB32 of the same size.
inline PictureDifference comparePictures(cairo_surface_t* a, cairo_surface_t* b) {
  constexpr int kLoud = 48;
  PictureDifference d;
  const int w = cairo_image_surface_get_width(a), h = cairo_image_surface_get_height(a);
  cairo_surface_flush(a);
  cairo_surface_flush(b);
  const unsigned char* pa = cairo_image_surface_get_data(a);
  const unsigned char* pb = cairo_image_surface_get_data(b);
  const int sa = cairo_image_surface_get_stride(a), sb = cairo_image_surface_get_stride(b);
  double total = 0;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      int loudest = 0;
      for (int c = 0; c < 4; ++c) {
        const int diff = std::abs(pa[y * sa + x * 4 + c] - pb[y * sb + x * 4 + c]);
        loudest = std::max(loudest, diff);
        total += diff;
      }
      if (loudest > kLoud) ++d.pixels;
    }
  }
  d.mean = w > 0 && h > 0 ? total / (4.0 * w * h) : 0.0;
  return d;
}

} // namespace test_support
