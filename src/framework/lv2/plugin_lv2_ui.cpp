/*
 * Implements the LV2 editor: create() finds the host's parent window, its write function and, when
 * offered, the running PluginLV2 instance, then opens the instrument's editor in that window and
 * adds an idle timer to the view's own IdleMainLoop. The view becomes the host link of the
 * instrument it edits: it attaches as the instance's UI link when instance-access is present, or
 * as the host link of an instrument it owns otherwise, and it detaches again when destroyed. Port
 * values come in through portEvent and go out through writePort, and ports_ caches what the host
 * holds so echoes and unchanged values are skipped. The C entry points at the bottom cast the
 * opaque handle back to the view. describeUi must run before instantiate, because it sets the
 * registered class.
 */
#include "framework/lv2/plugin_lv2_ui.h"

#include <lv2/atom/atom.h>
#include <lv2/instance-access/instance-access.h>
#include <lv2/options/options.h>
#include <lv2/urid/urid.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "framework/lv2/lv2_features.h"
#include "framework/lv2/plugin_lv2.h"

namespace qm::lv2 {

namespace {

// The host's ui:scaleFactor, or 0 when it states none.
float scaleFactor(const LV2_Feature* const* features) {
  // Both urid:map and options are needed, because the key and the float type are compared as
  // URIDs, and without a map no option can be recognised.
  const auto* map = static_cast<const LV2_URID_Map*>(findFeature(features, LV2_URID__map));
  const auto* options =
      static_cast<const LV2_Options_Option*>(findFeature(features, LV2_OPTIONS__options));
  if (!map || !options) return 0.0f;
  const LV2_URID key = map->map(map->handle, LV2_UI__scaleFactor);
  const LV2_URID floatType = map->map(map->handle, LV2_ATOM__Float);
  // The options array ends at an entry whose key is 0. The first finite, positive float under the
  // scale-factor key is used. Entries of another type, or with no value, are skipped.
  for (int i = 0; options[i].key; ++i) {
    if (options[i].key != key || options[i].type != floatType || !options[i].value) continue;
    const float scale = *static_cast<const float*>(options[i].value);
    if (std::isfinite(scale) && scale > 0.0f) return scale;
  }
  return 0.0f;
}

} // namespace

std::unique_ptr<PluginLV2UI> PluginLV2UI::create(const UiClass& ui, LV2UI_Write_Function write,
                                                 LV2UI_Controller controller,
                                                 const LV2_Feature* const* features,
                                                 LV2UI_Widget* widget, std::string& error) {
  void* parent = findFeature(features, LV2_UI__parent);
  if (!parent) {
    error = "the host offers no parent window (ui:parent)";
    return nullptr;
  }
  if (!write) {
    error = "the host gave no way to write ports";
    return nullptr;
  }
  // With instance-access the view edits the running instance's processor and creates nothing.
  // Otherwise the class builds an instrument of its own, which own_ takes over right after
  // construction, so it is freed with the view on any later failure.
  auto* instance = static_cast<PluginLV2*>(findFeature(features, LV2_INSTANCE_ACCESS_URI));
  PluginProcessor* own = instance ? nullptr : ui.createOwn();
  std::unique_ptr<PluginLV2UI> view(
      new PluginLV2UI(instance ? &instance->processor() : own, instance, write, controller));
  view->own_.reset(own);
  view->resize_ = static_cast<const LV2UI_Resize*>(findFeature(features, LV2_UI__resize));
  view->touch_ = static_cast<const LV2UI_Touch*>(findFeature(features, LV2_UI__touch));

  // From here on, any failure returns null and the unique_ptr destroys the view, whose destructor
  // detaches it again from the instance or the owned instrument.
  IEditorDelegate* editor = view->plug_->GetEditorDelegate();
  if (!editor) {
    error = "the instrument has no editor";
    return nullptr;
  }
  // A scale of 0 means the host stated none, so the editor keeps its own default.
  if (const float scale = scaleFactor(features); scale > 0.0f) editor->SetScreenScale(scale);
  if (!editor->OpenWindow(parent, &view->loop_)) {
    error = "the editor's window did not open";
    return nullptr;
  }
  // The binding's idle tick: what the audio thread left for the editor.
  view->idleTick_ = view->loop_.AddTimer(PluginAPIBase::kIdleTickMilliseconds,
                                         [plug = view->plug_] { plug->OnIdleTick(); });
  // The editor's opening size goes to the host through ui:resize when that is offered, so the
  // parent window matches the editor.
  int width = 0, height = 0;
  editor->GetWindowSize(width, height);
  if (view->resize_) view->resize_->ui_resize(view->resize_->handle, width, height);
  *widget = editor->NativeWindow();
  return view;
}

// ports_ starts from each parameter's current plain value, so a first portEvent carrying the same
// value is recognised as nothing new. Entries whose parameter the instrument does not return stay
// 0.
PluginLV2UI::PluginLV2UI(PluginProcessor* plug, PluginLV2* instance, LV2UI_Write_Function write,
                         LV2UI_Controller controller)
    : plug_(plug), instance_(instance), write_(write), controller_(controller) {
  layout_.nParams = plug_->NParams();
  layout_.nAudioOutputs = plug_->NChannels(kOutput);
  ports_.resize(static_cast<size_t>(layout_.nParams));
  for (int i = 0; i < layout_.nParams; ++i)
    if (const IParam* param = plug_->GetParam(i))
      ports_[static_cast<size_t>(i)] = static_cast<float>(param->Value());
  // Attaching as the instance's UI link lets the DSP side's IHostLink calls reach the host through
  // this view. An instrument of our own instead gets the view as its host link directly.
  if (instance_) {
    instance_->SetUiLink(this);
  } else {
    plug_->SetHostLink(this);
  }
}

// Closing the window and removing the timer come first, so no further idle tick reaches the
// instrument after its link is cleared.
PluginLV2UI::~PluginLV2UI() {
  if (IEditorDelegate* editor = plug_->GetEditorDelegate()) editor->CloseWindow();
  loop_.Remove(idleTick_);
  if (instance_) {
    instance_->SetUiLink(nullptr);
  } else {
    plug_->SetHostLink(nullptr);
  }
}

// Only format-0 writes of one float to a parameter port count, and NaN is dropped. Worked case: a
// knob drag writes 0.5 through writePort; the host echoes 0.5, the parameter already holds 0.5, so
// only ports_ is refreshed.
void PluginLV2UI::portEvent(uint32_t port, uint32_t size, uint32_t format, const void* buffer) {
  if (format != 0 || size != sizeof(float) || !buffer || !layout_.isParam(port)) return;
  float value = 0.0f;
  std::memcpy(&value, buffer, sizeof value);
  if (std::isnan(value)) return;
  const int idx = static_cast<int>(port);
  ports_[port] = value;
  IParam* param = plug_->GetParam(idx);
  if (!param) return;
  // Our own write coming back, or a value the instrument already has.
  if (static_cast<float>(param->Value()) == value) return;
  // The playing instance takes the port's value in its next block; an
  // instrument of our own takes it now.
  if (!instance_) {
    param->Set(value);
    plug_->OnParamChange(idx, kHost, -1);
  }
  // In both cases the editor's controls follow. The plain value is passed with normalized false,
  // so the delegate path converts it.
  plug_->SendParameterValueFromDelegate(idx, value, false);
}

// Pending ParameterValuesChanged writes go out here, after the loop's timers and descriptors have
// run. They are sent from the host's idle call, not from inside the host call that triggered them.
int PluginLV2UI::idle() {
  loop_.Turn();
  if (valuesChanged_) {
    valuesChanged_ = false;
    writeChangedPorts();
  }
  return 0;
}

// Returns 1 (refused) while no editor window is open, or for a non-positive size. Otherwise the
// size first passes through ConstrainWindowSize, which may change it, before the editor and the
// instrument take it.
int PluginLV2UI::hostResize(int width, int height) {
  IEditorDelegate* editor = plug_->GetEditorDelegate();
  if (!editor || !editor->EditorWindowIsOpen() || width <= 0 || height <= 0) return 1;
  editor->ConstrainWindowSize(width, height);
  editor->OnHostResize(width, height);
  plug_->EditorResizedByHost(width, height);
  return 0;
}

// ports_ is updated before the write, so portEvent recognises the host's echo of this value as
// already known.
void PluginLV2UI::writePort(int idx, float value) {
  ports_[static_cast<size_t>(idx)] = value;
  write_(controller_, layout_.param(idx), sizeof(float), 0, &value);
}

void PluginLV2UI::SetHostParamValue(int idx, double normalized) {
  (void)idx, (void)normalized; // the host keeps no copy of ours beside its ports
}

// Touch is sent only when the host offers ui:touch and the index maps to a parameter port. Touch
// true here and false in EndInformHostOfParamChange bracket the port writes as one gesture.
void PluginLV2UI::BeginInformHostOfParamChange(int idx) {
  if (touch_ && layout_.isParam(static_cast<uint32_t>(idx)))
    touch_->touch(touch_->handle, layout_.param(idx), true);
}

// The framework speaks normalized values but control ports carry plain ones, so the value is
// converted through the parameter before the port is written.
void PluginLV2UI::InformHostOfParamChange(int idx, double normalized) {
  if (const IParam* param = plug_->GetParam(idx))
    writePort(idx, static_cast<float>(param->FromNormalized(normalized)));
}

void PluginLV2UI::EndInformHostOfParamChange(int idx) {
  if (touch_ && layout_.isParam(static_cast<uint32_t>(idx)))
    touch_->touch(touch_->handle, layout_.param(idx), false);
}

// ui_resize returns 0 on success. Without the feature the editor cannot change the host's window,
// and false is returned.
bool PluginLV2UI::ResizeEditor(int width, int height) {
  return resize_ && resize_->ui_resize(resize_->handle, width, height) == 0;
}

// Often called from inside a host call (a state restored, a preset
// loaded): the ports are written at the next idle call, from the host's
// own loop.
void PluginLV2UI::ParameterValuesChanged() {
  valuesChanged_ = true;
}

// Compares each parameter's plain value, as a float, with ports_, so only ports that differ are
// written. After a program recall that changes 3 of 40 values, 3 writes go out.
void PluginLV2UI::writeChangedPorts() {
  for (int i = 0; i < layout_.nParams; ++i) {
    const IParam* param = plug_->GetParam(i);
    if (!param) continue;
    const auto value = static_cast<float>(param->Value());
    if (value != ports_[static_cast<size_t>(i)]) writePort(i, value);
  }
}

// ---------------------------------------------------------------- entry points

namespace {

// Set by describeUi; instantiate refuses to create a UI while it is null.
const UiClass* registeredUi = nullptr;

PluginLV2UI* view(LV2UI_Handle handle) {
  return static_cast<PluginLV2UI*>(handle);
}

// Any failure, including an allocation failure while building the view, is reported on stderr and
// gives null. The view passes to the host as the handle and comes back in cleanup.
LV2UI_Handle instantiate(const LV2UI_Descriptor*, const char*, const char*,
                         LV2UI_Write_Function write, LV2UI_Controller controller,
                         LV2UI_Widget* widget, const LV2_Feature* const* features) {
  if (!registeredUi || !widget) return nullptr;
  std::string error;
  try {
    std::unique_ptr<PluginLV2UI> ui =
        PluginLV2UI::create(*registeredUi, write, controller, features, widget, error);
    if (ui) return ui.release();
  } catch (const std::bad_alloc&) {
    error = "out of memory";
  }
  std::fprintf(stderr, "Halvora: the editor cannot open: %s\n", error.c_str());
  return nullptr;
}

void cleanup(LV2UI_Handle handle) {
  delete view(handle);
}

void portEvent(LV2UI_Handle handle, uint32_t port, uint32_t size, uint32_t format,
               const void* buffer) {
  view(handle)->portEvent(port, size, format, buffer);
}

int idle(LV2UI_Handle handle) {
  return view(handle)->idle();
}

// The resize interface below carries a null handle, so the handle the host passes here is taken as
// the view.
int resize(LV2UI_Feature_Handle handle, int width, int height) {
  return view(static_cast<LV2UI_Handle>(handle))->hostResize(width, height);
}

// Offers the idle interface, which drives the editor's loop, and ui:resize for resizing from the
// host side; any other extension gives null.
const void* extensionData(const char* uri) {
  static const LV2UI_Idle_Interface idleInterface = {idle};
  static const LV2UI_Resize resizeInterface = {nullptr, resize};
  if (std::strcmp(uri, LV2_UI__idleInterface) == 0) return &idleInterface;
  if (std::strcmp(uri, LV2_UI__resize) == 0) return &resizeInterface;
  return nullptr;
}

} // namespace

// The static descriptor is filled on the first call only, while registeredUi follows the latest
// call.
const LV2UI_Descriptor* describeUi(const UiClass& ui) {
  registeredUi = &ui;
  static const LV2UI_Descriptor descriptor = {ui.uri, instantiate, cleanup, portEvent,
                                              extensionData};
  return &descriptor;
}

} // namespace qm::lv2
