/*
 * Implements the host-facing side shared by the plug-in bindings. Parameter edits from the editor,
 * state restores and editor resizing all pass through here to the IHostLink (when one is set) and
 * to the editor delegate. Output of the audio thread reaches the editor only in OnIdleTick, which
 * drains the processor's MIDI, SysEx and parameter-change queues on the main thread. SysEx is
 * copied into fixed-size records before it enters a queue, so the caller's bytes need not outlive
 * the call.
 */
#include "framework/plugin_api_base.h"

#include <cstring>

namespace qm {

PluginAPIBase::PluginAPIBase(const Config& config) : PluginBase(config) {}

// The host is identified before the host-specific setup runs, and both happen before
// OnHostIdentified, so overrides find the host already known.
void PluginAPIBase::SetHost(const char* name, int version) {
  SetHostIdentity(IdentifyHost(name), version);
  HostSpecificInit();
  OnHostIdentified();
}

// Stores the value, tells the host, then notifies the instrument with kUI as the source. A missing
// parameter changes nothing.
void PluginAPIBase::SetParameterValue(int paramIdx, double normalized) {
  IParam* param = GetParam(paramIdx);
  if (!param) return;
  param->SetNormalized(normalized);
  if (hostLink_) hostLink_->InformHostOfParamChange(paramIdx, normalized);
  OnParamChange(paramIdx, kUI, -1);
}

// Without a host link the value is still stored, and the instrument and its UI callback are still
// notified.
void PluginAPIBase::SendParameterValueFromUI(int paramIdx, double normalized) {
  IParam* param = GetParam(paramIdx);
  if (!param) return;
  if (hostLink_) hostLink_->SetHostParamValue(paramIdx, normalized);
  SetParameterValue(paramIdx, normalized);
  param->SetNormalized(normalized);
  OnParamChangeUI(paramIdx, kUI);
}

void PluginAPIBase::BeginInformHostOfParamChangeFromUI(int paramIdx) {
  if (hostLink_ && GetParam(paramIdx)) hostLink_->BeginInformHostOfParamChange(paramIdx);
}

void PluginAPIBase::EndInformHostOfParamChangeFromUI(int paramIdx) {
  if (hostLink_ && GetParam(paramIdx)) hostLink_->EndInformHostOfParamChange(paramIdx);
}

// Reaches only the editor's controls and OnParamChangeUI; the parameter itself is not written. A
// plain value is converted first, so the controls receive normalized values.
void PluginAPIBase::SendParameterValueFromDelegate(int paramIdx, double value, bool normalized) {
  const IParam* param = GetParam(paramIdx);
  if (!param) return;
  if (editor_) {
    editor_->SendParameterValueToControls(paramIdx,
                                          normalized ? value : param->ToNormalized(value));
  }
  OnParamChangeUI(paramIdx, kDelegate);
}

// Each parameter, in index order, gets both the processing and the UI notification with the same
// source.
void PluginAPIBase::OnParamReset(EParamSource source) {
  for (int i = 0; i < NParams(); ++i) {
    OnParamChange(i, source, -1);
    OnParamChangeUI(i, source);
  }
}

// The host keeps its own copy of every value, so a recall that changes them
// all updates those copies too; otherwise the host shows and automates from
// the program that was left.
void PluginAPIBase::OnRestoreState() {
  if (hostLink_) {
    for (int i = 0; i < NParams(); ++i)
      hostLink_->SetHostParamValue(i, GetParam(i)->GetNormalized());
    hostLink_->ParameterValuesChanged();
  }
  pushValuesToEditor();
}

void PluginAPIBase::OnUIOpen() {
  pushValuesToEditor();
}

void PluginAPIBase::pushValuesToEditor() {
  for (int i = 0; i < NParams(); ++i)
    SendParameterValueFromDelegate(i, GetParam(i)->GetNormalized(), true);
}

// Each edit inside a gesture of its own, all of them one group: hosts that
// record only gestures record the change, and those that group edits undo it
// in one step.
void PluginAPIBase::DirtyParametersFromUI() {
  BeginGroupEditFromUI();
  InformHostOfEveryValueFromUI();
  EndGroupEditFromUI();
}

void PluginAPIBase::BeginGroupEditFromUI() {
  if (hostLink_) hostLink_->BeginGroupEdit();
}

void PluginAPIBase::EndGroupEditFromUI() {
  if (hostLink_) hostLink_->EndGroupEdit();
}

void PluginAPIBase::InformHostOfValueFromUI(int paramIdx, double normalized) {
  if (!hostLink_) return;
  hostLink_->SetHostParamValue(paramIdx, normalized);
  hostLink_->BeginInformHostOfParamChange(paramIdx);
  hostLink_->InformHostOfParamChange(paramIdx, normalized);
  hostLink_->EndInformHostOfParamChange(paramIdx);
}

void PluginAPIBase::InformHostOfEveryValueFromUI() {
  for (int i = 0; i < NParams(); ++i) InformHostOfValueFromUI(i, GetParam(i)->GetNormalized());
}

// The host is asked only when the instrument has a UI and the size actually changes. The stored
// editor size is updated even when the host refuses, and the return value tells whether the host
// accepted.
bool PluginAPIBase::EditorResize(int width, int height) {
  bool resized = true;
  if (HasUI() && (width != GetEditorWidth() || height != GetEditorHeight())) {
    resized = hostLink_ && hostLink_->ResizeEditor(width, height);
  }
  SetEditorSize(width, height);
  return resized;
}

// Without needsPlatformResize nothing is asked and true is returned.
bool PluginAPIBase::EditorResizeFromUI(int width, int height, bool needsPlatformResize) {
  return needsPlatformResize ? EditorResize(width, height) : true;
}

bool PluginAPIBase::toSysExData(const ISysEx& msg, SysExData& data) {
  // Rejects a negative size, a size above the record's capacity, and a positive size with no data.
  // An empty message is accepted and copies nothing.
  if (msg.mSize < 0 || msg.mSize > SysExData::kMaxBytes || (msg.mSize > 0 && !msg.mData)) {
    return false;
  }
  data.mOffset = msg.mOffset;
  data.mSize = msg.mSize;
  if (msg.mSize > 0) std::memcpy(data.mData, msg.mData, static_cast<std::size_t>(msg.mSize));
  return true;
}

bool PluginAPIBase::SendSysexMsgFromUI(const ISysEx& msg) {
  SysExData data;
  // False when the message does not fit a record or the queue's Push refuses it.
  return toSysExData(msg, data) && sysexFromEditor_.Push(data);
}

bool PluginAPIBase::PushSysexMsgFromProcessor(const ISysEx& msg) {
  SysExData data;
  return toSysExData(msg, data) && sysexFromProcessor_.Push(data);
}

void PluginAPIBase::SendMidiMsgFromDelegate(const IMidiMsg& msg) {
  if (editor_) editor_->SendMidiMsgToControls(msg);
  OnMidiMsgUI(msg);
}

void PluginAPIBase::SendSysexMsgFromDelegate(const ISysEx& msg) {
  if (editor_) editor_->SendSysexMsgToControls(msg);
  OnSysexMsgUI(msg);
}

void PluginAPIBase::OnIdleTick() {
  // MIDI and SysEx from the processor are drained only while the instrument has a UI; otherwise
  // they stay queued. Parameter changes are drained either way, and OnIdle runs last.
  if (HasUI()) {
    IMidiMsg msg;
    while (midiFromProcessor_.Pop(msg)) SendMidiMsgFromDelegate(msg);
    SysExData data;
    while (sysexFromProcessor_.Pop(data)) {
      // The data pointer refers to the local record, so it is valid only during this call.
      SendSysexMsgFromDelegate({data.mOffset, data.mData, data.mSize});
    }
  }
  // Values the audio side set itself (a learned controller): the host heard
  // of them from the block; the editor follows here.
  ParamChange change;
  while (paramChangesFromProcessor_.Pop(change))
    SendParameterValueFromDelegate(change.idx, change.value, true);
  OnIdle();
}

int PluginAPIBase::UnserializeHostState(const IByteChunk& chunk, int startPos) {
  // The restoring flag is on exactly while UnserializeState runs. The read position it returns is
  // passed on unchanged.
  SetRestoringState(true);
  const int pos = UnserializeState(chunk, startPos);
  SetRestoringState(false);
  return pos;
}

} // namespace qm
