// Halvora with its editor as the module's one instrument class: what the
// VST 3 factory says about it and how it makes one.
#include <algorithm>
#include <iterator>

#include "framework/vst3/plugin_class.h"
#include "identity/product.h"
#include "products/common/halvora_plugin.h"

namespace {

qm::PluginProcessor* createHalvora() {
  return qm::MakeHalvoraPlugin();
}

qm::vst3::PluginClass halvoraClass() {
  qm::vst3::PluginClass c{};
  std::copy(std::begin(halvora::kVst3ClassId), std::end(halvora::kVst3ClassId), c.cid);
  c.vendor = halvora::kVendorName;
  c.url = halvora::kVendorUrl;
  c.email = halvora::kVendorEmail;
  c.name = halvora::kProductName;
  c.category = "Audio Module Class";
  c.subCategories = "Instrument|Synth";
  c.version = halvora::kVersionText;
  c.sdkVersion = "VST 3.7.3";
  c.create = createHalvora;
  return c;
}

const qm::vst3::PluginClass kHalvoraClass = halvoraClass();

} // namespace

const qm::vst3::PluginClass& qm::vst3::RegisteredPluginClass() {
  return kHalvoraClass;
}
