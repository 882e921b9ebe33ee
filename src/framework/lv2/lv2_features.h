// The host's features as the LV2 binding reads them.
#pragma once

#include <lv2/core/lv2.h>

#include <cstring>

namespace qm::lv2 {

// The data of the feature with this URI, or null when the host offers none.
inline void* findFeature(const LV2_Feature* const* features, const char* uri) {
  for (int i = 0; features && features[i]; ++i)
    if (std::strcmp(features[i]->URI, uri) == 0) return features[i]->data;
  return nullptr;
}

} // namespace qm::lv2
