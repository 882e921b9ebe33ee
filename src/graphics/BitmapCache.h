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
// 3, then every lower one, each once (target 1: 1 3 2; 2: 2 3 1; 3: 3 2 1).
std::vector<int> scaleSearchOrder(int target);

// "knob.png" at scale 2 is "knob@2x.png".
std::string scaledResourceName(const std::string& name, int scale);

} // namespace qm::gfx
