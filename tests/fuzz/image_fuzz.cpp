// Arbitrary bytes as an image resource (PNG or JPEG): refused or decoded
// into a well-formed ARGB32 picture, never a crash.
#include <cairo.h>

#include <cstddef>
#include <cstdint>

#include "platform/cairo/cairo_renderer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 18) return 0;
  cairo_surface_t* surface = platform::decodeImage(data, size);
  if (!surface) return 0;
  const int w = cairo_image_surface_get_width(surface);
  const int h = cairo_image_surface_get_height(surface);
  if (w < 1 || h < 1 || w > platform::kMaxImageSide || h > platform::kMaxImageSide)
    __builtin_trap();
  // Premultiplied alpha: no colour channel may exceed its pixel's alpha.
  const unsigned char* rows = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  for (int y = 0; y < h; ++y) {
    const auto* row = reinterpret_cast<const uint32_t*>(rows + y * stride);
    for (int x = 0; x < w; ++x) {
      const uint32_t p = row[x], a = p >> 24;
      if (((p >> 16) & 0xFF) > a || ((p >> 8) & 0xFF) > a || (p & 0xFF) > a) __builtin_trap();
    }
  }
  cairo_surface_destroy(surface);
  return 0;
}
