// Arbitrary bytes as the LV2 state property: restored whole or refused
// with everything as it was - the sound, the current program and every
// program's name.
#include <lv2/urid/urid.h>

#include <map>
#include <string>

#include "framework/lv2/plugin_lv2.h"
#include "programs_fuzz.h"

namespace {

// Hands out ids 1, 2, 3 in first-seen order; emplace leaves an existing entry alone, so a URI that
// is already mapped keeps its id.
LV2_URID mapUri(LV2_URID_Map_Handle handle, const char* uri) {
  auto& ids = *static_cast<std::map<std::string, LV2_URID>*>(handle);
  return ids.emplace(uri, static_cast<LV2_URID>(ids.size() + 1)).first->second;
}

// Returns the shared fuzz instrument, so the binding and checkInvariants look at the same object.
qm::PluginProcessor* create() {
  return &fuzz_support::instrument();
}

qm::lv2::PluginLV2& binding() {
  static std::map<std::string, LV2_URID> ids;
  static LV2_URID_Map map = {&ids, mapUri};
  static const LV2_Feature mapFeature = {LV2_URID__map, &map};
  static const LV2_Feature* features[] = {&mapFeature, nullptr};
  static const qm::lv2::PluginClass plugin = {"urn:fuzz", "urn:fuzz#state", create};
  // Built once on first use; if creation fails the run aborts, since no input could then be
  // checked.
  static qm::lv2::PluginLV2* instance = [] {
    std::string error;
    // Lives for the process, like the instrument it wraps.
    auto made = qm::lv2::PluginLV2::create(plugin, 48000.0, features, error);
    if (!made) std::abort();
    return made.release();
  }();
  return *instance;
}

// Joins every program name, one per line, for the before-and-after comparison.
std::string names(const qm::PluginProcessor& plug) {
  std::string all;
  for (int i = 0; i < plug.NPresets(); ++i) all += std::string(plug.GetPreset(i)->mName) + '\n';
  return all;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 16) return 0;
  qm::lv2::PluginLV2& lv2 = binding();
  qm::IByteChunk before;
  // A snapshot taken before the input, so a refused restore can be checked byte for byte against
  // it.
  if (!lv2.stateBytes(before)) std::abort();
  const std::string namesBefore = names(lv2.processor());
  const bool restored = lv2.restoreStateBytes(data, static_cast<uint32_t>(size));
  // The invariants must hold whether or not the restore succeeded.
  fuzz_support::checkInvariants(fuzz_support::instrument());
  qm::IByteChunk after;
  if (!lv2.stateBytes(after)) std::abort();
  // A successful restore may change anything; only a refusal is compared with the snapshot and the
  // earlier names.
  if (!restored) {
    if (after.Size() != before.Size() ||
        std::memcmp(after.GetData(), before.GetData(), static_cast<size_t>(after.Size())) != 0)
      std::abort();
    if (names(lv2.processor()) != namesBefore) std::abort();
  }
  return 0;
}
