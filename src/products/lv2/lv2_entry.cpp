// The one symbol an LV2 host looks up in Halvora.so: the instrument's
// descriptor. Everything else in the module stays hidden.
#include <lv2/core/lv2.h>

#include "core/halvora.h"
#include "framework/lv2/plugin_lv2.h"
#include "products/lv2/halvora_lv2.h"

namespace {

qm::PluginProcessor* createHalvora() {
  return qm::MakePlug();
}

constexpr qm::lv2::PluginClass kHalvoraClass = {
    halvora_lv2::kPluginUri,
    halvora_lv2::kStateKey,
    createHalvora,
};

} // namespace

extern "C" LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor(uint32_t index) {
  return index == 0 ? qm::lv2::describePlugin(kHalvoraClass) : nullptr;
}
