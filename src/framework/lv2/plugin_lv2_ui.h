// The instrument's editor as an LV2 UI (ui:X11UI): opened inside the
// host's parent window, driven by the host's idle calls (no thread of
// ours), resizable both ways, scaled by ui:scaleFactor. Knobs write their
// ports through the host, between ui:touch begin and end so hosts record
// automation; port values the host sends reach the controls.
//
// Which instrument the panel edits:
// - with instance-access (the host runs the UI beside the plug-in), the
//   playing instance itself, as in VST 3: program menu, learn, files and
//   the voice display act on the sound directly;
// - without it, an instrument of the UI's own that mirrors the ports: the
//   panel opens and its knobs work in any host.
//
// Everything runs on the host's UI thread.
#pragma once

#include <lv2/ui/ui.h>

#include <memory>
#include <string>
#include <vector>

#include "framework/host_link.h"
#include "framework/lv2/idle_main_loop.h"
#include "framework/lv2/lv2_ports.h"
#include "framework/plugin_processor.h"

namespace qm::lv2 {

class PluginLV2;

struct UiClass {
  const char* uri;
  // The instrument a UI edits when the host offers no instance access.
  PluginProcessor* (*createOwn)();
};

class PluginLV2UI final : public IHostLink {
public:
  // Null, with the reason in error, without a parent window or an editor
  // that opens in it. widget receives the editor's window.
  static std::unique_ptr<PluginLV2UI> create(const UiClass& ui, LV2UI_Write_Function write,
                                             LV2UI_Controller controller,
                                             const LV2_Feature* const* features,
                                             LV2UI_Widget* widget, std::string& error);
  ~PluginLV2UI() override;

  // The host's value of a port (format 0: a float for a control port).
  void portEvent(uint32_t port, uint32_t size, uint32_t format, const void* buffer);
  // One turn of the editor's loop; always 0 (the window stays).
  int idle();
  // The host resized the parent: the editor fills it.
  int hostResize(int width, int height);

  PluginProcessor& instrument() { return *plug_; }
  bool editsPlayingInstance() const { return instance_ != nullptr; }
  IdleMainLoop& mainLoop() { return loop_; }

  // --- IHostLink ---
  void SetHostParamValue(int idx, double normalized) override;
  void BeginInformHostOfParamChange(int idx) override;
  void InformHostOfParamChange(int idx, double normalized) override;
  void EndInformHostOfParamChange(int idx) override;
  void BeginGroupEdit() override {}
  void EndGroupEdit() override {}
  bool ResizeEditor(int width, int height) override;
  void LatencyChanged(int) override {}
  // A program recalled or a state loaded: every port that now differs is
  // written at the next idle call, so the host and the sound follow.
  void ParameterValuesChanged() override;
  void HoldHostCalls() override {}
  void ReleaseHostCalls() override {}

private:
  PluginLV2UI(PluginProcessor* plug, PluginLV2* instance, LV2UI_Write_Function write,
              LV2UI_Controller controller);
  void writePort(int idx, float value);
  void writeChangedPorts();

  std::unique_ptr<PluginProcessor> own_;
  PluginProcessor* plug_;
  PluginLV2* instance_;
  LV2UI_Write_Function write_;
  LV2UI_Controller controller_;
  const LV2UI_Resize* resize_ = nullptr;
  const LV2UI_Touch* touch_ = nullptr;
  IdleMainLoop loop_;
  IMainLoop::Handle idleTick_ = 0;
  PortLayout layout_;
  // Each control port's value as the host last had it from us or told us.
  std::vector<float> ports_;
  bool valuesChanged_ = false;
};

// The entry points of the one UI class a module offers.
const LV2UI_Descriptor* describeUi(const UiClass& ui);

} // namespace qm::lv2
