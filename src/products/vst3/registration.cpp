// Halvora with its editor as the module's one instrument class: what the
// VST 3 factory says about it and how it makes one.
#include "framework/vst3/plugin_class.h"
#include "products/common/halvora_plugin.h"

namespace {

qm::PluginProcessor* createHalvora() {
  return qm::MakeHalvoraPlugin();
}

// 0xF2AEE70D, 0x00DE4F4E, 'QuMe', 'Hal3', each word most significant byte
// first.
constexpr qm::vst3::PluginClass kHalvoraClass = {
    {0xF2, 0xAE, 0xE7, 0x0D, 0x00, 0xDE, 0x4F, 0x4E, 'Q', 'u', 'M', 'e', 'H', 'a', 'l', '3'},
    "Quillmere",
    "https://www.quillmere.com",
    "support@quillmere.com",
    "Halvora",
    "Audio Module Class",
    "Instrument|Synth",
    "1.1.3",
    "VST 3.7.3",
    createHalvora,
};

} // namespace

const qm::vst3::PluginClass& qm::vst3::RegisteredPluginClass() {
  return kHalvoraClass;
}
