// One store of decoded images for the whole process, keyed by (resource
// name, scale), so every editor of every instance shares them and a
// reopened editor decodes nothing. Each load runs under the one lock from
// its first lookup to its last insertion (Graphics::LoadBitmap).
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "graphics/IGraphicsStructs.h"

namespace qm::gfx {

struct BitmapCache {
  std::mutex mutex;
  std::map<std::pair<std::string, int>, std::shared_ptr<APIBitmap>> images;

  std::shared_ptr<APIBitmap> find(const std::string& name, int scale) const;
  void retain(const std::string& name, int scale, std::shared_ptr<APIBitmap> image);
};

// The process's one cache.
BitmapCache& bitmapCache();

// The order in which the scales of a resource are tried: the target, then
// the larger ones up to `largest` nearest first (drawn smaller, they stay
// sharp), then the smaller ones nearest first (largest 4, target 2:
// 2 3 4 1).
std::vector<int> scaleSearchOrder(int target, int largest);

// "knob.png" at scale 2 is "knob@2x.png".
std::string scaledResourceName(const std::string& name, int scale);

} // namespace qm::gfx
