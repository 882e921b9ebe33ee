// The binding's edit-controller side: parameters for the host, the view,
// MIDI mapping, the channel context and what the instrument tells the host.
#include "framework/vst3/plugin_vst3.h"

#include <cmath>

#include "framework/vst3/com_object.h"
#include "framework/vst3/plugin_view.h"
#include "framework/vst3/utf16.h"
#include "framework/vst3/vst3_midi.h"
#include "pluginterfaces/vst/ivstcontextmenu.h"

namespace qm {

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

// The receiver of our own items in a host's context menu. The host holds a
// reference for as long as it shows the menu, which may outlast the call.
class ContextMenuTarget final : public vst3::ComObject<ContextMenuTarget, IContextMenuTarget> {
public:
  explicit ContextMenuTarget(std::function<void(int)> onChoice) : onChoice_(std::move(onChoice)) {}

  tresult PLUGIN_API executeMenuItem(int32 tag) override {
    if (onChoice_) onChoice_(static_cast<int>(tag));
    return kResultOk;
  }

private:
  std::function<void(int)> onChoice_;
};

std::string readAttributeString(IAttributeList* list, IAttributeList::AttrID key) {
  String128 text{};
  if (list->getString(key, text, sizeof text) != kResultTrue) return {};
  char utf8[128 * 4];
  vst3::copyToUtf8(text, 128, utf8, sizeof utf8);
  return utf8;
}

} // namespace

// ---------------------------------------------------------------- IEditController

tresult PluginVST3::setEditorState(IBStream*) {
  return kResultOk;
}
tresult PluginVST3::getEditorState(IBStream*) {
  serviceMainThread();
  return kResultOk;
}
tresult PLUGIN_API PluginVST3::setComponentState(IBStream*) {
  return kResultOk;
}

int32 PLUGIN_API PluginVST3::getParameterCount() {
  serviceMainThread();
  return params_.count();
}

tresult PLUGIN_API PluginVST3::getParameterInfo(int32 index, ParameterInfo& info) {
  serviceMainThread();
  const vst3::HostParameter* param = params_.at(index);
  if (!param) return kInvalidArgument;
  info = param->info();
  // The host's list is complete at its last entry; the values go out at the
  // next call, when the host is no longer inside its listing.
  if (index == params_.count() - 1) {
    parametersListed_ = true;
    if (valuesAnnouncement_ == ValuesAnnouncement::afterListing)
      valuesAnnouncement_ = ValuesAnnouncement::due;
  }
  return kResultOk;
}

tresult PLUGIN_API PluginVST3::getParamStringByValue(ParamID id, ParamValue value, String128 text) {
  serviceMainThread();
  const vst3::HostParameter* param = params_.find(id);
  if (!param || !text || std::isnan(value)) return kInvalidArgument;
  param->toString(std::clamp(value, 0.0, 1.0), text);
  return kResultOk;
}

tresult PLUGIN_API PluginVST3::getParamValueByString(ParamID id, TChar* text, ParamValue& value) {
  serviceMainThread();
  const vst3::HostParameter* param = params_.find(id);
  if (!param || !text) return kInvalidArgument;
  return param->fromString(text, value) ? kResultOk : kResultFalse;
}

ParamValue PLUGIN_API PluginVST3::normalizedParamToPlain(ParamID id, ParamValue value) {
  const vst3::HostParameter* param = params_.find(id);
  return param ? param->toPlain(value) : value;
}

ParamValue PLUGIN_API PluginVST3::plainParamToNormalized(ParamID id, ParamValue plain) {
  const vst3::HostParameter* param = params_.find(id);
  return param ? param->toNormalized(plain) : plain;
}

ParamValue PLUGIN_API PluginVST3::getParamNormalized(ParamID id) {
  serviceMainThread();
  const vst3::HostParameter* param = params_.find(id);
  return param ? param->normalized() : 0.0;
}

tresult PLUGIN_API PluginVST3::setParamNormalized(ParamID id, ParamValue value) {
  HostCall call(*this);
  vst3::HostParameter* param = params_.find(id);
  if (!param || !param->setNormalized(value)) return kResultFalse;
  value = param->normalized();
  if (id < static_cast<ParamID>(plug_->NParams())) {
    const int idx = static_cast<int>(id);
    plug_->GetParam(idx)->SetNormalized(value);
    // The sound follows the stored value at the next block, whether or not
    // the host also sends the change through process.
    plug_->OnParamChange(idx, kHost, -1);
    plug_->OnParamChangeUI(idx, kHost);
    plug_->SendParameterValueFromDelegate(idx, value, true);
  } else if (id == vst3::kPresetParamID) {
    plug_->RestorePreset(params_.preset()->program(value));
  }
  return kResultOk;
}

tresult PLUGIN_API PluginVST3::setComponentHandler(IComponentHandler* handler) {
  if (handler == handler_) return kResultOk;
  if (handler2_) handler2_->release();
  if (handler_) handler_->release();
  handler_ = handler;
  handler2_ = nullptr;
  if (handler_) {
    handler_->addRef();
    if (handler_->queryInterface(IComponentHandler2::iid, reinterpret_cast<void**>(&handler2_)) !=
        kResultOk) {
      handler2_ = nullptr;
    }
  }
  outbox_.setHandler(handler_, handler2_);
  if (!handler_)
    valuesAnnouncement_ = ValuesAnnouncement::none;
  else
    valuesAnnouncement_ =
        parametersListed_ ? ValuesAnnouncement::due : ValuesAnnouncement::afterListing;
  return kResultOk;
}

// A new view for the plug-in's editor; none for other names or without an
// editor.
IPlugView* PLUGIN_API PluginVST3::createView(FIDString name) {
  serviceMainThread();
  if (!name || std::strcmp(name, ViewType::kEditor) != 0 || !plug_->HasUI()) return nullptr;
  IEditorDelegate* editor = plug_->GetEditorDelegate();
  if (!editor) return nullptr;
  return new vst3::PlugView(*this, *editor);
}

tresult PLUGIN_API PluginVST3::setKnobMode(KnobMode) {
  return kResultFalse;
}
tresult PLUGIN_API PluginVST3::openHelp(TBool) {
  return kResultFalse;
}
tresult PLUGIN_API PluginVST3::openAboutBox(TBool) {
  return kResultFalse;
}

// ---------------------------------------------------------------- IMidiMapping

tresult PLUGIN_API PluginVST3::getMidiControllerAssignment(int32 busIndex, int16 channel,
                                                           CtrlNumber midiCC, ParamID& id) {
  if (!plug_->DoesMIDIIn() || busIndex != 0 || channel != 0) return kResultFalse;
  if (midiCC < 0 || midiCC >= vst3::kMidiParamsPerChannel) return kResultFalse;
  id = vst3::kMidiCCParamID + static_cast<ParamID>(channel * vst3::kMidiParamsPerChannel + midiCC);
  return kResultTrue;
}
// ---------------------------------------------------------------- channel context

tresult PLUGIN_API PluginVST3::setChannelContextInfos(IAttributeList* list) {
  if (!list) return kInvalidArgument;
  channelContext_.name = readAttributeString(list, ChannelContext::kChannelNameKey);
  channelContext_.uid = readAttributeString(list, ChannelContext::kChannelUIDKey);
  channelContext_.indexNamespace =
      readAttributeString(list, ChannelContext::kChannelIndexNamespaceKey);
  int64 value = 0;
  if (list->getInt(ChannelContext::kChannelIndexKey, value) == kResultTrue) {
    channelContext_.index = value;
  }
  if (list->getInt(ChannelContext::kChannelColorKey, value) == kResultTrue) {
    channelContext_.color = value;
  }
  return kResultOk;
}
// ---------------------------------------------------------------- IHostLink

void PluginVST3::SetHostParamValue(int paramIdx, double normalized) {
  if (vst3::HostParameter* param = params_.find(static_cast<ParamID>(paramIdx))) {
    param->setNormalized(normalized);
  }
}

void PluginVST3::BeginInformHostOfParamChange(int paramIdx) {
  outbox_.post({vst3::HostOutbox::Kind::beginEdit, static_cast<ParamID>(paramIdx)});
}

void PluginVST3::InformHostOfParamChange(int paramIdx, double normalized) {
  outbox_.post({vst3::HostOutbox::Kind::performEdit, static_cast<ParamID>(paramIdx), normalized});
}

void PluginVST3::EndInformHostOfParamChange(int paramIdx) {
  outbox_.post({vst3::HostOutbox::Kind::endEdit, static_cast<ParamID>(paramIdx)});
}

void PluginVST3::BeginGroupEdit() {
  outbox_.post({vst3::HostOutbox::Kind::startGroupEdit});
}

void PluginVST3::EndGroupEdit() {
  outbox_.post({vst3::HostOutbox::Kind::finishGroupEdit});
}

// The view asks its frame at the next tick, outside any call of the host.
bool PluginVST3::ResizeEditor(int, int) {
  return plugView_ && plugView_->requestResize();
}

void PluginVST3::LatencyChanged(int) {
  outbox_.postRestart(kLatencyChanged);
}

// The program selector follows the recall too, unless it already shows
// that program (the host may just have set it).
void PluginVST3::ParameterValuesChanged() {
  vst3::VST3PresetParameter* preset = params_.preset();
  const int current = plug_->GetCurrentPresetIdx();
  if (preset && plug_->NPresets() > 1 && preset->program(preset->normalized()) != current) {
    preset->setNormalized(static_cast<double>(current) / (plug_->NPresets() - 1));
  }
  outbox_.postRestart(kParamValuesChanged);
}

bool PluginVST3::PopupParameterContextMenu(int paramIdx, int x, int y,
                                           const std::vector<ContextMenuItem>& items,
                                           std::function<void(int tag)> onChoice) {
  if (!handler_ || !view_ || paramIdx < 0 || paramIdx >= plug_->NParams()) return false;
  // A menu is a call the host answers at once; it cannot wait like an edit,
  // so none is shown from where the host may not be called.
  if (!outbox_.mayCallHost()) return false;
  // What waits goes first, so the host sees the edits before the menu.
  outbox_.flush();
  IComponentHandler3* handler3 = nullptr;
  if (handler_->queryInterface(IComponentHandler3::iid, reinterpret_cast<void**>(&handler3)) !=
          kResultOk ||
      !handler3) {
    return false;
  }
  const ParamID id = static_cast<ParamID>(paramIdx);
  IContextMenu* menu = handler3->createContextMenu(view_, &id);
  handler3->release();
  if (!menu) return false;
  if (!items.empty()) {
    auto* target = new ContextMenuTarget(std::move(onChoice));
    for (const ContextMenuItem& entry : items) {
      IContextMenuItem item{};
      vst3::copyToUtf16(entry.text.c_str(), item.name, 128);
      item.tag = entry.tag;
      item.flags = entry.disabled ? IContextMenuItem::kIsDisabled : 0;
      menu->addItem(item, target);
    }
    target->release();
  }
  menu->popup(x, y);
  menu->release();
  return true;
}

void PluginVST3::InformHostOfParameterDetailsChange() {
  outbox_.postRestart(kParamTitlesChanged);
}

} // namespace qm
