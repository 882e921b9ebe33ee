// The binding's units and its one program list: the tree of units the
// host shows and the programs it lists.
#include "framework/vst3/plugin_vst3.h"

#include "framework/vst3/utf16.h"

namespace qm {

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

// Fills one unit record. The name is converted into the 128-unit UTF-16 field.
void setUnit(UnitInfo& unit, UnitID id, UnitID parent, const char* name, ProgramListID list) {
  unit.id = id;
  unit.parentUnitId = parent;
  vst3::copyToUtf16(name, unit.name, 128);
  unit.programListId = list;
}

} // namespace

// Rebuilds the unit list from scratch, then rebuilds the parameters so that they point at the unit
// IDs made here. The list order is root, MIDI, CH1.
void PluginVST3::buildUnitsAndParameters() {
  units_.clear();
  UnitInfo unit{};
  // The root unit carries the factory program list only when the instrument has presets. This
  // matches what getProgramListCount reports.
  setUnit(unit, kRootUnitID, kNoParentUnitId, "Root",
          plug_->NPresets() > 0 ? kProgramListID : kNoProgramListId);
  units_.push_back(unit);
  const bool withMidi = plug_->DoesMIDIIn();
  // MIDI input adds a "MIDI CCs" unit under the root, with one "CH1" child. The MIDI controller
  // parameters are placed in that child.
  if (withMidi) {
    setUnit(unit, kMidiUnitID, kRootUnitID, "MIDI CCs", kNoProgramListId);
    units_.push_back(unit);
    setUnit(unit, kMidiChannelUnitID, kMidiUnitID, "CH1", kNoProgramListId);
    units_.push_back(unit);
  }
  params_.build(*plug_, kRootUnitID, kMidiChannelUnitID, withMidi);
}
// ---------------------------------------------------------------- IUnitInfo

int32 PLUGIN_API PluginVST3::getUnitCount() {
  return static_cast<int32>(units_.size());
}

tresult PLUGIN_API PluginVST3::getUnitInfo(int32 index, UnitInfo& info) {
  // Only indices into units_ are accepted. With MIDI input there are three units; without it there
  // is one.
  if (index < 0 || index >= getUnitCount()) return kInvalidArgument;
  info = units_[static_cast<size_t>(index)];
  return kResultOk;
}

int32 PLUGIN_API PluginVST3::getProgramListCount() {
  HostCall call(*this);
  return plug_->NPresets() > 0 ? 1 : 0;
}

tresult PLUGIN_API PluginVST3::getProgramListInfo(int32 index, ProgramListInfo& info) {
  HostCall call(*this);
  // There is at most one list, so only index 0 is valid, and only while presets exist.
  if (index != 0 || getProgramListCount() == 0) return kInvalidArgument;
  info.id = kProgramListID;
  vst3::copyToUtf16("Factory Presets", info.name, 128);
  info.programCount = plug_->NPresets();
  return kResultOk;
}

tresult PLUGIN_API PluginVST3::getProgramName(ProgramListID list, int32 index, String128 name) {
  HostCall call(*this);
  // Rejects any other list ID, an index outside the presets, or a null output buffer.
  if (list != kProgramListID || index < 0 || index >= plug_->NPresets() || !name) {
    return kInvalidArgument;
  }
  vst3::copyToUtf16(plug_->GetPreset(index)->mName, name, 128);
  return kResultOk;
}

tresult PLUGIN_API PluginVST3::getProgramInfo(ProgramListID, int32, Vst::CString, String128) {
  return kResultFalse;
}

tresult PLUGIN_API PluginVST3::hasProgramPitchNames(ProgramListID, int32) {
  return kResultFalse;
}

tresult PLUGIN_API PluginVST3::getProgramPitchName(ProgramListID, int32, int16, String128) {
  return kResultFalse;
}

UnitID PLUGIN_API PluginVST3::getSelectedUnit() {
  return selectedUnit_;
}

tresult PLUGIN_API PluginVST3::selectUnit(UnitID unitId) {
  HostCall call(*this);
  // Any unit ID is stored as given, without checking it against units_.
  selectedUnit_ = unitId;
  return kResultOk;
}

tresult PLUGIN_API PluginVST3::getUnitByBus(MediaType, BusDirection, int32, int32, UnitID&) {
  return kResultFalse;
}

tresult PLUGIN_API PluginVST3::setUnitProgramData(int32, int32, IBStream*) {
  return kResultFalse;
}

} // namespace qm
