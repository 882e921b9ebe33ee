// The two symbols an LV2 host looks up in Halvora.so: the instrument's
// descriptor and its editor's. They share the module, so an editor opened
// with instance access works on the playing instance. Everything else in
// the module stays hidden.
#include <lv2/core/lv2.h>
#include <lv2/ui/ui.h>

#include "framework/lv2/plugin_lv2.h"
#include "framework/lv2/plugin_lv2_ui.h"
#include "products/common/halvora_plugin.h"
#include "products/lv2/halvora_lv2.h"

namespace {

qm::PluginProcessor* createHalvora() {
  return qm::MakeHalvoraPlugin();
}

constexpr qm::lv2::PluginClass kHalvoraClass = {
    halvora_lv2::kPluginUri,
    halvora_lv2::kStateKey,
    createHalvora,
};

constexpr qm::lv2::UiClass kHalvoraUi = {
    halvora_lv2::kUiUri,
    createHalvora,
};

} // namespace

LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor(uint32_t index) {
  return index == 0 ? qm::lv2::describePlugin(kHalvoraClass) : nullptr;
}

LV2_SYMBOL_EXPORT const LV2UI_Descriptor* lv2ui_descriptor(uint32_t index) {
  return index == 0 ? qm::lv2::describeUi(kHalvoraUi) : nullptr;
}
