// The plug-in factory: one per process, describing and creating the one
// instrument class the instrument registered (plugin_class.h). The module
// entry points hand it out.
#pragma once

#include "pluginterfaces/base/ipluginbase.h"

namespace qm::vst3 {

// The process's factory with one more reference for the caller; made on the
// first call, and again after the host has released the last reference.
Steinberg::IPluginFactory* GetFactory();

// Module entry bookkeeping: entries are counted, and an exit fails when
// there was no entry to balance.
bool EnterModule();
bool ExitModule();

} // namespace qm::vst3
