// The C entry points of the one plug-in class a module offers, forwarding
// to PluginLV2.
#include <lv2/state/state.h>

#include <cstdio>
#include <new>

#include "framework/lv2/plugin_lv2.h"

namespace qm::lv2 {

namespace {

// The plug-in class last passed to describePlugin. instantiate refuses to start until one is set.
const PluginClass* registered = nullptr;

PluginLV2* self(LV2_Handle handle) {
  return static_cast<PluginLV2*>(handle);
}

// The handle the host gets is the PluginLV2 pointer itself, released from its unique_ptr, and
// cleanup deletes it. A failed create, or a failed allocation, prints the reason to stderr and
// gives the host null.
LV2_Handle instantiate(const LV2_Descriptor*, double rate, const char*,
                       const LV2_Feature* const* features) {
  if (!registered) return nullptr;
  std::string error;
  try {
    std::unique_ptr<PluginLV2> instance = PluginLV2::create(*registered, rate, features, error);
    if (instance) return instance.release();
  } catch (const std::bad_alloc&) {
    error = "out of memory";
  }
  std::fprintf(stderr, "Halvora: cannot start: %s\n", error.c_str());
  return nullptr;
}

void connectPort(LV2_Handle handle, uint32_t port, void* data) {
  self(handle)->connectPort(port, data);
}

void activate(LV2_Handle handle) {
  self(handle)->activate();
}

void run(LV2_Handle handle, uint32_t nFrames) {
  self(handle)->run(nFrames);
}

void deactivate(LV2_Handle handle) {
  self(handle)->deactivate();
}

void cleanup(LV2_Handle handle) {
  delete self(handle);
}

LV2_State_Status save(LV2_Handle handle, LV2_State_Store_Function store, LV2_State_Handle state,
                      uint32_t, const LV2_Feature* const*) {
  return self(handle)->save(store, state);
}

LV2_State_Status restore(LV2_Handle handle, LV2_State_Retrieve_Function retrieve,
                         LV2_State_Handle state, uint32_t, const LV2_Feature* const*) {
  return self(handle)->restore(retrieve, state);
}

// Only the state interface is offered, which gives the host save and restore. Any other URI gets
// null.
const void* extensionData(const char* uri) {
  static const LV2_State_Interface state = {save, restore};
  if (std::string_view(uri) == LV2_STATE__interface) return &state;
  return nullptr;
}

} // namespace

// The descriptor is a static built on the first call, from that call's class. Later calls change
// only registered, which is what instantiate reads.
const LV2_Descriptor* describePlugin(const PluginClass& plugin) {
  registered = &plugin;
  static const LV2_Descriptor descriptor = {
      plugin.uri, instantiate, connectPort, activate, run, deactivate, cleanup, extensionData,
  };
  return &descriptor;
}

} // namespace qm::lv2
