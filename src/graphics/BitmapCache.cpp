/*
 * Holds the process-wide decoded images and works out how to find scaled variants. find and retain
 * take no lock, so callers must hold cache.mutex. scaleSearchOrder and scaledResourceName are pure
 * helpers that Graphics uses to choose which file to load.
 */
#include "graphics/BitmapCache.h"

#include "framework/bounded_string.h"

#include <algorithm>

namespace qm::gfx {

std::shared_ptr<APIBitmap> BitmapCache::find(const std::string& name, int scale) const {
  const auto it = images.find({name, scale});
  return it == images.end() ? nullptr : it->second;
}

void BitmapCache::retain(const std::string& name, int scale, std::shared_ptr<APIBitmap> image) {
  images[{name, scale}] = std::move(image);
}

BitmapCache& bitmapCache() {
  static BitmapCache cache;
  return cache;
}

std::vector<int> scaleSearchOrder(int target, int largest) {
  std::vector<int> order{target};
  for (int k = target + 1; k <= largest; ++k) order.push_back(k);
  // Smaller scales start below the target, or below largest + 1 when the target is above largest.
  // Example: target 5 with largest 4 gives 5 4 3 2 1. Target 1 gives only 1.
  for (int k = std::min(target, largest + 1) - 1; k >= 1; --k) order.push_back(k);
  return order;
}

std::string scaledResourceName(const std::string& name, int scale) {
  // Scale 1 uses the plain name. A name without a dot gets the suffix at its end, so "knob" at
  // scale 3 becomes "knob@3x".
  if (scale == 1) return name;
  const size_t dot = name.rfind('.');
  const std::string stem = dot == std::string::npos ? name : name.substr(0, dot);
  const std::string ext = dot == std::string::npos ? "" : name.substr(dot);
  BoundedString result;
  result.SetFormatted(-1, "%s@%dx%s", stem.c_str(), scale, ext.c_str());
  return result.Str();
}

} // namespace qm::gfx
